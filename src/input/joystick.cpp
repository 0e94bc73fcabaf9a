// The numeric keypad as a joystick in the control port joy_keypad_port names, with three
// fire keys and the autofire pulse.
#include "input/kbd.h"

constexpr uint8_t JOY_UP = 0x01;
constexpr uint8_t JOY_DOWN = 0x02;
constexpr uint8_t JOY_LEFT = 0x04;
constexpr uint8_t JOY_RIGHT = 0x08;
constexpr uint8_t JOY_FIRE = 0x10;

enum : uint8_t {
    KEYPAD_7 = 71, KEYPAD_8 = 72, KEYPAD_9 = 73, KEYPAD_4 = 75, KEYPAD_5 = 76, KEYPAD_6 = 77,
    KEYPAD_1 = 79, KEYPAD_2 = 80, KEYPAD_3 = 81,
};

uint8_t joy_port1 = 0xFF;
uint8_t joy_port2 = 0xFF;
uint8_t* joy_keypad_port = &joy_port2;
int Autofire;

// A direction a key's release gives back, unless one of two other held keys still holds it.
struct JoyRelease {
    uint8_t bit;
    uint8_t kept_by[2];   // key codes, 0 = none
};

struct JoyKey {
    uint8_t code;
    uint8_t press_clears;
    JoyRelease release[2];
};

static const JoyKey JOY_KEYS[] = {
    {KEYPAD_8, JOY_UP, {{JOY_UP, {KEYPAD_7, KEYPAD_9}}, {0, {0, 0}}}},
    {KEYPAD_2, JOY_DOWN, {{JOY_DOWN, {KEYPAD_1, KEYPAD_3}}, {0, {0, 0}}}},
    {KEYPAD_4, JOY_LEFT, {{JOY_LEFT, {KEYPAD_7, KEYPAD_1}}, {0, {0, 0}}}},
    {KEYPAD_6, JOY_RIGHT, {{JOY_RIGHT, {KEYPAD_9, KEYPAD_3}}, {0, {0, 0}}}},
    {KEYPAD_7, JOY_UP | JOY_LEFT, {{JOY_UP, {KEYPAD_8, 0}}, {JOY_LEFT, {KEYPAD_4, 0}}}},
    {KEYPAD_9, JOY_UP | JOY_RIGHT, {{JOY_UP, {KEYPAD_8, 0}}, {JOY_RIGHT, {KEYPAD_6, 0}}}},
    {KEYPAD_1, JOY_DOWN | JOY_LEFT, {{JOY_LEFT, {KEYPAD_4, 0}}, {JOY_DOWN, {KEYPAD_2, 0}}}},
    {KEYPAD_3, JOY_DOWN | JOY_RIGHT, {{JOY_RIGHT, {KEYPAD_6, 0}}, {JOY_DOWN, {KEYPAD_2, 0}}}},
    {KEY_ESC, JOY_FIRE, {{JOY_FIRE, {0, 0}}, {0, {0, 0}}}},
    {KEYPAD_5, JOY_FIRE, {{JOY_FIRE, {0, 0}}, {0, {0, 0}}}},
    {KEY_RIGHT_CTRL, JOY_FIRE, {{JOY_FIRE, {0, 0}}, {0, {0, 0}}}},
};

static bool held_other(uint8_t code) { return code != 0 && kbd_key_held(code); }

void kbd_joystick_key(uint8_t code) {
    uint8_t key = code & KEY_CODE_BITS;
    for (const JoyKey& entry : JOY_KEYS) {
        if (entry.code != key) continue;
        if (!(code & KEY_RELEASE)) {
            *joy_keypad_port &= uint8_t(~entry.press_clears);
            return;
        }
        for (const JoyRelease& release : entry.release) {
            if (held_other(release.kept_by[0]) || held_other(release.kept_by[1])) continue;
            *joy_keypad_port |= release.bit;
        }
        return;
    }
}

void kbd_autofire_step() {
    // Fire pulses, pressed and released in alternate frames, while any fire key is held.
    if (!Autofire) return;
    if (kbd_key_held(KEY_ESC) || kbd_key_held(KEYPAD_5) || kbd_key_held(KEY_RIGHT_CTRL))
        *joy_keypad_port ^= JOY_FIRE;
}
