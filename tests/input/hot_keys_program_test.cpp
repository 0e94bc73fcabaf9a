// The hot keys pressed through PALOMIR_KEYS in the whole program, headless, with the key names
// the README writes; what they show is read back from the status line in the screenshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/png_read.h"
#include "program_runner.h"

namespace {

constexpr int BAND = 16;                 // overscan band around the screenshot's picture
constexpr int STATUS_COLUMN = 152;       // the VESA status line: rows 0-7 from column 152
constexpr int STATUS_CHARACTERS = 40;

struct HotRun {
    ProgramResult result;
    DecodedPng png;
    std::string char_rom;
};

// Runs emu-sb-vesa with the key script; run_seconds "" runs until the program ends by itself.
HotRun run_with_keys(const std::string& keys, const std::string& run_seconds) {
    HotRun run;
    const std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) return run;
    run.char_rom = read_file(rom).substr(0x4000, 0x1000);
    const std::string dir = make_temp_dir();
    ProgramRun program;
    program.program = program_path("emu-sb-vesa");
    program.argv0 = "c64";
    program.directory = dir;
    program.timeout_seconds = 30;
    // Every configuration key is given, so the machine's own /etc/default/c64 is never read.
    program.env = program_settings(rom);
    program.env.insert(program.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_KEYS=" + keys, "PALOMIR_SCREENSHOT=end.png"});
    if (!run_seconds.empty()) program.env.push_back("PALOMIR_RUN_SECONDS=" + run_seconds);
    run.result = run_program(program);
    run.png = decode_png(read_file(dir + "/end.png"));
    remove_tree(dir);
    return run;
}

// The status line as text: each 8 x 8 cell matched against the glyphs the status line draws
// (white on black); '?' for a cell that is no character.
std::string status_line(const HotRun& run) {
    std::string text;
    for (int cell = 0; cell < STATUS_CHARACTERS; cell++) {
        char found = '?';
        for (int c = 0x20; c < 0x7F && found == '?'; c++) {
            int code = c;
            if (code >= 0x41 && code <= 0x5F) code -= 0x40;
            else if (code >= 0x61) code += 0xA0;
            bool same = true;
            for (int r = 0; r < 8 && same; r++)
                for (int b = 0; b < 8 && same; b++) {
                    const bool set = (uint8_t(run.char_rom[code * 8 + r]) >> (7 - b)) & 1;
                    const size_t at = size_t(BAND + r) * run.png.width + BAND + STATUS_COLUMN + cell * 8 + b;
                    same = run.png.pixels[at] == (set ? 0xFFFFFFu : 0u);
                }
            if (same) found = char(c);
        }
        text += found;
    }
    return text;
}

std::string padded(std::string text) {
    text.resize(STATUS_CHARACTERS, ' ');
    return text;
}

struct StatusCase {
    const char* keys;
    const char* seconds;    // when the screenshot is taken
    const char* status;     // the whole status line, blanks after it
};

class HotKeysProgram : public ::testing::TestWithParam<StatusCase> {};

TEST_P(HotKeysProgram, StatusLineShowsWhatTheKeyDid) {
    if (testdata_path("roms/romimage.c64").empty())
        GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    const StatusCase& c = GetParam();
    HotRun run = run_with_keys(c.keys, c.seconds);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    ASSERT_TRUE(run.png.ok) << run.png.why;
    ASSERT_EQ(run.png.width, 640u + 2 * BAND);
    EXPECT_EQ(status_line(run), padded(c.status)) << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HotKeysProgram,
    ::testing::Values(
        // A modifier goes up after the key it modifies: the hot key sees it at its release.
        StatusCase{"3:Left Shift+F9", "3.5", "14 fetch"}, StatusCase{"3:F9", "3.5", "12 fetch"},
        StatusCase{"3:Shift+F10", "3.5", "3 add"}, StatusCase{"3:Scroll Lock", "3.5", "1/2 updates"},
        StatusCase{"3:Left Shift+Scroll Lock", "3.5", "1/2 emulate"},
        StatusCase{"3:Num Lock", "3.5", "Joystick 1"}, StatusCase{"3:Print Screen", "3.5", "Autofire on"},
        // A shorter text leaves nothing of the longer one, nor does the expiry.
        StatusCase{"3:F11 3.3:F11", "3.6", "sound on"}, StatusCase{"3:F11 3.3:F11", "5", ""}));

class HotKeysExit : public ::testing::TestWithParam<const char*> {};

// No run time is set: only the exit key can end the program before the runner's time-out.
TEST_P(HotKeysExit, ExitKeyEndsTheProgramWithStatusZero) {
    if (testdata_path("roms/romimage.c64").empty())
        GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    HotRun run = run_with_keys(GetParam(), "");
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
}

INSTANTIATE_TEST_SUITE_P(Keys, HotKeysExit,
                         ::testing::Values("3:Left Ctrl+Left Alt+Delete", "3:Ctrl+Alt+Delete",
                                           "3:Left Ctrl+Left Alt+Keypad .", "3:Alt+Print Screen",
                                           "3:Right Alt+Print Screen", "3:SysRq"));

// The program on a ROM whose reset runs CLC and then a BCC to itself for ever, headless, with the
// key script and console input given; no run time is set, so only a key can end it before the
// runner's time-out.
ProgramResult run_on_branch_loop(const std::string& keys, const std::string& input) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/romimage.c64", kernal_running({0x18, 0x90, 0xFE}));   // CLC; BCC *
    ProgramRun program;
    program.program = program_path("emu-sb-vesa");
    program.argv0 = "c64";
    program.directory = dir;
    program.args = {"-q"};
    program.timeout_seconds = 10;
    program.env = program_settings();
    program.env.insert(program.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_KEYS=" + keys});
    program.input = input;
    ProgramResult result = run_program(program);
    remove_tree(dir);
    return result;
}

// Left with the console kept (G, C, and U on the branch the monitor stops at), the C64 runs on
// and the hot keys still act: the exit key ends the program.
TEST(HotKeysAfterMonitor, ExitKeyActsAfterLeavingWithTheConsole) {
    for (const char* command : {"G\n", "C\n", "U\n", "g\n"}) {
        ProgramResult r = run_on_branch_loop("2:F12 4:Ctrl+Alt+Delete", command);
        EXPECT_EQ(r.status, 0) << command << r.out << r.err;
        EXPECT_NE(r.out.find("$E101: BCC"), std::string::npos) << command << r.out;
    }
}

// Pause and the exit key at the same moment, in either order: the exit key ends the program.
// Pressed later, it ends the program after the pause (the console's end of input resumes).
TEST(HotKeysPauseProgram, ExitKeyPressedWithPauseEndsTheProgram) {
    struct Case { const char* keys; bool paused; };
    for (Case c : {Case{"5:Pause 5:Ctrl+Alt+Delete", false}, Case{"5:Ctrl+Alt+Delete 5:Pause", false},
                   Case{"5:Pause 5:SysRq", false}, Case{"5:Pause 6:Ctrl+Alt+Delete", true}}) {
        ProgramResult r = run_on_branch_loop(c.keys, "");
        EXPECT_EQ(r.status, 0) << c.keys << r.out << r.err;
        EXPECT_EQ(r.out.find("Come back...\n") != std::string::npos, c.paused) << c.keys << r.out;
    }
}

}  // namespace
