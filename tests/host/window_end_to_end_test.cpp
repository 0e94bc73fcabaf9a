// The real program in a window on a private X server: the picture it shows there, keys typed on
// the X server's keyboard, and the keypad joystick. Each run is compared against a headless run of
// the same program, which the screenshot tests check in detail.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/png_read.h"
#include "pc/pc_host.h"
#include "program_runner.h"

namespace {

constexpr const char* XVFB = "/usr/bin/Xvfb";
constexpr const char* XDOTOOL = "/usr/bin/xdotool";
constexpr const char* SCREEN_FILE = "Xvfb_screen0";

constexpr int BAND = 16;                    // overscan band around a screenshot's picture
constexpr int VESA_WIDTH = 640, VESA_HEIGHT = 480;
constexpr int CELL = 8;                     // a C64 character cell, one picture pixel per pixel
constexpr uint32_t LIGHT_BLUE = 0x0000FF;   // C64 colour 14 through the DAC, 6 to 8 bits
constexpr uint32_t BLUE = 0x00009E;         // C64 colour 6
constexpr uint32_t LIGHT_GREY = 0xBEBEBE;   // C64 colour 15

// No sound, and speed sync at 100 % (the window's default, said here so that the headless runs
// compared with it keep the same pace): without the sync the C64 would run many times faster
// than its clock, so a key held a tenth of a second would repeat.
const std::vector<std::string> SYNCED = {"-q", "-v", "100"};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- XWD, the dump format Xvfb keeps its screen in ----

struct Image {
    bool ok = false;
    std::string why;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The colour a mask selects, as 8 bits.
uint32_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t bits = mask >> shift;
    uint32_t v = (pixel & mask) >> shift;
    return bits == 0xFF ? v : v * 255 / bits;
}

// A ZPixmap of 24 or 32 bits per pixel in a TrueColor or DirectColor visual: the header is
// 25 big-endian words, then the window name up to header_size, then ncolors 12-byte colour
// entries, then the rows.
Image decode_xwd(const std::string& file) {
    enum { W_HEADER_SIZE, W_FILE_VERSION, W_PIXMAP_FORMAT, W_PIXMAP_DEPTH, W_PIXMAP_WIDTH, W_PIXMAP_HEIGHT,
           W_XOFFSET, W_BYTE_ORDER, W_BITMAP_UNIT, W_BITMAP_BIT_ORDER, W_BITMAP_PAD, W_BITS_PER_PIXEL,
           W_BYTES_PER_LINE, W_VISUAL_CLASS, W_RED_MASK, W_GREEN_MASK, W_BLUE_MASK, W_BITS_PER_RGB,
           W_COLORMAP_ENTRIES, W_NCOLORS, W_HEADER_WORDS = 25 };
    constexpr uint32_t XWD_VERSION = 7, ZPIXMAP = 2, MSB_FIRST = 1, TRUE_COLOR = 4, DIRECT_COLOR = 5;
    constexpr uint32_t XWD_COLOR_SIZE = 12;
    Image image;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(file.data());
    if (file.size() < W_HEADER_WORDS * 4) return image.why = "short header", image;
    uint32_t h[W_HEADER_WORDS];
    for (int i = 0; i < W_HEADER_WORDS; i++) h[i] = be32(data + 4 * i);
    if (h[W_FILE_VERSION] != XWD_VERSION) return image.why = "version", image;
    if (h[W_PIXMAP_FORMAT] != ZPIXMAP) return image.why = "not a ZPixmap", image;
    if (h[W_VISUAL_CLASS] != TRUE_COLOR && h[W_VISUAL_CLASS] != DIRECT_COLOR)
        return image.why = "visual class " + std::to_string(h[W_VISUAL_CLASS]), image;
    uint32_t bpp = h[W_BITS_PER_PIXEL];
    if (bpp != 24 && bpp != 32) return image.why = "bits per pixel " + std::to_string(bpp), image;
    uint64_t width = h[W_PIXMAP_WIDTH], height = h[W_PIXMAP_HEIGHT], line = h[W_BYTES_PER_LINE];
    uint64_t start = uint64_t(h[W_HEADER_SIZE]) + uint64_t(h[W_NCOLORS]) * XWD_COLOR_SIZE;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || line < width * bpp / 8)
        return image.why = "size", image;
    if (start + line * height > file.size()) return image.why = "short pixel data", image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(width * height);
    size_t bytes = bpp / 8;
    for (uint64_t y = 0; y < height; y++) {
        for (uint64_t x = 0; x < width; x++) {
            const uint8_t* p = data + start + y * line + x * bytes;
            uint32_t v = 0;
            for (size_t b = 0; b < bytes; b++)
                v |= h[W_BYTE_ORDER] == MSB_FIRST ? uint32_t(p[b]) << (8 * (bytes - 1 - b))
                                                : uint32_t(p[b]) << (8 * b);
            image.pixels[y * width + x] = channel(v, h[W_RED_MASK]) << 16 |
                                          channel(v, h[W_GREEN_MASK]) << 8 | channel(v, h[W_BLUE_MASK]);
        }
    }
    image.ok = true;
    return image;
}

