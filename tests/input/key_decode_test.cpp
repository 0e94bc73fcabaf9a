/*
 * Checks how raw scancode bytes become one-byte key codes, with KEY_RELEASE marking a break. The
 * prefix, the held-key bitmap and the repeat flag carry over from call to call, so byte order
 * matters and each table row starts from a reset.
 */
#include <vector>

#include "input_fixture.h"

using KeyDecoder = InputTest;

TEST_F(KeyDecoder, SequencesGiveKeyCodes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> codes;   // the non-zero results in order
    };
    // Bytes that decode to 0 leave no entry. E1 20 1E therefore gives only 30: the 20 breaks off
    // the Pause sequence and is swallowed, then 1E decodes as a plain key.
    const Case cases[] = {
        {"plain make and break", {0x1E, 0x9E}, {30, 30 | KEY_RELEASE}},
        {"extended Home", {0xE0, 0x47, 0xE0, 0xC7}, {KEY_HOME, KEY_HOME | KEY_RELEASE}},
        {"right Ctrl", {0xE0, 0x1D, 0xE0, 0x9D}, {KEY_RIGHT_CTRL, KEY_RIGHT_CTRL | KEY_RELEASE}},
        {"Print Screen make", {0xE0, 0x2A, 0xE0, 0x37}, {KEY_PRINT_SCREEN}},
        {"Print Screen break", {0xE0, 0xB7, 0xE0, 0xAA}, {KEY_PRINT_SCREEN | KEY_RELEASE}},
        {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {KEY_PAUSE, KEY_PAUSE | KEY_RELEASE}},
        {"Break", {0xE0, 0x46, 0xE0, 0xC6}, {KEY_BREAK, KEY_BREAK | KEY_RELEASE}},
        {"E1 then not 1D", {0xE1, 0x20, 0x1E}, {30}},
        {"E1 1D then not 45", {0xE1, 0x1D, 0x46, 0x1E}, {30}},
        {"keyboard acknowledge", {0xFA}, {122 | KEY_RELEASE}},
        {"self-test passed", {0xAA}, {KEY_LEFT_SHIFT | KEY_RELEASE}},
        {"unprefixed byte with an extended number", {0x5B}, {91}},
    };
    for (const Case& c : cases) {
        kbd_test_reset();
        std::vector<uint8_t> codes;
        for (uint8_t byte : c.bytes)
            if (uint8_t code = kbd_decode(byte)) codes.push_back(code);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

TEST_F(KeyDecoder, HeldKeyRepeatsAreMarkedAndTheBitmapFollows) {
    EXPECT_EQ(kbd_decode(0x10), 16);
    EXPECT_EQ(kbd_repeat, 0);
    EXPECT_TRUE(kbd_key_held(16));
    // A second make while the key is held returns the same code, so a caller has to test
    // kbd_repeat to drop it.
    EXPECT_EQ(kbd_decode(0x10), 16);
    EXPECT_NE(kbd_repeat, 0);
    EXPECT_EQ(kbd_decode(0x90), 16 | KEY_RELEASE);
    EXPECT_EQ(kbd_repeat, 0);
    EXPECT_FALSE(kbd_key_held(16));
    // An unknown byte after E0 leaves the bitmap alone.
    kbd_decode(0xE0);
    // If this set the bit, the E0 2A that precedes Print Screen would look like a held left Shift.
    EXPECT_EQ(kbd_decode(0x2A), 0);
    EXPECT_FALSE(kbd_key_held(KEY_LEFT_SHIFT));
}

TEST_F(KeyDecoder, RepeatsNeverReachTheMatrixTwice) {
    feed({0x1E, 0x1E, 0x1E});   // A held with typematic repeats
    // Key 0x0A is column 1, row 2.
    EXPECT_EQ(c64_keys_down(), "0A");
    feed({0x9E});
    EXPECT_EQ(c64_keys_down(), "");
}
