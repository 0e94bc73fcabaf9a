// The emulator's own keys: settings and their status texts and LEDs, the exit combinations,
// the monitor key and the pause key's round trip through the console.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "display/scr.h"
#include "input_fixture.h"
#include "monitor/mon.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "sid/sid.h"
#include "vic/vic.h"

namespace {

enum : uint8_t {
    KEY_A = 30,
    KEY_F9 = 67,
    KEY_F10 = 68,
    KEY_NUM_LOCK = 69,
    KEY_SCROLL_LOCK = 70,
    KEY_KEYPAD_5 = 76,
    KEY_KEYPAD_PERIOD = 83,
    KEY_SYSRQ = 84,
    KEY_F11 = 87,
};

// What the decoder does before it hands a key over: the held-key bitmap first.
void press(uint8_t code) {
    kbd_keys_down[code >> 3] |= uint8_t(1 << (code & 7));
    kbd_key_action(code);
}

void release(uint8_t code) {
    kbd_keys_down[code >> 3] &= uint8_t(~(1 << (code & 7)));
    kbd_key_action(code | KEY_RELEASE);
}

void tap(uint8_t code) {
    press(code);
    release(code);
}

// A key pressed and released while other keys are held.
void tap_with(std::initializer_list<uint8_t> held, uint8_t code) {
    for (uint8_t key : held) kbd_keys_down[key >> 3] |= uint8_t(1 << (key & 7));
    tap(code);
    for (uint8_t key : held) kbd_keys_down[key >> 3] &= uint8_t(~(1 << (key & 7)));
}

class HotKeys : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        pc_set_host_hooks(nullptr);
        pc_init(PC_TIME_VIRTUAL);
        saved = {VicFetch, VicFetchAdd, Updates, Refreshes, SidOff};
        Updates = Refreshes = 1;
        scr_show_status("", 0);
    }
    void TearDown() override {
        kbd_remove();
        VicFetch = saved[0];
        VicFetchAdd = saved[1];
        Updates = saved[2];
        Refreshes = saved[3];
        SidOff = saved[4];
        scr_show_status("", 0);
        InputTest::TearDown();
    }
    static std::string status() { return scr_status_frames ? scr_status_text : ""; }
    std::vector<int> saved;
};

// ---- Settings ----

