// The program started from the command line: usage, identifiers, library, ROM files, exit paths.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "program_runner.h"

namespace {

// Each run starts the program in a fresh directory that is also its working directory, so relative
// names such as lib.c64 mean the files a test wrote there.
struct StartupTest : ::testing::Test {
    std::string dir = make_temp_dir();
    void TearDown() override { remove_tree(dir); }

    // Every configuration key is given, so the machine's own /etc/default/c64 is never read.
    ProgramRun run(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
        ProgramRun r;
        r.program = program_path();
        r.argv0 = "c64";
        r.args = std::move(args);
        r.directory = dir;
        r.env = program_settings();
        r.env.insert(r.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=5"});
        // These are appended, not substituted: a key that is already in the environment would
        // stand there twice, so a test that changes one has to erase the old entry first.
        for (auto& e : extra_env) r.env.push_back(e);
        return r;
    }

    // A ROM image whose KERNAL reset vector points at the leave trap.
    void write_leave_rom(size_t size = 20480) {
        // The image is 8192 bytes of BASIC, 8192 of KERNAL and 4096 of characters, 20480 in all. A
        // smaller size cuts it off at the end, which decides the part that runs short.
        write_file(dir + "/romimage.c64", kernal_running({0x02, 0x00}).substr(0, size));
    }
};

TEST_F(StartupTest, HelpGoesToStandardOutputWithCurrentValues) {
    // Options take effect in order: -i before -h shows up in the current values, and the unknown
    // -z after it is never reached, so the status stays 0.
    ProgramResult r = run_program(run({"-i", "rom.bin", "-h", "-z"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: c64 [-1] [-2] [-a n] [-c n] [-d n] [-e n] [-f n] [-F n] [-g g] [-h]\n"
                         "\t[-i n] [-j] [-l lib] [-q] [-r n ] [-u n] [-v n] [progid]\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\t-v n\tVideosync emulator to n% of the original speed.\n"), std::string::npos);
    EXPECT_NE(r.out.find("Current Values:\nC64IMAGE=rom.bin\nC64AUTOLOAD=autoload.c64\nC64DIR=.\n"
                         "C64LIB=lib.c64\nC64EXROM=external.c64\n"),
              std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST_F(StartupTest, WrongCommandLinesGiveUsageOnTheErrorStream) {
    // In turn: an unknown option, an option without its value, an option after the identifier, and
    // two identifiers.
    for (auto args : std::vector<std::vector<std::string>>{{"-z"}, {"-i"}, {"prog", "-q"}, {"a", "b"}}) {
        ProgramResult r = run_program(run(args));
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("Usage: c64"), std::string::npos) << args[0];
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(StartupTest, ProgramIdentifierFromTheProgramName) {
    ProgramRun r = run({});
    r.argv0 = "/games/zork";
    ProgramResult result = run_program(r);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zork: library 'lib.c64' not present.\n");

    // Only a lower-case .exe is dropped from the name, so the identifier looked up here is
    // ZORK.EXE in full, and the message begins with it as well.
    r.argv0 = "ZORK.EXE";
    write_file(dir + "/lib.c64", "other\td\tk\n");
    result = run_program(r);
    EXPECT_EQ(result.err, "ZORK.EXE: cannot locate 'ZORK.EXE'\n");

    // Under the name c64 (also c64.exe) there is no identifier, and the library is not opened.
    r.argv0 = "c64.exe";
    result = run_program(r);
    EXPECT_EQ(result.out, "Can't find C64 ROM images\n");
    EXPECT_EQ(result.status, 1);
}

TEST_F(StartupTest, ListPrintsIdentifiersInColumns) {
    std::string lib;
    for (int i = 0; i < 7; i++) lib += "game" + std::to_string(i) + "\tdir\tkeys\n";
    write_file(dir + "/lib.c64", lib);
    ProgramResult r = run_program(run({"list"}));
    EXPECT_EQ(r.status, 0);
    std::string row;
    // An identifier is padded to 14 characters, with one more space unless it closes a full row.
    // Five to a row thus take 5 x 14 + 4 = 74 characters. With COLUMNS=31 two fit, as 14 + 1 + 14
    // = 29, and the line end makes the 30 compared below.
    for (int i = 0; i < 5; i++) row += "game" + std::to_string(i) + std::string(9, ' ') + (i < 4 ? " " : "");
    EXPECT_EQ(r.out, row + "\ngame5          game6          \n");
    r = run_program(run({"LIST"}, {"COLUMNS=31"}));
    EXPECT_EQ(r.out.substr(0, 30), "game0          game1         \n");
    write_file(dir + "/lib.c64", "");
    r = run_program(run({"List"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(StartupTest, EmulatorDirectoryThatCannotBeEntered) {
    ProgramResult r = run_program(run({"-c", "/nonexistent/dir"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "c64: Can't chdir to '/nonexistent/dir'\n");
}

TEST_F(StartupTest, RomFileErrors) {
    struct Case { size_t rom_size; const char* message; };
    // Each size is one byte short of the end of a part: 8192, 16384 and 20480.
    for (Case c : {Case{8191, "Read error: Basic ROM\n"}, Case{16383, "Read error: Kernel ROM\n"},
                   Case{20479, "Read error: Character ROM\n"}}) {
        write_leave_rom(c.rom_size);
        ProgramResult r = run_program(run({}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
    }
    write_leave_rom();
    // The ROM image has to be whole again for the start to get as far as the external ROM; 10000
    // bytes is neither of the accepted sizes, 8192 and 16384.
    write_file(dir + "/external.c64", std::string(10000, 'x'));
    ProgramResult r = run_program(run({}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Read error: External ROM\n");
}

TEST_F(StartupTest, LeaveTrapEndsWithStatusZero) {
    write_leave_rom();
    for (size_t size : {size_t(8192), size_t(16384)}) {
        write_file(dir + "/external.c64", std::string(size, 'x'));
        ProgramResult r = run_program(run({"-q"}));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// The default name is taken in the place of the one asked for, and the error stream says so.
TEST_F(StartupTest, ConfiguredRomNameFallsBackToTheDefaultName) {
    write_leave_rom();
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    struct Case { std::vector<std::string> args, env; std::string named, reason; };
    const Case cases[] = {{{"-i", "missing.rom"}, {}, "missing.rom", "No such file or directory"},
                          {{}, {"C64IMAGE=folder"}, "folder", "Is a directory"}};
    for (const Case& c : cases) {
        ProgramRun r = run(c.args);
        r.args.push_back("-q");
        for (const std::string& e : c.env) {
            // The key keeps its equals sign, so C64IMAGE= cannot match a longer variable name that
            // merely begins the same way.
            std::string key = e.substr(0, e.find('=') + 1);
            std::erase_if(r.env, [&](const std::string& old) { return old.rfind(key, 0) == 0; });
            r.env.push_back(e);
        }
        ProgramResult result = run_program(r);
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.err, "c64: Can't open ROM image '" + c.named + "': " + c.reason +
                                  "; using 'romimage.c64' instead\n");
    }
    // Asked for by its own name, the default says nothing more than before.
    ProgramResult r = run_program(run({"-i", "romimage.c64", "-q"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// Every file start-up reads, named as a FIFO, a directory or a missing file: a message and status
// 1 at once (a FIFO never blocks the open). Where a good file is named beside a bad default name,
// the good one is taken.
TEST_F(StartupTest, StartUpFilesThatAreNoFilesEndWithAMessage) {
    write_leave_rom();
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    struct Kind { const char* name; const char* reason; };
    const Kind kinds[] = {{"fifo", "not a regular file"}, {"folder", "Is a directory"},
                          {"missing", "No such file or directory"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        // The path is absolute because the -i case starts in another directory.
        std::string name = dir + "/" + k.name;
        struct Case { std::vector<std::string> args; std::string out, err; };
        const Case cases[] = {
            {{"-i", name}, "", ""},   // started where no romimage.c64 is (below)
            {{"-a", name}, "Can't open autoload file '" + name + "': " + k.reason + "\n", ""},
            {{"-e", name}, "Can't open external ROM '" + name + "': " + k.reason + "\n", ""},
            {{"-l", name, "game"}, "", "c64: library '" + name + "' not present.\n"},
        };
        for (const Case& c : cases) {
            ProgramRun r = run(c.args);
            r.timeout_seconds = 5;
            // With romimage.c64 in the working directory a bad -i name would fall back to it and
            // the start would succeed. The folder is empty, so the fallback fails too, and no
            // notice about using another image appears.
            if (c.args[0] == "-i") r.directory = dir + "/folder";
            ProgramResult result = run_program(r);
            EXPECT_EQ(result.status, 1) << c.args[0];
            EXPECT_EQ(result.out, c.args[0] == "-i" ? "Can't find C64 ROM images\n" : c.out) << c.args[0];
            EXPECT_EQ(result.err, c.err) << c.args[0];
        }
    }
    // These two default files may be missing without harm, as other tests here show, but one that
    // exists and is no regular file ends the start.
    for (const char* plain : {"autoload.c64", "external.c64"}) {
        SCOPED_TRACE(plain);
        ASSERT_EQ(mkfifo((dir + "/" + plain).c_str(), 0644), 0);
        ProgramRun r = run({"-q"});
        r.timeout_seconds = 5;
        ProgramResult result = run_program(r);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find(std::string("'") + plain + "': not a regular file\n"), std::string::npos) << result.out;
        write_file(dir + "/good", std::string(8192, 'x'));
        r.args = {"-q", plain[0] == 'a' ? "-a" : "-e", "good"};
        result = run_program(r);
        EXPECT_EQ(result.status, 0) << result.out;
        // A FIFO left under the first name would make the run with a good file for the second name
        // fail as well.
        ASSERT_EQ(unlink((dir + "/" + plain).c_str()), 0);
    }
}

// /etc/default/c64 as a FIFO or a directory (in a private mount namespace, root only): read as
// no configuration file, so the start goes on with the defaults.
TEST_F(StartupTest, ConfigurationFileThatIsNoFileGivesTheDefaults) {
    if (geteuid() != 0) GTEST_SKIP() << "replacing /etc/default in a private mount namespace needs root";
    write_leave_rom();
    for (bool fifo : {true, false}) {
        ProgramRun r = run({"-q"});
        // The C64 settings are left out here, since a key given in the environment would win and
        // the configuration file would not matter.
        r.env = {"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=5"};
        r.timeout_seconds = 5;
        r.prepare = [fifo] {
            // A new namespace can still share mount events with the old one. Making every mount
            // private first keeps the tmpfs below from appearing in the rest of the system.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return false;
            mkdir("/etc/default", 0755);
            // The empty tmpfs hides the machine's own /etc/default, so c64 can be created without
            // touching real files. Each pass mounts a new one, so the FIFO of the first is not in
            // the way of the directory of the second.
            if (mount("palomir", "/etc/default", "tmpfs", 0, "size=64k") != 0) return false;
            return fifo ? mkfifo("/etc/default/c64", 0644) == 0 : mkdir("/etc/default/c64", 0755) == 0;
        };
        ProgramResult result = run_program(r);
        // Even root may be refused a mount namespace, for example in a container, which says
        // nothing about the program, so the test is skipped.
        if (result.status == PROGRAM_NOT_PREPARED) GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(result.status, 0) << (fifo ? "FIFO" : "directory");
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
