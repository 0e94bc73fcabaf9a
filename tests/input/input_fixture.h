// The keyboard's C64 side on its own: every key up, both joysticks idle, the keypad on port 2,
// and scancodes fed to the decoder as the ring poll would.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "input/kbd.h"

inline void kbd_test_reset() {
    kbd_power_on();
    joy_keypad_port = &joy_port2;
    Autofire = 0;
    free(kbd_typed_keys);
    kbd_typed_keys = nullptr;
    kbd_keyboard_read = 1;
}

// What kbd_poll does with each ring byte.
inline void feed(std::initializer_list<uint8_t> scancodes) {
    for (uint8_t scancode : scancodes) {
        uint8_t code = kbd_decode(scancode);
        if (code != 0 && !kbd_repeat) kbd_key_action(code);
    }
}

// A C64 key (column * 8 + row) reads as down in its own single-column entry.
inline bool c64_key_down(uint8_t key) {
    return !(kbd_matrix[0xFF ^ (1 << (key >> 3))] & (1 << (key & 7)));
}

// The C64 keys down, as "0F 0A" (column * 8 + row in hex), from the single-column entries.
inline std::string c64_keys_down() {
    std::string keys;
    char text[4];
    for (uint8_t key = 0; key < 64; key++) {
        if (!c64_key_down(key)) continue;
        snprintf(text, sizeof text, keys.empty() ? "%02X" : " %02X", key);
        keys += text;
    }
    return keys;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { kbd_test_reset(); }
    void TearDown() override { kbd_test_reset(); }
};
