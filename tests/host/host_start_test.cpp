#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "pc/pc.h"
#include "png_read.h"
#include "program_runner.h"

namespace {

// One frame in microseconds, rounded up: 19950.3 becomes 19951.
constexpr uint64_t FRAME_US = 19656ull * 1000000ull / 985248ull + 1;

// Values inherited from the developer's shell, a real DISPLAY above all, would otherwise decide
// how the child starts.
void clear_settings() {
    for (const char* name : {"PALOMIR_HOST", "PALOMIR_TIME", "PALOMIR_RUN_SECONDS",
                             "PALOMIR_SCREENSHOT", "PALOMIR_KEYS", "DISPLAY", "WAYLAND_DISPLAY"})
        unsetenv(name);
}

// Stands in for the program's exit path: restores text mode as it does, then exits.
void exit_path(int status) {
    // The clock is read before anything else, so the mode switch cannot move it. Frame 51 ends at
    // about 1017470 µs, inside the window from 1000000 to 1019951; the end is noticed at a frame
    // end, so it may be up to one frame late.
    uint64_t now = pc_clock_us();
    BiosRegisters regs{};
    regs.eax = 0x0003;
    pc_int86(0x10, &regs);
    fprintf(stderr, "exit path: status %d %s\n", status,
            now >= 1000000 && now < 1000000 + FRAME_US ? "on time" : "off time");
    exit(status);
}

// The text on stderr shows that the handler was called, with which status and when; the exit code
// alone would not tell that.
TEST(HostStartDeathTest, RunSecondsEndThroughTheExitPathWithStatusZero) {
    EXPECT_EXIT(
        {
            clear_settings();
            setenv("PALOMIR_HOST", "headless", 1);
            setenv("PALOMIR_RUN_SECONDS", "1", 1);
            host_start();
            pc_set_exit_handler(exit_path);
            for (int frame = 0; frame < 500; frame++) pc_frame_end();
            fprintf(stderr, "never ended\n");
            exit(3);
        },
        ::testing::ExitedWithCode(0), "exit path: status 0 on time");
}

// The first key item is valid, so the message has to pick out the second. A host_start that
// accepted the setting would return and exit with 0, failing the test.
TEST(HostStartDeathTest, AMalformedSettingEndsWithStatusOneNamingIt) {
    EXPECT_EXIT(
        {
            clear_settings();
            setenv("PALOMIR_KEYS", "1:Return 2:Nokey", 1);
            host_start();
            exit(0);
        },
        ::testing::ExitedWithCode(1), "PALOMIR_KEYS: item \"2:Nokey\": unknown key");
    EXPECT_EXIT(
        {
            clear_settings();
            setenv("PALOMIR_TIME", "slow", 1);
            host_start();
            exit(0);
        },
        ::testing::ExitedWithCode(1), "PALOMIR_TIME=\"slow\"");
}

// The window is opened when the program first sets a video mode to run the C64.
TEST(HostStartDeathTest, WindowWithoutADisplayIsRefusedAtTheFirstModeSet) {
    EXPECT_EXIT(
        {
            clear_settings();
            setenv("PALOMIR_HOST", "window", 1);
            host_start();
            fprintf(stderr, "started\n");
            BiosRegisters regs{};
            regs.eax = 0x0013;
            pc_int86(0x10, &regs);
            exit(0);
        },
        ::testing::ExitedWithCode(1), "started\n.*PALOMIR_HOST=window");
}

// ---- The whole program's first contact: no display, a display that does not answer, and the
// output files of a run that changes directory ----

ProgramRun whole_program(std::vector<std::string> env, std::vector<std::string> args = {}) {
    // The caller's settings are appended after the common ones. The name in argv0 is the prefix
    // the expected messages start with.
    ProgramRun run;
    run.program = program_path();
    run.argv0 = "c64";
    run.args = std::move(args);
    run.timeout_seconds = 30;
    // Every configuration key is given, so the machine's own /etc/default/c64 is never read.
    run.env = program_settings(testdata_path("roms/romimage.c64"));
    // A leak report would add lines to stderr and change the exit status, both of which the tests
    // check.
    run.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    for (std::string& e : env) run.env.push_back(std::move(e));
    return run;
}

// Counts line ends, so text after the last newline does not count; 1 means a single complete line.
size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(HostFirstContact, WithoutADisplayTheProgramSaysItRunsHeadlessAndUntilWhen) {
    if (testdata_path("roms/romimage.c64").empty())
        GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    ProgramResult r = run_program(whole_program({"PALOMIR_RUN_SECONDS=0.5"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("c64: no window (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("until PALOMIR_RUN_SECONDS ends it"), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    // Asked for headless, it says nothing.
    r = run_program(whole_program({"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=0.5"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// SDL takes its offscreen driver when the X server named does not exist.
TEST(HostFirstContact, WindowOnADisplayThatDoesNotAnswerIsRefusedNamingDisplay) {
    for (const char* display : {"DISPLAY=:1999", "DISPLAY="}) {
        ProgramResult r = run_program(whole_program({"PALOMIR_HOST=window", display, "PALOMIR_RUN_SECONDS=0.5"}));
        EXPECT_EQ(r.status, 1) << display;
        EXPECT_NE(r.err.find("c64: PALOMIR_HOST=window: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("DISPLAY"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
    }
    // Without PALOMIR_HOST the run goes on headless, and in virtual time: twenty seconds of its
    // clock pass long before the run's ten seconds of wall time are up.
    ProgramRun run = whole_program({"DISPLAY=:1999", "PALOMIR_RUN_SECONDS=20"});
    run.timeout_seconds = 10;
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("no window (the display DISPLAY=:1999 does not answer): running headless"),
              std::string::npos) << r.err;
}

// What ends the program before it runs the C64 (the usage text, a wrong option, the library's
// list, a missing ROM image) opens no window and says nothing of one: only the program's own text.
// A display that does not answer would refuse PALOMIR_HOST=window, had a window been tried.
TEST(HostFirstContact, AnEndBeforeTheC64RunsTriesNoWindow) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;   // the start of the standard output
        const char* err;   // the start of the error stream ("" for empty)
    };
    const Case cases[] = {
        {{"-h"}, 0, "Palomir ", ""},
        {{"-z"}, 1, "", "c64: invalid option -- 'z'\nPalomir "},
        {{"LIST"}, 0, "game", ""},
        {{"-i", "missing.c64"}, 1, "Can't find C64 ROM images\n", ""},
    };
    const std::vector<std::string> displays[] = {{}, {"PALOMIR_HOST=window", "DISPLAY=:1999"}};
    const std::string dir = make_temp_dir();
    write_file(dir + "/lib.c64", "game\t.\trun~\n");
    for (const std::vector<std::string>& display : displays) {
        for (const Case& c : cases) {
            ProgramRun run = whole_program(display, c.args);
            run.directory = dir;
            ProgramResult r = run_program(run);
            std::string what = c.args[0] + (display.empty() ? " without a display" : " with PALOMIR_HOST=window");
            EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << what << "\n" << r.out;
            if (*c.err) EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << what << "\n" << r.err;
            else EXPECT_EQ(r.err, "") << what;
            EXPECT_EQ(r.err.find("window ("), std::string::npos) << what << "\n" << r.err;
            EXPECT_EQ(r.err.find("PALOMIR_HOST"), std::string::npos) << what << "\n" << r.err;
        }
    }
    remove_tree(dir);
}

TEST(HostFirstContact, RelativeOutputFilesLandInTheDirectoryTheProgramStartedIn) {
    if (testdata_path("roms/romimage.c64").empty())
        GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    const std::string dir = make_temp_dir();
    ProgramRun run = whole_program({"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=0.5",
                                    "PALOMIR_SCREENSHOT=shot.png", "PALOMIR_AUDIO_OUT=sound.wav"},
                                   {"-c", dir + "/machine"});
    run.directory = dir;
    ASSERT_EQ(mkdir((dir + "/machine").c_str(), 0700), 0);
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(dir + "/shot.png"));
    EXPECT_TRUE(file_exists(dir + "/sound.wav"));
    EXPECT_FALSE(file_exists(dir + "/machine/shot.png"));
    EXPECT_FALSE(file_exists(dir + "/machine/sound.wav"));
    remove_tree(dir);
}

// Tries the mode set and looks at the resulting screen, so that the screenshot test can be skipped
// where it could not work. The PC is initialised again afterwards, leaving no graphics mode
// behind.
bool virtual_pc_sets_mode_13h() {
    pc_init(PC_TIME_VIRTUAL);
    BiosRegisters regs{};
    regs.eax = 0x0013;
    pc_int86(0x10, &regs);
    PcScreen screen;
    pc_get_screen(&screen);
    bool ok = screen.mode == PC_VIDEO_13H && screen.width == 320 && screen.pixels;
    pc_init(PC_TIME_VIRTUAL);
    return ok;
}

// The whole path: a graphics screen, the run's end, the exit path's switch to text mode, and
// the file written at process exit from the screen as it was before that switch.
TEST(HostStartDeathTest, ScreenshotShowsTheGraphicsScreenTheRunEndedOn) {
    if (!virtual_pc_sets_mode_13h()) GTEST_SKIP() << "the virtual PC does not set mode 13h yet";
    std::string dir = make_temp_dir();
    std::string path = dir + "/end.png";
    // Reading port 0x3DA makes the next write to 0x3C0 an index; without it the overscan value
    // could land as an index instead. Colour 7 goes to the border and to the pixel at x 10, y 5.
    EXPECT_EXIT(
        {
            clear_settings();
            setenv("PALOMIR_HOST", "headless", 1);
            setenv("PALOMIR_RUN_SECONDS", "1", 1);
            setenv("PALOMIR_SCREENSHOT", path.c_str(), 1);
            host_start();
            pc_set_exit_handler(exit_path);
            BiosRegisters regs{};
            regs.eax = 0x0013;
            pc_int86(0x10, &regs);
            pc_outb(0x3C8, 7);                     // DAC entry 7: 63, 0, 21
            for (uint8_t v : {63, 0, 21}) pc_outb(0x3C9, v);
            pc_inb(0x3DA);
            pc_outb(0x3C0, 0x11 | 0x20);           // overscan register, display kept on
            pc_outb(0x3C0, 7);
            pc_pokeb(PC_VIDEO_WINDOW + 5 * 320 + 10, 7);
            for (int frame = 0; frame < 500; frame++) pc_frame_end();
            exit(3);
        },
        ::testing::ExitedWithCode(0), "exit path");
    DecodedPng png = decode_png(read_file(path));
    // Removed before the assertions, so that a failure leaves no directory behind.
    remove_tree(dir);
    ASSERT_TRUE(png.ok) << png.why;
    // The picture has a band of 16 pixels on each side: 352 x 232.
    ASSERT_EQ(png.width, 320u + 32);
    ASSERT_EQ(png.height, 200u + 32);
    // Six-bit DAC values are widened to eight bits by repeating their top bits: 63 gives 0xFF, and
    // 21 gives 84 + 1 = 0x55.
    EXPECT_EQ(png.pixels[0], 0xFF0055u);                       // the band: DAC entry 7
    EXPECT_EQ(png.pixels[(16 + 5) * png.width + 16 + 10], 0xFF0055u);
    // The neighbouring pixel shows that the poke coloured one pixel and not a wider stretch.
    EXPECT_EQ(png.pixels[(16 + 5) * png.width + 16 + 11], 0u);  // entry 0 after the mode set
}

}  // namespace