TEST_F(HotKeys, FetchKeysStepOnTheReleaseByLeftShiftOnly) {
    struct Case {
        uint8_t key;
        std::initializer_list<uint8_t> held;
        int* setting;
        int before, after;
        const char* text;
    };
    const Case cases[] = {
        {KEY_F9, {}, &VicFetch, 3, 2, "2 fetch"},
        {KEY_F9, {KEY_LEFT_SHIFT}, &VicFetch, 3, 4, "4 fetch"},
        {KEY_F9, {KEY_RIGHT_SHIFT}, &VicFetch, 0, -1, "-1 fetch"},   // no lower bound
        {KEY_F10, {}, &VicFetchAdd, 5, 4, "4 add"},
        {KEY_F10, {KEY_LEFT_SHIFT}, &VicFetchAdd, -2, -1, "-1 add"},
        {KEY_F10, {KEY_LEFT_SHIFT}, &VicFetchAdd, INT32_MAX, INT32_MAX, "2147483647 add"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        *c.setting = c.before;
        for (uint8_t key : c.held) kbd_keys_down[key >> 3] |= uint8_t(1 << (key & 7));
        press(c.key);
        EXPECT_EQ(*c.setting, c.before);   // held: nothing yet
        EXPECT_EQ(status(), "");
        release(c.key);
        EXPECT_EQ(*c.setting, c.after);
        EXPECT_EQ(status(), c.text);
        EXPECT_EQ(scr_status_frames, HOT_STATUS_FRAMES);
        memset(kbd_keys_down, 0, sizeof kbd_keys_down);
        scr_show_status("", 0);
    }
}

TEST_F(HotKeys, ScrollLockCyclesUpdatesWithShiftElseRefreshesAndTheLedFollowsUpdates) {
    struct Case {
        bool shift;
        int updates, refreshes;
        int updates_after, refreshes_after;
        const char* text;
        uint8_t scroll_led;
    };
    const Case cases[] = {
        {true, 1, 1, 2, 1, "1/2 emulate", 0},
        {true, 4, 1, 1, 1, "1/1 emulate", KBD_LED_SCROLL},   // 1, 2, 3, 4, 1
        {true, 7, 1, 4, 1, "1/4 emulate", 0},                // a command-line 7 goes to 4
        {false, 1, 1, 1, 2, "1/2 updates", KBD_LED_SCROLL},
        {false, 2, 4, 2, 1, "1/1 updates", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Updates = c.updates;
        Refreshes = c.refreshes;
        if (c.shift) tap_with({KEY_RIGHT_SHIFT, KEY_LEFT_SHIFT}, KEY_SCROLL_LOCK);
        else tap_with({KEY_RIGHT_SHIFT}, KEY_SCROLL_LOCK);
        EXPECT_EQ(Updates, c.updates_after);
        EXPECT_EQ(Refreshes, c.refreshes_after);
        EXPECT_EQ(status(), c.text);
        EXPECT_EQ(pc_keyboard_leds() & KBD_LED_SCROLL, c.scroll_led);
    }
}

TEST_F(HotKeys, NumLockPressReleasesBothJoysticksAndItsReleaseMovesTheKeypad) {
    joy_port1 = 0xEE;
    joy_port2 = 0xE0;
    press(KEY_NUM_LOCK);
    EXPECT_EQ(joy_port1, 0xFF);
    EXPECT_EQ(joy_port2, 0xFF);
    EXPECT_EQ(joy_keypad_port, &joy_port2);
    EXPECT_EQ(status(), "");
    press(80);   // keypad 2 held while Num Lock is released: released with the port change
    release(KEY_NUM_LOCK);
    EXPECT_EQ(joy_keypad_port, &joy_port1);
    EXPECT_EQ(joy_port1, 0xFF);
    EXPECT_EQ(joy_port2, 0xFF);
    EXPECT_EQ(status(), "Joystick 1");
    EXPECT_EQ(pc_keyboard_leds() & KBD_LED_NUM, 0);
    release(80);
    tap(KEY_NUM_LOCK);
    EXPECT_EQ(joy_keypad_port, &joy_port2);
    EXPECT_EQ(status(), "Joystick 2");
    EXPECT_EQ(pc_keyboard_leds() & KBD_LED_NUM, KBD_LED_NUM);
}

TEST_F(HotKeys, PrintScreenTogglesAutofireWithTheCapsLockLed) {
    tap(KEY_PRINT_SCREEN);
    EXPECT_EQ(Autofire, 1);
    EXPECT_EQ(status(), "Autofire on");
    EXPECT_EQ(pc_keyboard_leds() & KBD_LED_CAPS, KBD_LED_CAPS);
    tap(KEY_PRINT_SCREEN);
    EXPECT_EQ(Autofire, 0);
    EXPECT_EQ(status(), "Autofire off");
    EXPECT_EQ(pc_keyboard_leds() & KBD_LED_CAPS, 0);
}

TEST_F(HotKeys, AutofireSwitchedOffWhileAFireKeyIsHeldLeavesFireReleased) {
    for (uint8_t fire_key : std::initializer_list<uint8_t>{KEY_ESC, KEY_KEYPAD_5, KEY_RIGHT_CTRL}) {
        SCOPED_TRACE(int(fire_key));
        Autofire = 1;
        press(fire_key);
        EXPECT_EQ(joy_port2 & 0x10, 0);
        kbd_autofire_step();
        kbd_autofire_step();   // the pulse stops in its pressed half
        ASSERT_EQ(joy_port2 & 0x10, 0);
        tap(KEY_PRINT_SCREEN);
        EXPECT_EQ(Autofire, 0);
        EXPECT_EQ(joy_port2, 0xFF);
        release(fire_key);
    }
}

TEST_F(HotKeys, F11TogglesTheMuteAndSaysWhatTheSoundNowIs) {
    SidOff = 0;
    tap(KEY_F11);
    EXPECT_EQ(status(), SidOff ? "sound off" : "sound on");
    EXPECT_EQ(scr_status_frames, HOT_STATUS_FRAMES);
    SidOff = 2;   // -q: no output whatever the mute bit says
    tap(KEY_F11);
    EXPECT_EQ(status(), "sound off");
}

TEST_F(HotKeys, F12OpensTheMonitorAndCtrlF12DoesNothing) {
    mon_slot_time = EVENT_OFF;
    mon_slot_handler = nullptr;
    tap_with({KEY_LEFT_CTRL}, KEY_F12);
    tap_with({KEY_RIGHT_CTRL}, KEY_F12);
    EXPECT_EQ(mon_slot_handler, nullptr);
    EXPECT_EQ(mon_slot_time, EVENT_OFF);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(hot_save_snapshot("snapshot.c64"), 0);

    press(KEY_F12);
    EXPECT_EQ(mon_slot_handler, nullptr);   // the release opens it
    release(KEY_F12);
    bool armed = mon_slot_handler != nullptr;
    mon_slot_time = EVENT_OFF;
    mon_slot_handler = nullptr;
    mon_request_entry();
    bool monitor_built = mon_slot_handler != nullptr;
    mon_slot_time = EVENT_OFF;
    mon_slot_handler = nullptr;
    if (!monitor_built) GTEST_SKIP() << "the monitor does not arm its slot in this build";
    EXPECT_TRUE(armed);
}

TEST_F(HotKeys, DeleteWithoutCtrlAltIsInstDel) {
    press(KEY_DELETE);
    EXPECT_EQ(c64_keys_down(), "00");
    release(KEY_DELETE);
    EXPECT_EQ(c64_keys_down(), "");
    // Right-hand Ctrl or Alt do not make the exit combination.
    tap_with({KEY_RIGHT_CTRL, KEY_LEFT_ALT}, KEY_DELETE);
    tap_with({KEY_LEFT_CTRL, KEY_RIGHT_ALT}, KEY_DELETE);
    tap_with({KEY_LEFT_CTRL, KEY_RIGHT_ALT}, KEY_KEYPAD_PERIOD);
    tap_with({KEY_LEFT_CTRL}, KEY_KEYPAD_PERIOD);
    SUCCEED();   // still running
}

// ---- Exits: status 0 through the program's restore path ----

struct ExitCase {
    const char* name;
    std::initializer_list<uint8_t> held;
    uint8_t key;
};

void exit_case_child(const ExitCase& c) {
    pc_set_host_hooks(nullptr);
    pc_init(PC_TIME_VIRTUAL);
    kbd_test_reset();
    scr_enter_graphics(0, nullptr, nullptr);
    kbd_install();
    // The restore path has run by the time the process ends: keyboard and text mode back.
    atexit([] {
        if (kbd_installed() || scr_graphics_on) _exit(5);
    });
    for (uint8_t key : c.held) kbd_keys_down[key >> 3] |= uint8_t(1 << (key & 7));
    press(c.key);
    if (!kbd_installed()) _exit(3);   // nothing on the press
    release(c.key);
    _exit(4);   // the release did not end the program
}

TEST(HotKeysDeathTest, ExitKeysEndTheProgramWithStatus0OnTheRelease) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ExitCase cases[] = {
        {"SysRq", {}, KEY_SYSRQ},
        {"Ctrl+Alt+keypad .", {KEY_LEFT_CTRL, KEY_LEFT_ALT}, KEY_KEYPAD_PERIOD},
        {"Ctrl+Alt+Delete", {KEY_LEFT_CTRL, KEY_LEFT_ALT}, KEY_DELETE},
        {"left Alt+Print Screen", {KEY_LEFT_ALT}, KEY_PRINT_SCREEN},
        {"right Alt+Print Screen", {KEY_RIGHT_ALT}, KEY_PRINT_SCREEN},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(exit_case_child(c), ::testing::ExitedWithCode(0), "");
    }
}

// ---- Pause: the console until a newline, then back ----

class HotKeysPause : public HotKeys {
protected:
    void SetUp() override {
        HotKeys::SetUp();
        scr_text_mode();
        scr_enter_graphics(0, nullptr, nullptr);
        kbd_install();
        // A fresh, unbuffered standard input without the end-of-file mark an earlier test may
        // have left, as the program has it: the pause reads no further than its newline.
        EXPECT_NE(freopen("/dev/null", "r", stdin), nullptr);
        setvbuf(stdin, nullptr, _IONBF, 0);
        saved_stdin = dup(STDIN_FILENO);
        bios_calls.clear();
        saved_int86 = scr_int86;
        scr_int86 = [](uint8_t interrupt, BiosRegisters* regs) {
            if (interrupt == 0x10) bios_calls.push_back(int(regs->eax & 0xFFFF));
            pc_int86(interrupt, regs);
        };
    }
    void TearDown() override {
        scr_int86 = saved_int86;
        dup2(saved_stdin, STDIN_FILENO);
        close(saved_stdin);
        clearerr(stdin);
        HotKeys::TearDown();
    }
    // Standard input becomes a pipe holding `input`, closed after it; returns the reading end's
    // remains after the pause.
    std::string pause_with_input(const std::string& input) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        testing::internal::CaptureStdout();
        tap(KEY_PAUSE);
        hot_keys_poll_end();   // the pause is taken once the keyboard's bytes are handled
        out = testing::internal::GetCapturedStdout();
        std::string rest;
        char c;
        while (read(STDIN_FILENO, &c, 1) == 1) rest += c;
        return rest;
    }
    static inline std::vector<int> bios_calls;
    void (*saved_int86)(uint8_t, BiosRegisters*) = nullptr;
    int saved_stdin = -1;
    std::string out;
};

