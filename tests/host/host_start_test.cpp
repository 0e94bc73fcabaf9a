#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "pc/pc.h"
#include "png_read.h"
#include "program_runner.h"

namespace {

constexpr uint64_t FRAME_US = 19656ull * 1000000ull / 985248ull + 1;

void clear_settings() {
    for (const char* name : {"PALOMIR_HOST", "PALOMIR_TIME", "PALOMIR_RUN_SECONDS",
                             "PALOMIR_SCREENSHOT", "PALOMIR_KEYS", "DISPLAY", "WAYLAND_DISPLAY"})
        unsetenv(name);
}

// Stands in for the program's exit path: restores text mode as it does, then exits.
void exit_path(int status) {
    uint64_t now = pc_clock_us();
    BiosRegisters regs{};
    regs.eax = 0x0003;
    pc_int86(0x10, &regs);
    fprintf(stderr, "exit path: status %d %s\n", status,
            now >= 1000000 && now < 1000000 + FRAME_US ? "on time" : "off time");
    exit(status);
}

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

TEST(HostStartDeathTest, WindowWithoutADisplayIsRefused) {
    EXPECT_EXIT(
        {
            clear_settings();
            setenv("PALOMIR_HOST", "window", 1);
            host_start();
            exit(0);
        },
        ::testing::ExitedWithCode(1), "PALOMIR_HOST=window");
}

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
    remove_tree(dir);
    ASSERT_TRUE(png.ok) << png.why;
    ASSERT_EQ(png.width, 320u + 32);
    ASSERT_EQ(png.height, 200u + 32);
    EXPECT_EQ(png.pixels[0], 0xFF0055u);                       // the band: DAC entry 7
    EXPECT_EQ(png.pixels[(16 + 5) * png.width + 16 + 10], 0xFF0055u);
    EXPECT_EQ(png.pixels[(16 + 5) * png.width + 16 + 11], 0u);  // entry 0 after the mode set
}

}  // namespace
