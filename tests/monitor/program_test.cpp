// The monitor in the real program, headless, with its console on standard input: entered
// through an unknown trap or F12, left by X or the end of input, and the drive's file commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "program_runner.h"

namespace {

struct MonitorProgram : ::testing::Test {
    std::string dir = make_temp_dir();
    void SetUp() override {
        // The KERNAL's reset vector points at trap $12, which no handler knows: the monitor opens.
        write_file(dir + "/romimage.c64", kernal_running({0x02, 0x12}));
    }
    void TearDown() override { remove_tree(dir); }

    ProgramResult run(const std::string& input,
                      std::vector<std::string> settings = {"PALOMIR_RUN_SECONDS=20"}) {
        ProgramRun r;
        r.program = program_path();
        r.argv0 = "c64";
        r.directory = dir;
        r.args = {"-q"};
        r.env = program_settings();
        r.env.push_back("PALOMIR_HOST=headless");
        r.env.insert(r.env.end(), settings.begin(), settings.end());
        r.input = input;
        r.timeout_seconds = 30;
        return run_program(r);
    }
};

TEST_F(MonitorProgram, UnknownTrapOpensTheMonitorAndXLeavesWithStatus0) {
    ProgramResult r = run("r\nX\n");
    EXPECT_EQ(r.status, 0);
    // The message gives the trap number in decimal, 18 for $12, while the disassembly shows it in
    // hex.
    EXPECT_NE(r.out.find("Illegal emulator trap 18 at $E100\nPC=$E100 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n$E100: Emul\t#$12\t=(unknown illegal)\n.PC=$E100 "), std::string::npos) << r.out;
}

TEST_F(MonitorProgram, EndOfInputAtAnUnknownTrapEndsTheProgram) {
    ProgramResult r = run("r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// F12 with nothing on standard input (a desktop launcher, </dev/null): the monitor shows the
// registers, finds no command and lets the C64 run on to the end of the run, in real time.
TEST_F(MonitorProgram, F12WithoutATerminalLetsTheC64RunOn) {
    write_file(dir + "/romimage.c64", kernal_running({0x4C, 0x00, 0xE1}));   // JMP $E100
    auto begun = std::chrono::steady_clock::now();
    ProgramResult result = run("", {"PALOMIR_TIME=real", "PALOMIR_KEYS=1:F12", "PALOMIR_RUN_SECONDS=2"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("PC=$E10"), std::string::npos) << result.out;
    EXPECT_GE(seconds, 1.9) << "the run ended with the monitor";
}

TEST_F(MonitorProgram, WorkingDirectoryShowAndChange) {
    mkdir((dir + "/sub").c_str(), 0755);
    ProgramResult r = run("w\nw sub\nw\nw nothere\nX\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(".Current working directory `"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".New working directory `sub'\n.Current working directory `"), std::string::npos) << r.out;
    // The slash before sub occurs only in the full path printed by the second w, not in the reply
    // to the change.
    EXPECT_NE(r.out.find("/sub'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".Can't change directory/image to `nothere'\n"), std::string::npos) << r.out;
}

TEST_F(MonitorProgram, LoadThroughTheDrive) {
    // The first two bytes are the load address, low byte first: $2000. The length 5 is given
    // because the text starts with a zero byte, which would otherwise end it.
    write_file(dir + "/prog", std::string("\x00\x20\xA9\x05\x60", 5));
    write_file(dir + "/empty", std::string("\x00\x30", 2));
    ProgramResult r = run("l prog\nm 2000 2000\nl empty\nl missing\n@\nX\n");
    EXPECT_EQ(r.status, 0);
    // The end address is one past the last byte, $2000 + 3 = $2003; a file with no data therefore
    // ends where it starts.
    EXPECT_NE(r.out.find(".From $2000  to $2003\n.$2000: A9 05 60 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".From $3000  to $3000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".Can't open file!\n.1541: "), std::string::npos) << r.out;
}

}  // namespace