TEST_F(HotKeysPause, PauseShowsTheConsoleUntilANewlineAndComesBack) {
    press(KEY_A);   // held across the pause, let go while the BIOS has the keyboard
    ASSERT_EQ(c64_keys_down(), "0A");
    Autofire = 1;
    kbd_set_leds();
    EXPECT_EQ(pause_with_input("go on\nnext line\n"), "next line\n");
    EXPECT_EQ(out, "Come back...\n");
    // Text mode for the console, then the graphics mode again.
    ASSERT_FALSE(bios_calls.empty());
    EXPECT_EQ(bios_calls[0], 0x0003);
    EXPECT_EQ(std::count(bios_calls.begin(), bios_calls.end(), 0x4F02), 1);
    EXPECT_EQ(scr_graphics_on, 1);
    EXPECT_EQ(pc_video_mode(), PC_VIDEO_VESA_101);
    EXPECT_TRUE(kbd_installed());
    EXPECT_EQ(pc_keyboard_leds(), KBD_LED_NUM | KBD_LED_SCROLL | KBD_LED_CAPS);
    EXPECT_EQ(c64_keys_down(), "");
    EXPECT_FALSE(kbd_key_held(KEY_A));
    EXPECT_EQ(scr_last_overscan, -1);   // the next frame end rewrites the border
}

TEST_F(HotKeysPause, EndOfInputEndsThePause) {
    EXPECT_EQ(pause_with_input("no newline"), "");
    EXPECT_EQ(out, "Come back...\n");
    EXPECT_EQ(scr_graphics_on, 1);
    EXPECT_TRUE(kbd_installed());
    EXPECT_EQ(pause_with_input(""), "");
    EXPECT_TRUE(kbd_installed());
}

TEST_F(HotKeysPause, PauseActsOnItsReleaseOnly) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    press(KEY_PAUSE);   // would wait on the empty pipe if it acted
    hot_keys_poll_end();
    EXPECT_TRUE(kbd_installed());
    EXPECT_TRUE(bios_calls.empty());
    close(fds[1]);
}

}  // namespace
