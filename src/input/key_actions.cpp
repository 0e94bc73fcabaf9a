// What each PC key does on the C64 side: a C64 key, a shifted C64 key, the keypad joystick,
// or nothing here (the emulator's hot keys).
#include <cstring>

#include "input/kbd.h"

// The C64 keys as column * 8 + row.
enum : uint8_t {
    C64_DEL = 0x00, C64_RETURN = 0x01, C64_RIGHT = 0x02, C64_F7 = 0x03,
    C64_F1 = 0x04, C64_F3 = 0x05, C64_F5 = 0x06, C64_DOWN = 0x07,
    C64_3 = 0x08, C64_W = 0x09, C64_A = 0x0A, C64_4 = 0x0B,
    C64_Z = 0x0C, C64_S = 0x0D, C64_E = 0x0E, C64_LSHIFT = C64_KEY_LEFT_SHIFT,
    C64_5 = 0x10, C64_R = 0x11, C64_D = 0x12, C64_6 = 0x13,
    C64_C = 0x14, C64_F = 0x15, C64_T = 0x16, C64_X = 0x17,
    C64_7 = 0x18, C64_Y = 0x19, C64_G = 0x1A, C64_8 = 0x1B,
    C64_B = 0x1C, C64_H = 0x1D, C64_U = 0x1E, C64_V = 0x1F,
    C64_9 = 0x20, C64_I = 0x21, C64_J = 0x22, C64_0 = 0x23,
    C64_M = 0x24, C64_K = 0x25, C64_O = 0x26, C64_N = 0x27,
    C64_PLUS = 0x28, C64_P = 0x29, C64_L = 0x2A, C64_MINUS = 0x2B,
    C64_PERIOD = 0x2C, C64_COLON = 0x2D, C64_AT = 0x2E, C64_COMMA = 0x2F,
    C64_POUND = 0x30, C64_ASTERISK = 0x31, C64_SEMICOLON = 0x32, C64_HOME = 0x33,
    C64_RSHIFT = 0x34, C64_EQUALS = 0x35, C64_UP_ARROW = 0x36, C64_SLASH = 0x37,
    C64_1 = 0x38, C64_LEFT_ARROW = 0x39, C64_CTRL = 0x3A, C64_2 = 0x3B,
    C64_SPACE = 0x3C, C64_COMMODORE = 0x3D, C64_Q = 0x3E, C64_STOP = 0x3F,
};

enum KeyKind : uint8_t {
    KIND_HOT,       // not a C64 key: the hot keys get it
    KIND_C64,       // the C64 key in the entry
    KIND_SHIFTED,   // LEFT SHIFT with the C64 key in the entry
    KIND_JOY,       // the keypad joystick
    KIND_NONE,      // no action at all
};

struct KeyAction {
    KeyKind kind;
    uint8_t c64_key;
};

