// The host's output files in the real program: a name that is no file ends the start at once,
// and a file system that fills up ends the run with a message and status 1, the WAV header
// giving exactly the samples in the file.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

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
    struct Kind { std::string path; const char* reason; };
    const Kind kinds[] = {{dir + "/fifo", "not a regular file"}, {dir + "/folder", "Is a directory"},
                          {dir + "/missing/x", "No such file or directory"}};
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
    ProgramResult result = run_program(run({"PALOMIR_AUDIO_OUT=" + disk + "/out.wav",
                                            "PALOMIR_SCREENSHOT=" + disk + "/shot.png", "PALOMIR_RUN_SECONDS=3"}));
    std::string wav = read_file(disk + "/out.wav");
    std::string png = read_file(disk + "/shot.png");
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
    EXPECT_EQ(png, "");                          // no half picture
}

}  // namespace