TEST(XwdReader, ReadsBothByteOrdersAndPackedPixels) {
    // 2 x 1 pixels, red and blue, 32 bits little-endian, then 24 bits big-endian.
    auto header = [](uint32_t bpp, uint32_t order, uint32_t line) {
        uint32_t h[25] = {100, 7, 2, 24, 2, 1, 0, order, 32, order, 32, bpp, line, 4,
                          0xFF0000, 0x00FF00, 0x0000FF, 8, 256, 0};
        std::string s;
        for (uint32_t w : h)
            for (int b = 3; b >= 0; b--) s += char(w >> (8 * b));
        return s;
    };
    Image lsb = decode_xwd(header(32, 0, 8) + std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8));
    ASSERT_TRUE(lsb.ok) << lsb.why;
    EXPECT_EQ(lsb.at(0, 0), 0xFF0000u);
    EXPECT_EQ(lsb.at(1, 0), 0x0000FFu);
    Image msb = decode_xwd(header(24, 1, 8) + std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00", 8));
    ASSERT_TRUE(msb.ok) << msb.why;
    EXPECT_EQ(msb.at(0, 0), 0xFF0000u);
    EXPECT_EQ(msb.at(1, 0), 0x0000FFu);
    EXPECT_FALSE(decode_xwd(header(32, 0, 8) + std::string(4, '\0')).ok);
}

// ---- A private X server whose screen is a file ----

struct XServer {
    pid_t pid = -1;
    std::string display;   // ":N"

    // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients.
    bool start(const std::string& fbdir, const char* screen, std::string* why) {
        int fds[2];
        if (pipe(fds) != 0) return *why = "pipe", false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            std::string fd = std::to_string(fds[1]);
            execl(XVFB, XVFB, "-displayfd", fd.c_str(), "-screen", "0", screen, "-fbdir",
                  fbdir.c_str(), "-nolisten", "tcp", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        struct pollfd p = {fds[0], POLLIN, 0};
        Clock::time_point begun = Clock::now();
        while (seconds_since(begun) < 10 && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[16];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            stop();
            return *why = "Xvfb did not report a display within 10 s", false;
        }
        display = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~XServer() { stop(); }
};

// ---- Where the window is and what its picture shows ----

struct Rect {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;   // inclusive
    bool empty() const { return x1 < x0; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    void add(int x, int y) {
        x0 = std::min(x0, x); y0 = std::min(y0, y);
        x1 = std::max(x1, x); y1 = std::max(y1, y);
    }
};

// The bounding box of the pixels inside area whose colour differs from colour.
Rect box_of_other_colours(const Image& image, Rect area, uint32_t colour) {
    Rect box;
    for (int y = area.y0; y <= area.y1; y++)
        for (int x = area.x0; x <= area.x1; x++)
            if (image.at(x, y) != colour) box.add(x, y);
    return box;
}

struct WindowView {
    bool found = false;
    std::string why;
    Rect window;          // on the X screen
    uint32_t overscan = 0;
    Rect picture;         // on the X screen
    int scale = 0;
};

// The window is what differs from the empty root (the screen's corner pixel); the picture is what
// differs from the overscan colour inside it, and must be the VESA picture at a whole scale.
WindowView find_window(const Image& screen) {
    WindowView view;
    Rect all{0, 0, screen.width - 1, screen.height - 1};
    view.window = box_of_other_colours(screen, all, screen.at(0, 0));
    if (view.window.empty()) return view.why = "no window on the screen", view;
    view.overscan = screen.at(view.window.x0, view.window.y0);
    view.picture = box_of_other_colours(screen, view.window, view.overscan);
    if (view.picture.empty()) return view.why = "the window shows only its overscan colour", view;
    view.scale = view.picture.width() / VESA_WIDTH;
    if (view.scale < 1 || view.picture.width() != VESA_WIDTH * view.scale ||
        view.picture.height() != VESA_HEIGHT * view.scale)
        return view.why = "picture of " + std::to_string(view.picture.width()) + " x " +
                          std::to_string(view.picture.height()) + " is not 640 x 480 at a whole scale",
               view;
    view.found = true;
    return view;
}

// The screenshot pixels (band included) that the window shows differently, as a box in the
// screenshot's coordinates; the band is compared against the window's overscan colour.
Rect differences(const Image& screen, const WindowView& view, const DecodedPng& shot) {
    Rect box;
    for (int y = 0; y < int(shot.height); y++) {
        for (int x = 0; x < int(shot.width); x++) {
            uint32_t want = shot.pixels[size_t(y) * shot.width + size_t(x)];
            bool in_picture = x >= BAND && y >= BAND && x < BAND + VESA_WIDTH && y < BAND + VESA_HEIGHT;
            if (!in_picture) {
                if (want != view.overscan) box.add(x, y);
                continue;
            }
            int sx = view.picture.x0 + (x - BAND) * view.scale;
            int sy = view.picture.y0 + (y - BAND) * view.scale;
            for (int dy = 0; dy < view.scale; dy++)
                for (int dx = 0; dx < view.scale; dx++)
                    if (screen.at(sx + dx, sy + dy) != want) box.add(x, y);
        }
    }
    return box;
}

// At most one character cell differs: the cursor, which blinks.
bool within_cursor_cell(const Rect& box) { return box.empty() || (box.width() <= CELL && box.height() <= CELL); }

std::string describe(const Rect& box) {
    if (box.empty()) return "none";
    return std::to_string(box.width()) + " x " + std::to_string(box.height()) + " at (" +
           std::to_string(box.x0) + ", " + std::to_string(box.y0) + ")";
}

// Two screenshots that differ in the cursor cell at most.
Rect screenshot_differences(const DecodedPng& a, const DecodedPng& b) {
    Rect box;
    if (a.width != b.width || a.height != b.height) return Rect{0, 0, 0x7FFF, 0x7FFF};
    for (uint32_t y = 0; y < a.height; y++)
        for (uint32_t x = 0; x < a.width; x++)
            if (a.pixels[y * a.width + x] != b.pixels[y * a.width + x]) box.add(int(x), int(y));
    return box;
}

// The whole scale is the largest that fits the window, and the picture sits in its middle.
void expect_largest_scale_in_the_middle(const WindowView& view) {
    EXPECT_TRUE(VESA_WIDTH * (view.scale + 1) > view.window.width() ||
                VESA_HEIGHT * (view.scale + 1) > view.window.height())
        << "scale " << view.scale << " in a window of " << view.window.width() << " x " << view.window.height();
    EXPECT_LE(std::abs((view.picture.x0 - view.window.x0) - (view.window.x1 - view.picture.x1)), 1);
    EXPECT_LE(std::abs((view.picture.y0 - view.window.y0) - (view.window.y1 - view.picture.y1)), 1);
}

// ---- The runs ----

struct WindowEndToEnd : ::testing::Test {
    std::string dir;      // the program's working directory, with a copy of the ROM image
    std::string fbdir;    // where Xvfb keeps its screen
    XServer x;
    Image shown_screen;   // the X screen when the window last showed what a test waited for

    void SetUp() override {
        if (access(XVFB, X_OK) != 0) GTEST_SKIP() << XVFB << " is not installed";
        std::string rom = testdata_path("roms/romimage.c64");
        if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
        dir = make_temp_dir();
        fbdir = make_temp_dir();
        write_file(dir + "/romimage.c64", read_file(rom));
    }
    void TearDown() override {
        x.stop();
        if (!dir.empty()) remove_tree(dir);
        if (!fbdir.empty()) remove_tree(fbdir);
    }

    bool start_x(const char* screen = "1024x768x24") {
        std::string why;
        bool started = x.start(fbdir, screen, &why);
        if (!started) ADD_FAILURE() << why;
        return started;
    }

    // Every configuration key is given, so the machine's own /etc/default/c64 is never read.
    ProgramRun program(std::vector<std::string> args, std::vector<std::string> env) {
        ProgramRun r;
        r.program = program_path();
        r.argv0 = "c64";
        r.args = std::move(args);
        r.directory = dir;
        r.timeout_seconds = 30;
        r.env = program_settings();
        for (auto& e : env) r.env.push_back(e);
        return r;
    }

    // A run in the window on our X server. The D-Bus and X libraries SDL loads keep allocations
    // past SDL_Quit, which the sanitizer build's leak checker would report at exit.
    ProgramRun window_program(std::vector<std::string> args, std::vector<std::string> env) {
        env.push_back("DISPLAY=" + x.display);
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        return program(std::move(args), std::move(env));
    }

    // A headless run in virtual time: its screenshot.
    DecodedPng headless(std::vector<std::string> args, const char* seconds, std::string keys = "") {
        std::vector<std::string> env = {"PALOMIR_HOST=headless", std::string("PALOMIR_RUN_SECONDS=") + seconds,
                                        "PALOMIR_SCREENSHOT=headless.png"};
        if (!keys.empty()) env.push_back("PALOMIR_KEYS=" + keys);
        ProgramResult r = run_program(program(std::move(args), env));
        EXPECT_EQ(r.status, 0) << r.err;
        DecodedPng png = decode_png(read_file(dir + "/headless.png"));
        EXPECT_TRUE(png.ok) << png.why;
        return png;
    }

    Image screen() { return decode_xwd(read_file(fbdir + "/" + SCREEN_FILE)); }

    // Reads the X screen until the window shows the screenshot, the cursor cell allowed to differ,
    // or the time is up (at the given scale unless it is 0). Returns the last view and differences seen.
    bool wait_for_picture(const DecodedPng& shot, double seconds, const std::atomic<bool>& ended,
                          WindowView* view, Rect* diff, std::string* why, int scale = 0) {
        Clock::time_point begun = Clock::now();
        *why = "nothing read";
        while (seconds_since(begun) < seconds && !ended) {
            Image s = screen();
            if (!s.ok) {
                *why = "screen file: " + s.why;
            } else {
                *view = find_window(s);
                if (view->found && scale != 0 && view->scale != scale) {
                    *why = "picture at scale " + std::to_string(view->scale);
                } else if (view->found) {
                    *diff = differences(s, *view, shot);
                    if (within_cursor_cell(*diff)) {
                        shown_screen = std::move(s);
                        return true;
                    }
                    *why = "differs from the headless screenshot in " + describe(*diff);
                } else {
                    *why = view->why;
                }
            }
            usleep(50000);
        }
        return false;
    }
};

// The window run in real time, the window host's default, on another thread while the test
// watches the X screen.
struct WindowRun {
    std::atomic<bool> ended{false};
    ProgramResult result;
    std::thread thread;
    WindowRun(ProgramRun run) {
        thread = std::thread([this, run] {
            result = run_program(run);
            ended = true;
        });
    }
    ~WindowRun() {
        if (thread.joinable()) thread.join();
    }
    void wait() { thread.join(); }
};

std::string xdotool(const std::string& display, std::vector<std::string> args) {
    ProgramRun r;
    r.program = XDOTOOL;
    r.args = std::move(args);
    r.env = {"DISPLAY=" + display};
    r.timeout_seconds = 10;
    ProgramResult result = run_program(r);
    return result.status == 0 ? "" : "xdotool failed (" + std::to_string(result.status) + "): " + result.err;
}

// Each key down for a tenth of a second and up for as long: the C64 scans its keyboard 60 times
// a second, so no key is missed, and no key repeats.
std::vector<std::string> typing(const std::vector<std::string>& keys) {
    std::vector<std::string> args;
    for (const std::string& key : keys)
        for (const char* step : {"keydown", "sleep", "keyup", "sleep"}) {
            args.push_back(step);
            args.push_back(step[0] == 's' ? "0.1" : key.c_str());
        }
    return args;
}

// The window shows the picture the headless screenshot shows, with speed sync (every frame shown)
// and without it (the C64 runs far faster than the display refreshes; the window shows a frame a
// refresh and the last one at the end).
struct WindowStartScreen : WindowEndToEnd, ::testing::WithParamInterface<bool> {};

TEST_P(WindowStartScreen, WindowShowsTheBasicStartScreenAsTheScreenshotDoes) {
    const std::vector<std::string> args = GetParam() ? SYNCED : std::vector<std::string>{"-q"};
    DecodedPng reference = headless(SYNCED, "3");
    ASSERT_TRUE(reference.ok);
    // The picture's corners are not the overscan colour, so the picture can be found in the window.
    ASSERT_NE(reference.pixels[size_t(BAND) * reference.width + BAND], reference.pixels[0]);
    ASSERT_TRUE(start_x());

    WindowRun run(window_program(args, {"PALOMIR_RUN_SECONDS=4", "PALOMIR_SCREENSHOT=window.png",
                                        GetParam() ? "PALOMIR_SYNC=on" : "PALOMIR_SYNC=off"}));
    WindowView view;
    Rect diff;
    std::string why;
    bool shown = wait_for_picture(reference, 10, run.ended, &view, &diff, &why);
    run.wait();
    ASSERT_TRUE(shown) << why;
    EXPECT_EQ(run.result.status, 0) << run.result.err;

    // Light blue around the picture and in the C64's border, blue in the middle of its screen.
    EXPECT_EQ(view.overscan, LIGHT_BLUE);
    int centre_x = (view.picture.x0 + view.picture.x1) / 2, centre_y = (view.picture.y0 + view.picture.y1) / 2;
    EXPECT_EQ(shown_screen.at(centre_x, centre_y), BLUE);
    int border_pixels = 0;
    for (int y = view.picture.y0; y <= view.picture.y1; y++)
        for (int x = view.picture.x0; x <= view.picture.x1; x++) border_pixels += shown_screen.at(x, y) == LIGHT_BLUE;
    EXPECT_GT(border_pixels, 10000) << "the C64's border is missing from the picture";
    expect_largest_scale_in_the_middle(view);

    // The window run's own screenshot is the same picture.
    DecodedPng own = decode_png(read_file(dir + "/window.png"));
    ASSERT_TRUE(own.ok) << own.why;
    Rect own_diff = screenshot_differences(own, reference);
    EXPECT_TRUE(within_cursor_cell(own_diff)) << describe(own_diff);
}

INSTANTIATE_TEST_SUITE_P(SpeedSync, WindowStartScreen, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// How fast the C64 runs against the program's clock, read from the C64's jiffy clock TI: a line
// typed in advance is run by Return at 5 s and sets the border white while TI is below 7 s and the
// background white once it has reached 1 s. Paced, TI has counted the 5 s less the start (the
// window's opening and the KERNAL's RAM test, which runs without the jiffy interrupt); unpaced,
// hundreds of times that.
struct PaceCase {
    const char* name;
    bool window;
    std::vector<std::string> env;
    std::vector<std::string> args;
    bool paced;
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

struct WindowPace : WindowEndToEnd, ::testing::WithParamInterface<PaceCase> {};

TEST_P(WindowPace, TheC64RunsAtItsOwnSpeedWhereSpeedSyncIsOn) {
    const PaceCase& c = GetParam();
    if (c.window) {
        ASSERT_TRUE(start_x());
    }
    std::vector<std::string> env = c.env;
    for (const char* e : {"PALOMIR_TIME=real", "PALOMIR_RUN_SECONDS=6", "PALOMIR_KEYS=5:Return",
                          "PALOMIR_SCREENSHOT=pace.png"})
        env.push_back(e);
    env.push_back(c.window ? "PALOMIR_HOST=window" : "PALOMIR_HOST=headless");
    std::vector<std::string> args = {"-q", "-k", "poke53280,-(ti<420):poke53281,-(ti>=60)"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramResult r = run_program(c.window ? window_program(args, env) : program(args, env));
    ASSERT_EQ(r.status, 0) << r.err;
    DecodedPng shot = decode_png(read_file(dir + "/pace.png"));
    ASSERT_TRUE(shot.ok) << shot.why;
    const uint32_t border = shot.pixels[0];
    const uint32_t background = shot.pixels[size_t(BAND + VESA_HEIGHT / 2) * shot.width + BAND + VESA_WIDTH / 2];
    constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000;
    EXPECT_EQ(background, WHITE) << "TI had not reached 1 s: the line did not run, or the C64 stood still";
    EXPECT_EQ(border, c.paced ? WHITE : BLACK) << (c.paced ? "TI ran ahead of the clock" : "TI kept to the clock");
}

INSTANTIATE_TEST_SUITE_P(
    SpeedSync, WindowPace,
    ::testing::Values(PaceCase{"WindowByDefault", true, {}, {}, true},
                      PaceCase{"WindowSyncOff", true, {"PALOMIR_SYNC=off"}, {}, false},
                      PaceCase{"WindowSyncOffWithV", true, {"PALOMIR_SYNC=off"}, {"-v", "100"}, true},
                      PaceCase{"HeadlessByDefault", false, {}, {}, false},
                      PaceCase{"HeadlessSyncOn", false, {"PALOMIR_SYNC=on"}, {}, true}),
    [](const ::testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

// The run's environment names no sound server and this machine may have no sound card: the
// audio libraries' own diagnostics stay quiet, and the program says in one line that sound is off.
TEST_F(WindowEndToEnd, WithoutASoundDeviceTheWindowSaysSoundIsOffInOneLine) {
    ASSERT_TRUE(start_x());
    ProgramResult r = run_program(window_program({}, {"PALOMIR_RUN_SECONDS=1"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
    if (r.err.empty()) GTEST_SKIP() << "a sound device answered";
    EXPECT_EQ(r.err.rfind("c64: sound off: no sound device (", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// SDL's disk driver stands in for a sound card: what the device was given, up to its close. The
// exit stops the card while a tone plays; the device plays the stream out to the end of that
// stop's fade, so it is left at rest, not cut off at the tone (a pop), also while the sound is
// recorded to a file as well.
TEST_F(WindowEndToEnd, SoundDeviceIsLeftAtRestAtTheExit) {
    ASSERT_TRUE(start_x());
    // At $C000: volume 15, sustain 15, a triangle at 436 Hz on voice 1, RTS; started with SYS.
    const unsigned char tone[] = {0x00, 0xC0, 0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0xA9, 0xF0, 0x8D, 0x06, 0xD4,
                                  0xA9, 0x1D, 0x8D, 0x01, 0xD4, 0xA9, 0x11, 0x8D, 0x04, 0xD4, 0x60};
    write_file(dir + "/tone.prg", std::string(reinterpret_cast<const char*>(tone), sizeof tone));
    for (const char* wav : {"", "PALOMIR_AUDIO_OUT=sound.wav"}) {
        SCOPED_TRACE(wav);
        const std::string device = dir + "/device.raw";
        remove(device.c_str());
        std::vector<std::string> env = {"PALOMIR_RUN_SECONDS=4", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + device};
        if (*wav) env.push_back(wav);
        ProgramResult r = run_program(window_program({"-a", "tone.prg", "-k", "sys49152~"}, env));
        ASSERT_EQ(r.status, 0) << r.err;
        if (r.err.find("sound off") != std::string::npos) GTEST_SKIP() << "SDL has no disk audio driver here: " << r.err;
        const std::string raw = read_file(device);
        ASSERT_GT(raw.size(), size_t(2 * PC_SOUND_RATE * 2)) << "the device played less than 2 s";
        std::vector<int16_t> samples(raw.size() / 2);
        memcpy(samples.data(), raw.data(), samples.size() * 2);
        EXPECT_GT(*std::max_element(samples.end() - PC_SOUND_RATE / 2, samples.end()), 4000) << "no tone before the exit";
        EXPECT_LT(std::abs(samples.back()), 128) << "the device was left at " << samples.back();
    }
}

// The first window is as large as the screen allows at a whole scale; resized, the picture takes
// the largest whole scale that fits, with a band of overscan around it or without.
TEST_F(WindowEndToEnd, WindowTakesTheLargestWholeScaleThatFits) {
    if (access(XDOTOOL, X_OK) != 0) GTEST_SKIP() << XDOTOOL << " is not installed (Debian package xdotool)";
    DecodedPng reference = headless(SYNCED, "3");
    ASSERT_TRUE(reference.ok);
    ASSERT_TRUE(start_x("1400x1100x24"));

    WindowRun run(window_program(SYNCED, {"PALOMIR_RUN_SECONDS=8"}));
    WindowView view;
    Rect diff;
    std::string why;
    bool first = wait_for_picture(reference, 10, run.ended, &view, &diff, &why, 2);
    if (first) {
        EXPECT_EQ(view.window.width(), 2 * VESA_WIDTH + 2 * BAND);
        EXPECT_EQ(view.window.height(), 2 * VESA_HEIGHT + 2 * BAND);
    }
    // Each size, the scale it shows the picture at.
    struct Size { int width, height, scale; };
    const Size sizes[] = {{700, 520, 1}, {1290, 970, 2}, {1279, 1000, 1}};
    std::vector<std::string> failures;
    for (const Size& size : sizes) {
        if (!first) break;
        std::string failed = xdotool(x.display, {"search", "--name", "Palomir", "windowmove", "%1", "20", "20",
                                                 "windowsize", "%1", std::to_string(size.width),
                                                 std::to_string(size.height)});
        std::string at = std::to_string(size.width) + " x " + std::to_string(size.height);
        if (!failed.empty()) failures.push_back(at + ": " + failed);
        if (!wait_for_picture(reference, 3, run.ended, &view, &diff, &why, size.scale)) {
            failures.push_back(at + ": " + why);
            continue;
        }
        EXPECT_EQ(view.window.width(), size.width);
        EXPECT_EQ(view.window.height(), size.height);
        expect_largest_scale_in_the_middle(view);
    }
    run.wait();
    ASSERT_TRUE(first) << "the first window: " << why;
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(run.result.status, 0) << run.result.err;
}

TEST_F(WindowEndToEnd, KeysTypedOnTheXKeyboardReachTheC64ByPosition) {
    if (access(XDOTOOL, X_OK) != 0) GTEST_SKIP() << XDOTOOL << " is not installed (Debian package xdotool)";
    DecodedPng start = headless(SYNCED, "3");
    // The PC's "-" key is where the C64 has its "+".
    DecodedPng typed = headless(SYNCED, "5", "3:P 3.2:R 3.4:I 3.6:N 3.8:T 4:Space 4.2:1 4.4:- 4.6:1 4.8:Return");
    ASSERT_TRUE(start.ok && typed.ok);
    ASSERT_FALSE(within_cursor_cell(screenshot_differences(start, typed))) << "the typed line is missing";
    ASSERT_TRUE(start_x());

    WindowRun run(window_program(SYNCED, {"PALOMIR_RUN_SECONDS=8",
                                   "PALOMIR_SCREENSHOT=window.png"}));
    WindowView view;
    Rect diff;
    std::string why;
    bool ready = wait_for_picture(start, 10, run.ended, &view, &diff, &why);
    if (ready) {
        // Without a window manager the keyboard goes to the window under the pointer.
        std::vector<std::string> args = {"mousemove", std::to_string((view.picture.x0 + view.picture.x1) / 2),
                                         std::to_string((view.picture.y0 + view.picture.y1) / 2), "sleep", "0.2"};
        for (auto& a : typing({"p", "r", "i", "n", "t", "space", "1", "minus", "1", "Return"})) args.push_back(a);
        std::string failed = xdotool(x.display, args);
        EXPECT_EQ(failed, "");
    }
    bool shown = ready && wait_for_picture(typed, 4, run.ended, &view, &diff, &why);
    run.wait();
    ASSERT_TRUE(ready) << "start screen: " << why;
    EXPECT_TRUE(shown) << "typed screen: " << why;
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    DecodedPng own = decode_png(read_file(dir + "/window.png"));
    ASSERT_TRUE(own.ok) << own.why;
    Rect own_diff = screenshot_differences(own, typed);
    EXPECT_TRUE(within_cursor_cell(own_diff)) << describe(own_diff);
}

// With a display at hand, what ends the program before it runs the C64 (the usage text, a wrong
// option, the library's list or a miss in it, a missing start-up file) opens no window and no
// sound device (which says "sound off" on a machine without one): only the program's own text.
TEST_F(WindowEndToEnd, AnEndBeforeTheC64RunsOpensNoWindow) {
    ASSERT_TRUE(start_x());
    write_file(dir + "/lib.c64", "game\t.\trun~\n");
    struct Case { std::vector<std::string> args; int status; const char* out; };
    const Case cases[] = {{{"-h"}, 0, "Palomir "}, {{"-z"}, 1, ""}, {{"LIST"}, 0, "game"},
                          {{"nothere"}, 1, ""}, {{"-e", "missing.c64"}, 1, "Can't open external ROM"}};
    for (const Case& c : cases) {
        ProgramResult r = run_program(window_program(c.args, {}));
        EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args[0] << "\n" << r.out;
        EXPECT_EQ(r.err.find("sound off"), std::string::npos) << c.args[0] << "\n" << r.err;
        EXPECT_EQ(r.err.find("no window"), std::string::npos) << c.args[0] << "\n" << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "") << c.args[0];
        }
    }
}

// A signal ends the window's run through the exit path: the screenshot and the sound file whole.
struct WindowSignal : WindowEndToEnd, ::testing::WithParamInterface<int> {};

TEST_P(WindowSignal, EndsTheRunWithBothFilesWhole) {
    ASSERT_TRUE(start_x());
    ProgramRun r = window_program(SYNCED, {"PALOMIR_SCREENSHOT=window.png", "PALOMIR_AUDIO_OUT=out.wav"});
    r.signal = GetParam();
    r.signal_after_ms = 3000;
    ProgramResult result = run_program(r);
    EXPECT_EQ(result.status, 128 + GetParam()) << result.err;
    std::string wav = read_file(dir + "/out.wav");
    ASSERT_GE(wav.size(), 44u);
    uint32_t data = uint32_t(uint8_t(wav[40])) | uint32_t(uint8_t(wav[41])) << 8 | uint32_t(uint8_t(wav[42])) << 16 |
                    uint32_t(uint8_t(wav[43])) << 24;
    EXPECT_EQ(data, wav.size() - 44);
    DecodedPng png = decode_png(read_file(dir + "/window.png"));
    ASSERT_TRUE(png.ok) << png.why;
    EXPECT_EQ(png.width, uint32_t(VESA_WIDTH + 2 * BAND));
    EXPECT_EQ(png.height, uint32_t(VESA_HEIGHT + 2 * BAND));
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Int" : info.param == SIGTERM ? "Term" : "Hup");
                         });

// While the C64 stands still for the terminal (the pause key, the monitor), the window's title
// says so. Standard input is a FIFO that nobody writes, so the terminal waits to the run's end.
struct WindowTitle : WindowEndToEnd, ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(WindowTitle, SaysTheTerminalIsWaiting) {
    if (access(XDOTOOL, X_OK) != 0) GTEST_SKIP() << XDOTOOL << " is not installed (Debian package xdotool)";
    ASSERT_TRUE(start_x());
    std::string fifo = dir + "/input";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ProgramRun r = window_program(SYNCED, {"PALOMIR_RUN_SECONDS=4", std::string("PALOMIR_KEYS=1.5:") + GetParam().first});
    r.prepare = [fifo] {
        int fd = open(fifo.c_str(), O_RDWR);
        return fd >= 0 && dup2(fd, 0) == 0;
    };
    WindowRun run(r);
    std::string failed = "not tried";
    Clock::time_point begun = Clock::now();
    while (!run.ended && seconds_since(begun) < 6 && !failed.empty()) {
        failed = xdotool(x.display, {"search", "--name", GetParam().second});
        usleep(100000);
    }
    run.wait();
    EXPECT_EQ(failed, "") << "no window titled with " << GetParam().second;
    EXPECT_EQ(run.result.status, 0) << run.result.err;
}

INSTANTIATE_TEST_SUITE_P(Stops, WindowTitle,
                         ::testing::Values(std::make_pair("Pause", "paused: press Return in the terminal"),
                                           std::make_pair("F12", "monitor: the terminal waits")),
                         [](const auto& info) { return std::string(info.param.first); });

// Started without a terminal (standard input at its end, as from a desktop launcher), Pause waits
// for Return typed into the window, as its title asks, and the C64 then runs on to the end.
TEST_F(WindowEndToEnd, PauseWithoutATerminalWaitsForReturnInTheWindow) {
    if (access(XDOTOOL, X_OK) != 0) GTEST_SKIP() << XDOTOOL << " is not installed (Debian package xdotool)";
    ASSERT_TRUE(start_x());
    WindowRun run(window_program(SYNCED, {"PALOMIR_RUN_SECONDS=10", "PALOMIR_KEYS=1.5:Pause"}));
    auto paused = [&] { return xdotool(x.display, {"search", "--name", "paused"}).empty(); };
    Clock::time_point begun = Clock::now();
    while (!run.ended && seconds_since(begun) < 6 && !paused()) usleep(50000);
    ASSERT_TRUE(paused()) << "no paused title";
    usleep(1500000);
    EXPECT_TRUE(paused()) << "the pause ended without a Return";
    xdotool(x.display, {"search", "--name", "Palomir", "windowfocus", "--sync", "%1"});
    xdotool(x.display, {"key", "Return"});
    begun = Clock::now();
    while (!run.ended && seconds_since(begun) < 4 && paused()) usleep(50000);
    EXPECT_FALSE(paused()) << "Return in the window did not end the pause";
    run.wait();
    EXPECT_EQ(run.result.status, 0) << run.result.err;
}

// A BASIC loop shows control port 1 in the border colour and port 2 in the background colour:
// light grey (15) with nothing pressed, light blue (14) while "up" is held.
struct WindowJoystick : WindowEndToEnd, ::testing::WithParamInterface<int> {};

TEST_P(WindowJoystick, KeypadDrivesThePortTheOptionSelects) {
    if (access(XDOTOOL, X_OK) != 0) GTEST_SKIP() << XDOTOOL << " is not installed (Debian package xdotool)";
    int port = GetParam();
    ASSERT_TRUE(start_x());
    // A FOR loop with STEP 0 runs until the program ends.
    const char* loop = "fori=0to1step0:poke53280,peek(56321)and15:poke53281,peek(56320)and15:next~";
    // The run ends by the exit hot key once the steps are done, so a slow machine cannot end it
    // in the middle of them; the clock's bound only ends a run whose window never took the keys.
    ProgramRun r = window_program({"-q", "-v", "100", port == 1 ? "-1" : "-2", "-k", loop},
                                  {"PALOMIR_RUN_SECONDS=100"});
    r.timeout_seconds = 120;
    WindowRun run(r);

    // The colours in the middle of the C64's screen and in its top border, once the window shows them.
    auto wait_for_colours = [&](uint32_t border, uint32_t background, double seconds, std::string* seen) {
        Clock::time_point begun = Clock::now();
        while (seconds_since(begun) < seconds && !run.ended) {
            Image s = screen();
            WindowView view = s.ok ? find_window(s) : WindowView{};
            if (view.found) {
                int cx = (view.picture.x0 + view.picture.x1) / 2;
                int cy = (view.picture.y0 + view.picture.y1) / 2;
                // The C64's frame is the first thing that is not black down the middle column.
                int top = view.picture.y0;
                while (top < cy && s.at(cx, top) == 0) top++;
                uint32_t b = s.at(cx, std::min(cy, top + 4 * view.scale)), g = s.at(cx, cy);
                char text[64];
                snprintf(text, sizeof text, "border %06X, background %06X", b, g);
                *seen = text;
                if (b == border && g == background) return true;
            } else {
                *seen = s.ok ? view.why : s.why;
            }
            usleep(50000);
        }
        return false;
    };
    std::string seen;
    bool running = wait_for_colours(LIGHT_GREY, LIGHT_GREY, 10, &seen);
    const uint32_t up_border = port == 1 ? LIGHT_BLUE : LIGHT_GREY;
    const uint32_t up_background = port == 2 ? LIGHT_BLUE : LIGHT_GREY;
    // The keyboard is given to the window itself, so that taking it away is a loss of focus.
    // Each step is one or more xdotool runs. A key command after a window search is sent to the
    // window found; on its own it goes through the X server as a real key does.
    struct Step {
        const char* what;
        std::vector<std::vector<std::string>> xdotool;
        uint32_t border, background;
    };
    const Step steps[] = {
        {"keypad 8 held", {{"search", "--name", "Palomir", "windowfocus", "--sync", "%1", "keydown", "KP_Up"}},
         up_border, up_background},
        {"keypad 8 released", {{"keyup", "KP_Up"}}, LIGHT_GREY, LIGHT_GREY},
        {"keypad 8 held again", {{"keydown", "KP_Up"}}, up_border, up_background},
        // Unmapping the window sends the focus back to the root window, where the key is let go
        // unseen by the window. (Mapped again with the key still down, the window would rightly
        // see it held once the pointer or the focus returns.)
        {"keypad 8 let go while the focus was lost",
         {{"search", "--name", "Palomir", "windowunmap", "--sync", "%1", "sleep", "0.5"},
          {"keyup", "KP_Up", "sleep", "0.5"},
          {"search", "--name", "Palomir", "windowmap", "--sync", "%1"}},
         LIGHT_GREY, LIGHT_GREY},
    };
    std::vector<std::string> failures;
    for (const Step& step : steps) {
        if (!running) break;
        std::string failed;
        for (const std::vector<std::string>& command : step.xdotool)
            if (failed.empty()) failed = xdotool(x.display, command);
        if (!failed.empty()) failures.push_back(std::string(step.what) + ": " + failed);
        if (!wait_for_colours(step.border, step.background, 6, &seen))
            failures.push_back(std::string(step.what) + ": " + seen);
    }
    if (running) xdotool(x.display, {"keyup", "KP_Up"});
    xdotool(x.display, {"search", "--name", "Palomir", "windowfocus", "--sync", "%1", "keydown", "ctrl", "keydown",
                        "alt", "key", "Delete", "keyup", "alt", "keyup", "ctrl"});
    run.wait();
    ASSERT_TRUE(running) << "the loop did not start: " << seen;
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(run.result.status, 0) << run.result.err;
}

INSTANTIATE_TEST_SUITE_P(Ports, WindowJoystick, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Port" + std::to_string(info.param); });

}  // namespace