static const KeyAction KEY_ACTIONS[KEY_ACTION_COUNT] = {
    {KIND_NONE, 0},                 // 0 no key
    {KIND_JOY, 0},                  // 1 Esc: fire
    {KIND_C64, C64_1},              // 2 1
    {KIND_C64, C64_2},              // 3 2
    {KIND_C64, C64_3},              // 4 3
    {KIND_C64, C64_4},              // 5 4
    {KIND_C64, C64_5},              // 6 5
    {KIND_C64, C64_6},              // 7 6
    {KIND_C64, C64_7},              // 8 7
    {KIND_C64, C64_8},              // 9 8
    {KIND_C64, C64_9},              // 10 9
    {KIND_C64, C64_0},              // 11 0
    {KIND_C64, C64_PLUS},           // 12 -
    {KIND_C64, C64_MINUS},          // 13 =
    {KIND_C64, C64_DEL},            // 14 Backspace
    {KIND_C64, C64_CTRL},           // 15 Tab
    {KIND_C64, C64_Q},              // 16 Q
    {KIND_C64, C64_W},              // 17 W
    {KIND_C64, C64_E},              // 18 E
    {KIND_C64, C64_R},              // 19 R
    {KIND_C64, C64_T},              // 20 T
    {KIND_C64, C64_Y},              // 21 Y
    {KIND_C64, C64_U},              // 22 U
    {KIND_C64, C64_I},              // 23 I
    {KIND_C64, C64_O},              // 24 O
    {KIND_C64, C64_P},              // 25 P
    {KIND_C64, C64_AT},             // 26 [
    {KIND_C64, C64_ASTERISK},       // 27 ]
    {KIND_C64, C64_RETURN},         // 28 Enter
    {KIND_C64, C64_CTRL},           // 29 left Ctrl
    {KIND_C64, C64_A},              // 30 A
    {KIND_C64, C64_S},              // 31 S
    {KIND_C64, C64_D},              // 32 D
    {KIND_C64, C64_F},              // 33 F
    {KIND_C64, C64_G},              // 34 G
    {KIND_C64, C64_H},              // 35 H
    {KIND_C64, C64_J},              // 36 J
    {KIND_C64, C64_K},              // 37 K
    {KIND_C64, C64_L},              // 38 L
    {KIND_C64, C64_COLON},          // 39 ;
    {KIND_C64, C64_SEMICOLON},      // 40 '
    {KIND_C64, C64_LEFT_ARROW},     // 41 `
    {KIND_C64, C64_LSHIFT},         // 42 left Shift
    {KIND_C64, C64_EQUALS},         // 43 backslash
    {KIND_C64, C64_Z},              // 44 Z
    {KIND_C64, C64_X},              // 45 X
    {KIND_C64, C64_C},              // 46 C
    {KIND_C64, C64_V},              // 47 V
    {KIND_C64, C64_B},              // 48 B
    {KIND_C64, C64_N},              // 49 N
    {KIND_C64, C64_M},              // 50 M
    {KIND_C64, C64_COMMA},          // 51 ,
    {KIND_C64, C64_PERIOD},         // 52 .
    {KIND_C64, C64_SLASH},          // 53 /
    {KIND_C64, C64_RSHIFT},         // 54 right Shift
    {KIND_C64, C64_ASTERISK},       // 55 keypad *
    {KIND_C64, C64_COMMODORE},      // 56 left Alt
    {KIND_C64, C64_SPACE},          // 57 Space
    {KIND_C64, C64_STOP},           // 58 Caps Lock
    {KIND_C64, C64_F1},             // 59 F1
    {KIND_SHIFTED, C64_F1},         // 60 F2
    {KIND_C64, C64_F3},             // 61 F3
    {KIND_SHIFTED, C64_F3},         // 62 F4
    {KIND_C64, C64_F5},             // 63 F5
    {KIND_SHIFTED, C64_F5},         // 64 F6
    {KIND_C64, C64_F7},             // 65 F7
    {KIND_SHIFTED, C64_F7},         // 66 F8
    {KIND_HOT, 0},                  // 67 F9
    {KIND_HOT, 0},                  // 68 F10
    {KIND_HOT, 0},                  // 69 Num Lock
    {KIND_HOT, 0},                  // 70 Scroll Lock
    {KIND_JOY, 0},                  // 71 keypad 7: up and left
    {KIND_JOY, 0},                  // 72 keypad 8: up
    {KIND_JOY, 0},                  // 73 keypad 9: up and right
    {KIND_HOT, 0},                  // 74 keypad -
    {KIND_JOY, 0},                  // 75 keypad 4: left
    {KIND_JOY, 0},                  // 76 keypad 5: fire
    {KIND_JOY, 0},                  // 77 keypad 6: right
    {KIND_HOT, 0},                  // 78 keypad +
    {KIND_JOY, 0},                  // 79 keypad 1: down and left
    {KIND_JOY, 0},                  // 80 keypad 2: down
    {KIND_JOY, 0},                  // 81 keypad 3: down and right
    {KIND_NONE, 0},                 // 82 keypad 0
    {KIND_HOT, 0},                  // 83 keypad .
    {KIND_HOT, 0},                  // 84 SysRq
    {KIND_NONE, 0},                 // 85
    {KIND_C64, C64_UP_ARROW},       // 86 the 102nd key
    {KIND_HOT, 0},                  // 87 F11
    {KIND_HOT, 0},                  // 88 F12
    {KIND_C64, C64_HOME},           // 89 Home
    {KIND_SHIFTED, C64_DOWN},       // 90 Up
    {KIND_C64, C64_POUND},          // 91 Page Up
    {KIND_SHIFTED, C64_RIGHT},      // 92 Left
    {KIND_NONE, 0},                 // 93
    {KIND_C64, C64_RIGHT},          // 94 Right
    {KIND_HOT, 0},                  // 95 End
    {KIND_C64, C64_DOWN},           // 96 Down
    {KIND_C64, C64_UP_ARROW},       // 97 Page Down
    {KIND_SHIFTED, C64_DEL},        // 98 Insert
    {KIND_C64, C64_DEL},            // 99 Delete (the hot keys also see it)
    {KIND_C64, C64_RETURN},         // 100 keypad Enter
    {KIND_JOY, 0},                  // 101 right Ctrl: fire
    {KIND_HOT, 0},                  // 102 Pause
    {KIND_HOT, 0},                  // 103 Print Screen
    {KIND_C64, C64_SLASH},          // 104 keypad /
    {KIND_C64, C64_COMMODORE},      // 105 right Alt
    {KIND_HOT, 0},                  // 106 Break
};

// Released keys leave no trace in other entries of their row: the matrix is made again from
// every held PC key, so a key that two PC keys share, or the LEFT SHIFT that a shifted PC key
// holds, stays down while any of its holders is held.
void kbd_matrix_rebuild() {
    memset(kbd_matrix, 0xFF, sizeof kbd_matrix);
    for (uint8_t code = 1; code < KEY_ACTION_COUNT; code++) {
        const KeyAction& action = KEY_ACTIONS[code];
        if (!kbd_key_held(code)) continue;
        if (action.kind == KIND_SHIFTED) kbd_matrix_press_key(C64_LSHIFT);
        if (action.kind == KIND_SHIFTED || action.kind == KIND_C64) kbd_matrix_press_key(action.c64_key);
    }
}

// Keys let go while the BIOS had the keyboard sent their releases there: every held key is
// forgotten, so none stays down on the C64 or on the keypad joystick.
void kbd_forget_held_keys() {
    memset(kbd_keys_down, 0, sizeof kbd_keys_down);
    kbd_matrix_rebuild();
    *joy_keypad_port = JOY_IDLE;
}

void kbd_key_action(uint8_t code) {
    uint8_t key = code & KEY_CODE_BITS;
    if (key == 0 || key >= KEY_ACTION_COUNT) return;
    switch (KEY_ACTIONS[key].kind) {
    case KIND_C64:
    case KIND_SHIFTED:
        kbd_matrix_rebuild();
        if (key == KEY_DELETE) hot_key_action(code);
        break;
    case KIND_JOY: kbd_joystick_key(code); break;
    case KIND_HOT: hot_key_action(code); break;
    case KIND_NONE: break;
    }
}
