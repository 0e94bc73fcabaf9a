#include "input_fixture.h"

using KeyboardMatrix = InputTest;

TEST_F(KeyboardMatrix, LeftShiftAndAHeld) {
    feed({0x2A, 0x1E});
    for (int index = 0; index < 256; index++) {
        if (index & 0x02) continue;
        EXPECT_EQ(kbd_matrix[index] & 0x84, 0) << index;
    }
    EXPECT_EQ(kbd_matrix[0xFD], 0x7B);
    EXPECT_EQ(kbd_matrix[0xFE], 0xFF);
}

TEST_F(KeyboardMatrix, ReleasingOneKeyLeavesAnotherInTheSameRowDown) {
    feed({0x1E, 0x20});   // A (column 1) and D (column 2), both row 2
    EXPECT_EQ(kbd_matrix[0x00], 0xFB);
    feed({0x9E});
    EXPECT_EQ(kbd_matrix[0x00], 0xFB);
    EXPECT_EQ(kbd_matrix[0xFD], 0xFF);
    EXPECT_EQ(kbd_matrix[0xFB], 0xFB);
    EXPECT_EQ(c64_keys_down(), "12");
}

TEST_F(KeyboardMatrix, KeyThatTwoPcKeysShareStaysDownWhileEitherIsHeld) {
    feed({0x0E, 0xE0, 0x53});   // Backspace and Delete: INST/DEL
    feed({0x8E});
    EXPECT_EQ(c64_keys_down(), "00");
    feed({0xE0, 0xD3});
    EXPECT_EQ(c64_keys_down(), "");
}

TEST_F(KeyboardMatrix, PcKeysStandForTheirC64Keys) {
    struct Case { std::initializer_list<uint8_t> make, brk; const char* down; };
    const Case cases[] = {
        {{0x02}, {0x82}, "38"},               // 1
        {{0x0C}, {0x8C}, "28"},               // - gives +
        {{0x0D}, {0x8D}, "2B"},               // = gives -
        {{0x0F}, {0x8F}, "3A"},               // Tab gives CTRL
        {{0x1A}, {0x9A}, "2E"},               // [ gives @
        {{0x1B}, {0x9B}, "31"},               // ] gives *
        {{0x27}, {0xA7}, "2D"},               // ; gives :
        {{0x28}, {0xA8}, "32"},               // ' gives ;
        {{0x29}, {0xA9}, "39"},               // ` gives LEFT ARROW
        {{0x2B}, {0xAB}, "35"},               // backslash gives =
        {{0x38}, {0xB8}, "3D"},               // left Alt gives C=
        {{0x3A}, {0xBA}, "3F"},               // Caps Lock gives RUN/STOP
        {{0x56}, {0xD6}, "36"},               // the 102nd key gives UP ARROW
        {{0xE0, 0x47}, {0xE0, 0xC7}, "33"},   // Home
        {{0xE0, 0x49}, {0xE0, 0xC9}, "30"},   // Page Up gives POUND
        {{0xE0, 0x51}, {0xE0, 0xD1}, "36"},   // Page Down gives UP ARROW
        {{0xE0, 0x1C}, {0xE0, 0x9C}, "01"},   // keypad Enter gives RETURN
        {{0xE0, 0x35}, {0xE0, 0xB5}, "37"},   // keypad / gives /
        {{0xE0, 0x38}, {0xE0, 0xB8}, "3D"},   // right Alt gives C=
        {{0x3C}, {0xBC}, "04 0F"},            // F2 gives SHIFT+F1
        {{0xE0, 0x48}, {0xE0, 0xC8}, "07 0F"},   // Up gives SHIFT+CRSR DOWN
        {{0xE0, 0x4B}, {0xE0, 0xCB}, "02 0F"},   // Left gives SHIFT+CRSR RIGHT
        {{0xE0, 0x52}, {0xE0, 0xD2}, "00 0F"},   // Insert gives SHIFT+INST/DEL
        {{0x52}, {0xD2}, ""},                 // keypad 0: nothing
    };
    for (const Case& c : cases) {
        feed(c.make);
        EXPECT_EQ(c64_keys_down(), c.down) << "make " << int(*(c.make.end() - 1));
        feed(c.brk);
        EXPECT_EQ(c64_keys_down(), "") << "break " << int(*(c.brk.end() - 1));
    }
}

TEST_F(KeyboardMatrix, ShiftedPcKeyKeepsLeftShiftWhileThePcShiftIsHeld) {
    feed({0x2A, 0x3C, 0xBC});   // left Shift, F2 down and up
    EXPECT_EQ(c64_keys_down(), "0F");
    feed({0xAA});
    // Right Shift does not keep LEFT SHIFT; it stays down itself.
    feed({0x36, 0x3C, 0xBC});
    EXPECT_EQ(c64_keys_down(), "34");
    feed({0xB6});
    // Another shifted key held keeps LEFT SHIFT.
    feed({0x3C, 0xE0, 0x48, 0xBC});
    EXPECT_EQ(c64_keys_down(), "07 0F");
}

TEST_F(KeyboardMatrix, PressAndReleaseTouchEveryEntrySelectingTheColumn) {
    kbd_matrix_press(1 << 3, 1 << 5);
    int pressed = 0;
    for (int index = 0; index < 256; index++) {
        bool selects = !(index & 0x08);
        EXPECT_EQ(kbd_matrix[index], selects ? 0xDF : 0xFF) << index;
        pressed += selects;
    }
    EXPECT_EQ(pressed, 128);
    kbd_matrix_release(1 << 3, 1 << 5);
    for (int index = 0; index < 256; index++) EXPECT_EQ(kbd_matrix[index], 0xFF) << index;
}
