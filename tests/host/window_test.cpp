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
            // Text mode, then mode 13h with a pixel set, each presented and its events taken.
            host_window_present();
            host_window_poll();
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
