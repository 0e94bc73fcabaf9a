// The emulator's own keys: the PC keys that have no C64 key drive reset, RESTORE, exit, pause,
// the monitor, sound mute, the keypad joystick's port, autofire, the frame-skip settings and the
// disk-image chooser. Most act on the key's release; the driver drops typematic repeats, so one
// press and release is one action.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "core/cpu.h"
#include "display/scr.h"
#include "input/kbd.h"
#include "monitor/mon.h"
#include "pc/pc.h"
#include "sid/sid.h"
#include "vic/vic.h"

enum : uint8_t {
    KEY_F9 = 67,
    KEY_F10 = 68,
    KEY_NUM_LOCK = 69,
    KEY_SCROLL_LOCK = 70,
    KEY_KEYPAD_MINUS = 74,
    KEY_KEYPAD_PLUS = 78,
    KEY_KEYPAD_PERIOD = 83,
    KEY_SYSRQ = 84,
    KEY_F11 = 87,
};

constexpr uint8_t JOY_FIRE = 0x10;
constexpr uint8_t KEYPAD_5 = 76;
constexpr int EXIT_STATUS_NORMAL = 0;

static void show(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void show(const char* format, ...) {
    char text[SCR_STATUS_LENGTH + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    scr_show_status(text, HOT_STATUS_FRAMES);
}

static bool left_shift() { return kbd_key_held(KEY_LEFT_SHIFT); }
static bool left_ctrl_and_left_alt() { return kbd_key_held(KEY_LEFT_CTRL) && kbd_key_held(KEY_LEFT_ALT); }
static bool either_alt() { return kbd_key_held(KEY_LEFT_ALT) || kbd_key_held(KEY_RIGHT_ALT); }
static bool either_ctrl() { return kbd_key_held(KEY_LEFT_CTRL) || kbd_key_held(KEY_RIGHT_CTRL); }

// One step up or down, held at the ends of int rather than overflowing.
static int step_setting(int value, int step) {
    if (step > 0) return value == INT_MAX ? value : value + 1;
    return value == INT_MIN ? value : value - 1;
}

static void fetch_step() {
    VicFetch = step_setting(VicFetch, left_shift() ? 1 : -1);
    show("%d fetch", VicFetch);
}

static void fetch_add_step() {
    VicFetchAdd = step_setting(VicFetchAdd, left_shift() ? 1 : -1);
    show("%d add", VicFetchAdd);
}

// Num Lock's press releases both joysticks at once; its release moves the keypad to the other port.
static void joysticks_idle() {
    joy_port1 = JOY_IDLE;
    joy_port2 = JOY_IDLE;
    kbd_set_leds();
}

static void joystick_swap() {
    bool to_port1 = joy_keypad_port == &joy_port2;
    joy_keypad_port = to_port1 ? &joy_port1 : &joy_port2;
    show("%s", to_port1 ? "Joystick 1" : "Joystick 2");
    joysticks_idle();
}

// The sequences run 1, 2, 3, 4, 1; a larger value from the command line keeps its low two bits.
static void frame_rate_step() {
    if (left_shift()) {
        Updates = (Updates & 3) + 1;
        kbd_set_leds();
        show("1/%d emulate", Updates);
    } else {
        Refreshes = (Refreshes & 3) + 1;
        kbd_set_leds();
        show("1/%d updates", Refreshes);
    }
}

static void image_previous() { hot_image_key(1, HOT_IMAGE_PREVIOUS); }
static void image_next() { hot_image_key(1, HOT_IMAGE_NEXT); }

static void exit_with_ctrl_alt() {
    if (left_ctrl_and_left_alt()) app_exit(EXIT_STATUS_NORMAL);
}

static void exit_now() { app_exit(EXIT_STATUS_NORMAL); }

static void sound_mute() {
    sid_backend_toggle_mute();
    show("%s", SidOff ? "sound off" : "sound on");
}

// The monitor opens after the next emulated instruction.
static void monitor_or_snapshot() {
    if (either_ctrl()) hot_save_snapshot("snapshot.c64");
    else mon_request_entry();
}

static void restore() { cpu_nmi(); }
static void reset() { cpu_reset(); }

// The emulated machine stands still while the console waits for a line. End of input counts as
// the line's end, so a closed standard input never keeps a program without a window paused; in a
// window, Return typed there ends the pause.
static void pause_for_console() {
    sid_backend_pause();
    kbd_remove();
    scr_text_mode();
    printf("Come back...\n");
    fflush(stdout);
    for (int c; (c = pc_console_wait_key()) != '\n' && c >= 0;) {}
    scr_reenter_graphics();
    kbd_install();
    sid_backend_resume();
    kbd_forget_held_keys();
}

// A pause waits for the keys that came with it: it is taken once the bytes the keyboard has
// sent are all handled and no exit key is down, so an exit key pressed at the same moment ends
// the program whether it came before the pause or after it (its release would otherwise reach
// the console, and the bytes behind the pause would be dropped with the keyboard handler).
static bool pause_asked;

static void pause_ask() { pause_asked = true; }

static bool exit_key_down() {
    return kbd_key_held(KEY_SYSRQ) || (kbd_key_held(KEY_PRINT_SCREEN) && either_alt()) ||
           ((kbd_key_held(KEY_DELETE) || kbd_key_held(KEY_KEYPAD_PERIOD)) && left_ctrl_and_left_alt());
}

void hot_keys_poll_end() {
    if (!pause_asked || exit_key_down()) return;
    pause_asked = false;
    pause_for_console();
}

// Autofire pulses fire while a fire key is held; switching it off then leaves fire released
// (the pulse may have stopped in its pressed half).
static void autofire_toggle() {
    Autofire = !Autofire;
    if (!Autofire && (kbd_key_held(KEY_ESC) || kbd_key_held(KEYPAD_5) || kbd_key_held(KEY_RIGHT_CTRL)))
        *joy_keypad_port |= JOY_FIRE;
    show("%s", Autofire ? "Autofire on" : "Autofire off");
    kbd_set_leds();
}

static void print_screen() {
    if (either_alt()) app_exit(EXIT_STATUS_NORMAL);
    autofire_toggle();
}

using HotKeyHandler = void (*)();

struct HotKey {
    uint8_t code;
    HotKeyHandler press;     // none = nothing on the press
    HotKeyHandler release;
};

static const HotKey HOT_KEYS[] = {
    {KEY_F9, nullptr, fetch_step},
    {KEY_F10, nullptr, fetch_add_step},
    {KEY_NUM_LOCK, joysticks_idle, joystick_swap},
    {KEY_SCROLL_LOCK, nullptr, frame_rate_step},
    {KEY_KEYPAD_MINUS, image_previous, nullptr},
    {KEY_KEYPAD_PLUS, image_next, nullptr},
    {KEY_KEYPAD_PERIOD, nullptr, exit_with_ctrl_alt},
    {KEY_SYSRQ, nullptr, exit_now},
    {KEY_F11, nullptr, sound_mute},
    {KEY_F12, nullptr, monitor_or_snapshot},
    {KEY_END, nullptr, restore},
    {KEY_DELETE, nullptr, exit_with_ctrl_alt},   // besides its C64 key INST/DEL
    {KEY_PAUSE, nullptr, pause_ask},             // the keyboard sends the release with the press
    {KEY_PRINT_SCREEN, nullptr, print_screen},
    {KEY_BREAK, nullptr, reset},
};

void hot_key_action(uint8_t code) {
    uint8_t key = code & KEY_CODE_BITS;
    for (const HotKey& entry : HOT_KEYS) {
        if (entry.code != key) continue;
        HotKeyHandler handler = (code & KEY_RELEASE) ? entry.release : entry.press;
        if (handler) handler();
        return;
    }
}

int hot_save_snapshot(const char*) { return 0; }
