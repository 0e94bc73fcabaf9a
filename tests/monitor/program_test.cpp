// The monitor in the real program, headless, with its console on standard input: entered
// through an unknown trap, left by X or the end of input, and the drive's file commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "program_runner.h"

namespace {

// Gives each test its own directory with a ROM image in it and runs the whole program there as a
// separate process.
struct MonitorProgram : ::testing::Test {
    std::string dir = make_temp_dir();
    void SetUp() override {
        // The KERNAL's reset vector points at trap $12, which no handler knows: the monitor opens.
        write_file(dir + "/romimage.c64", kernal_running({0x02, 0x12}));
    }
    void TearDown() override { remove_tree(dir); }

    // The input is the complete console script. The run setting of 20 seconds stays below the
    // timeout of 30.
    ProgramResult run(const std::string& input) {
        ProgramRun r;
        r.program = program_path();
        r.argv0 = "c64";
        r.directory = dir;
        r.env = program_settings();
        r.env.insert(r.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=20"});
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

// The script has no X, so reading past its last line must end the program with status 0 and
// nothing on standard error.
TEST_F(MonitorProgram, EndOfInputEndsTheProgram) {
    ProgramResult r = run("r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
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
