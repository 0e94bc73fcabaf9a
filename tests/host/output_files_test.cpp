// The host's output files in the real program: a name that is no file, or that is one of the
// program's inputs, ends the start at once; a file system that fills up ends the run with a
// message and status 1, the WAV header giving exactly the samples in the file, and a file the
// output would replace stays as it was unless a whole one takes its place.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <cstdint>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

struct OutputFiles : ::testing::Test {
    std::string dir = make_temp_dir();
    void TearDown() override { remove_tree(dir); }

    // A ROM whose reset vector points at an endless loop: the run ends by its time limit.
    ProgramRun run(std::vector<std::string> env) {
        write_file(dir + "/romimage.c64", kernal_running({0x4C, 0x00, 0xE1}));   // JMP $E100
        ProgramRun r;
        r.program = program_path();
        r.argv0 = "c64";
        r.directory = dir;
        r.args = {"-q"};
        r.env = program_settings();
        r.env.push_back("PALOMIR_HOST=headless");
        for (auto& e : env) r.env.push_back(e);
        r.timeout_seconds = 20;
        return r;
    }
};

TEST_F(OutputFiles, OutputThatIsNoFileEndsTheStart) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    // A character device of the test's own where it may make one, so that an output written
    // there by mistake replaces nothing of the machine's.
    std::string device = "/dev/null";
    if (geteuid() == 0 && mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) device = dir + "/null";
    struct Kind { std::string path; const char* reason; };
    const Kind kinds[] = {{dir + "/fifo", "not a regular file"}, {dir + "/folder", "Is a directory"},
                          {dir + "/missing/x", "No such file or directory"}, {device, "not a regular file"}};
    for (const char* setting : {"PALOMIR_SCREENSHOT", "PALOMIR_AUDIO_OUT"}) {
        for (const Kind& k : kinds) {
            ProgramRun r = run({std::string(setting) + "=" + k.path, "PALOMIR_RUN_SECONDS=100"});
            r.timeout_seconds = 5;
            ProgramResult result = run_program(r);
            EXPECT_EQ(result.status, 1) << setting << " " << k.path;
            EXPECT_EQ(result.err, std::string("c64: ") + setting + "=\"" + k.path + "\": cannot write the file: " +
                                      k.reason + "\n");
        }
    }
}

// The files in a directory, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each file the program reads at start-up, made by the test, and how the program is told of it.
struct InputCase {
    const char* what;
    const char* file;                  // in the directory the program starts in
    std::string bytes;
    std::vector<std::string> args;
    std::vector<std::string> env;      // in the place of the setting of the same key
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.what; }

std::string drive_rom() {
    std::string rom(16384, char(0xEA));   // NOPs, reset at $C000
    rom[0x3FFD] = char(0xC0);
    return rom;
}

class OutputIsAnInput : public OutputFiles, public ::testing::WithParamInterface<InputCase> {};

