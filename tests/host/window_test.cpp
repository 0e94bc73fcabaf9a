#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "pc/pc.h"
#include "program_runner.h"

namespace {

constexpr const char* XVFB = "/usr/bin/Xvfb";

// An X server of our own on a display number nobody uses, stopped when the test ends.
struct XServer {
    pid_t pid = -1;
    int display = -1;

    bool start() {
        if (access(XVFB, X_OK) != 0) return false;
        for (int n = 87; n < 140 && pid < 0; n++) {
            char socket[64], lock[64], name[16];
            snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", n);
            snprintf(lock, sizeof lock, "/tmp/.X%d-lock", n);
            snprintf(name, sizeof name, ":%d", n);
            if (file_exists(socket) || file_exists(lock)) continue;
            pid = fork();
            if (pid == 0) {
                freopen("/dev/null", "w", stdout);
                freopen("/dev/null", "w", stderr);
                execl(XVFB, XVFB, name, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                      (char*)nullptr);
                _exit(127);
            }
            // Ready once its socket exists; give up after five seconds.
            for (int wait = 0; wait < 500 && !file_exists(socket); wait++) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                usleep(10000);
            }
            if (pid > 0 && file_exists(socket)) display = n;
            else stop();
        }
        return display >= 0;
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

// Whole scales around each threshold, with and without room for a band of overscan.
TEST(HostWindowScale, TheLargestWholeScaleThatFits) {
    struct Case { int window_width, window_height, picture_width, picture_height, scale; };
    const Case cases[] = {
        {660, 420, 320, 200, 2},    // 2x fits without the band
        {639, 400, 320, 200, 1},
        {640, 399, 320, 200, 1},
        {640, 400, 320, 200, 2},
        {960, 600, 320, 200, 3},
        {959, 600, 320, 200, 2},
        {1280, 1005, 640, 480, 2},  // a maximised window on a 1280 x 1024 desktop
        {1279, 1005, 640, 480, 1},
        {1280, 959, 640, 480, 1},
        {640, 480, 640, 480, 1},
        {300, 100, 640, 480, 1},    // smaller than the picture: still 1
        {1440, 800, 720, 400, 2},   // the text screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(host_picture_scale(c.window_width, c.window_height, c.picture_width, c.picture_height), c.scale)
            << c.window_width << " x " << c.window_height << " for " << c.picture_width << " x " << c.picture_height;
}

// The first window: the largest whole scale with a 16-pixel band that the desktop holds.
TEST(HostWindowScale, FirstWindowIsAsLargeAsTheDesktopAllows) {
    struct Case { int desktop_width, desktop_height, picture_width, picture_height, width, height; };
    const Case cases[] = {
        {1920, 1050, 640, 480, 1312, 992},     // VESA at 2x
        {1312, 992, 640, 480, 1312, 992},
        {1311, 992, 640, 480, 672, 512},       // 1x where 2x and its band do not fit
        {1024, 738, 640, 480, 672, 512},
        {1920, 1050, 320, 200, 1632, 1032},    // VGA at 5x
        {1024, 738, 320, 200, 992, 632},       // VGA at 3x
        {600, 400, 640, 480, 600, 400},        // a desktop smaller than the picture
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        host_first_window_size(c.desktop_width, c.desktop_height, c.picture_width, c.picture_height, &width, &height);
        EXPECT_EQ(width, c.width) << c.desktop_width << " x " << c.desktop_height;
        EXPECT_EQ(height, c.height) << c.desktop_width << " x " << c.desktop_height;
    }
}

TEST(HostWindowDeathTest, OpensPresentsFramesAndCloses) {
    XServer x;
    if (!x.start()) GTEST_SKIP() << "no Xvfb to run the window under";
    char display[16];
    snprintf(display, sizeof display, ":%d", x.display);
    EXPECT_EXIT(
        {
            for (const char* name : {"PALOMIR_TIME", "PALOMIR_RUN_SECONDS", "PALOMIR_SCREENSHOT",
                                     "PALOMIR_KEYS", "WAYLAND_DISPLAY"})
                unsetenv(name);
            setenv("DISPLAY", display, 1);
            setenv("PALOMIR_HOST", "window", 1);
            host_start();
            // The first mode set opens the window: mode 13h with a pixel set, presented and
            // its events taken.
            BiosRegisters regs{};
            regs.eax = 0x0013;
            pc_int86(0x10, &regs);
            pc_pokeb(PC_VIDEO_WINDOW + 100 * 320 + 160, 1);
            for (int frame = 0; frame < 3; frame++) {
                host_window_present();
                host_window_poll();
            }
            host_window_close();
            fprintf(stderr, "window done\n");
            // D-Bus and the X libraries SDL loads keep allocations past SDL_Quit; the leak
            // checker of the sanitizer build would count them at exit.
            fflush(stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "window done");
}

}  // namespace