// Named as an output by its own name, through a symbolic link and through a hard link, an input
// ends the start with a message and status 1, and neither it nor anything else in the directory
// changes: no output is written, no file is left behind.
TEST_P(OutputIsAnInput, IsRefusedAndLeftAsItWas) {
    const InputCase& c = GetParam();
    ProgramRun base = run({"PALOMIR_RUN_SECONDS=100"});
    write_file(dir + "/" + c.file, c.bytes);
    ASSERT_EQ(symlink(c.file, (dir + "/link").c_str()), 0);
    ASSERT_EQ(link((dir + "/" + c.file).c_str(), (dir + "/hard").c_str()), 0);
    const std::vector<std::string> before = names_in(dir);
    base.args.insert(base.args.end(), c.args.begin(), c.args.end());
    for (const std::string& e : c.env) {
        std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(base.env, [&](const std::string& old) { return old.rfind(key, 0) == 0; });
        base.env.push_back(e);
    }
    for (const char* setting : {"PALOMIR_SCREENSHOT", "PALOMIR_AUDIO_OUT"}) {
        for (const std::string& output : {std::string(c.file), std::string("link"), dir + "/hard"}) {
            SCOPED_TRACE(std::string(setting) + "=" + output);
            ProgramRun r = base;
            r.env.push_back(std::string(setting) + "=" + output);
            ProgramResult result = run_program(r);
            EXPECT_EQ(result.status, 1) << result.out << result.err;
            EXPECT_NE(result.err.find(std::string("c64: ") + setting + "=\"" + output +
                                      "\": cannot write the file: it is the input file \"" + c.file + "\"\n"),
                      std::string::npos) << result.err;
            EXPECT_TRUE(read_file(dir + "/" + c.file) == c.bytes) << c.what << " changed";
            EXPECT_EQ(names_in(dir), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OutputIsAnInput,
    ::testing::Values(
        InputCase{"ROM image", "romimage.c64", kernal_running({0x4C, 0x00, 0xE1}), {}, {}},
        InputCase{"external ROM", "ext.rom", std::string(8192, 'E'), {"-e", "ext.rom"}, {}},
        InputCase{"autoload file", "auto.prg", std::string("\x00\xC0\xEA", 3), {"-a", "auto.prg"}, {}},
        InputCase{"library", "games.lib", "game\t.\tx\n", {"-l", "games.lib", "game"}, {}},
        InputCase{"1541 ROM", "drive.rom", drive_rom(), {"-s"}, {"R1541IMAGE=drive.rom"}},
        InputCase{"disk image", "disk.d64", std::string(174848, '\0'), {"-d", "disk.d64"}, {}}),
    [](const ::testing::TestParamInfo<InputCase>& info) {
        std::string name = info.param.what;
        std::erase(name, ' ');
        return name;
    });

// The configuration file as an output: /etc/default/c64 is the test's own file, bind-mounted there
// in a private mount namespace (root only), and read for the one key not given otherwise.
TEST_F(OutputFiles, ConfigurationFileAsAnOutputIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "replacing /etc/default/c64 in a private mount namespace needs root";
    const std::string config = "C64EXROM=external.c64\n";
    write_file(dir + "/config", config);
    ASSERT_EQ(symlink("/etc/default/c64", (dir + "/link").c_str()), 0);
    ASSERT_EQ(link((dir + "/config").c_str(), (dir + "/hard").c_str()), 0);
    const std::string own = dir + "/config";
    for (const char* setting : {"PALOMIR_SCREENSHOT", "PALOMIR_AUDIO_OUT"}) {
        for (const std::string& output : {std::string("/etc/default/c64"), std::string("link"), std::string("hard")}) {
            SCOPED_TRACE(std::string(setting) + "=" + output);
            ProgramRun r = run({"PALOMIR_RUN_SECONDS=100", std::string(setting) + "=" + output});
            std::erase_if(r.env, [](const std::string& e) { return e.rfind("C64EXROM=", 0) == 0; });
            r.prepare = [own] {
                if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    return false;
                mkdir("/etc/default", 0755);
                if (mount("palomir", "/etc/default", "tmpfs", 0, "size=64k") != 0) return false;
                write_file("/etc/default/c64", "");
                return mount(own.c_str(), "/etc/default/c64", nullptr, MS_BIND, nullptr) == 0;
            };
            ProgramResult result = run_program(r);
            if (result.status == PROGRAM_NOT_PREPARED) GTEST_SKIP() << "no private mount namespace here";
            EXPECT_EQ(result.status, 1) << result.out << result.err;
            EXPECT_NE(result.err.find(std::string("c64: ") + setting + "=\"" + output +
                                      "\": cannot write the file: it is the input file \"/etc/default/c64\"\n"),
                      std::string::npos) << result.err;
            EXPECT_EQ(read_file(own), config);
        }
    }
}

// A start that a sound output ends leaves the screenshot's file as it was, and so does one that
// names the screenshot's file for the sound too (by the same name, another spelling or a link):
// each would take that place in turn, the second silently throwing the first away. The file the
// screenshot is made in is no place for the sound either.
TEST_F(OutputFiles, RefusedSoundOutputLeavesTheScreenshotFileAsItWas) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    write_file(dir + "/out", "the file before");
    ASSERT_EQ(symlink("out", (dir + "/link").c_str()), 0);
    ProgramRun base = run({"PALOMIR_SCREENSHOT=out", "PALOMIR_RUN_SECONDS=1"});
    const std::vector<std::string> before = names_in(dir);
    const std::string same = "it is also the file of PALOMIR_SCREENSHOT";
    struct Case { std::string sound, reason; };
    const Case cases[] = {{"out", same}, {dir + "/sub/../out", same}, {"link", same}, {"out.part", same},
                          {dir + "/missing/x", "No such file or directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("PALOMIR_AUDIO_OUT=" + c.sound);
        ProgramRun r = base;
        r.env.push_back("PALOMIR_AUDIO_OUT=" + c.sound);
        ProgramResult result = run_program(r);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_EQ(result.err, "c64: PALOMIR_AUDIO_OUT=\"" + c.sound + "\": cannot write the file: " + c.reason + "\n");
        EXPECT_EQ(read_file(dir + "/out"), "the file before");
        EXPECT_EQ(names_in(dir), before);
    }
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Both outputs on a 64 KiB tmpfs mounted in this test process's own mount namespace (root only):
// the sound fills it in under a second, the screenshot finds no room at the end.
TEST_F(OutputFiles, FullFileSystemIsAnErrorAndTheHeaderMatchesTheSamples) {
    if (geteuid() != 0) GTEST_SKIP() << "a small tmpfs in a private mount namespace needs root";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    std::string disk = dir + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    ASSERT_EQ(mount("palomir", disk.c_str(), "tmpfs", 0, "size=64k"), 0);
    write_file(disk + "/shot.png", "the picture before");
    ProgramResult result = run_program(run({"PALOMIR_AUDIO_OUT=" + disk + "/out.wav",
                                            "PALOMIR_SCREENSHOT=" + disk + "/shot.png", "PALOMIR_RUN_SECONDS=3"}));
    std::string wav = read_file(disk + "/out.wav");
    std::string png = read_file(disk + "/shot.png");
    std::vector<std::string> names = names_in(disk);
    umount2(disk.c_str(), MNT_DETACH);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("c64: PALOMIR_AUDIO_OUT=\"" + disk + "/out.wav\": cannot write the file: No space left on device\n"),
              std::string::npos) << result.err;
    EXPECT_NE(result.err.find("c64: PALOMIR_SCREENSHOT=\"" + disk + "/shot.png\": cannot write the file: No space left on device\n"),
              std::string::npos) << result.err;
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.size() % 2, 0u);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);   // data bytes
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);     // RIFF size
    EXPECT_EQ(png, "the picture before");        // replaced by no half picture
    EXPECT_EQ(names, (std::vector<std::string>{"out.wav", "shot.png"}));
}

}  // namespace
