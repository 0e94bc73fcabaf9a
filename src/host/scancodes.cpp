// PC keys by physical position (SDL scancodes) turned into the keyboard's set-1 scancodes.
#include <cstring>

#include "host/host.h"
#include "pc/pc_host.h"

enum KeyForm : uint8_t {
    KEY_PLAIN,         // make code, break = make | 0x80
    KEY_EXTENDED,      // E0 before the make and before the break code
    KEY_PRINT_SCREEN,  // E0 2A E0 37, break E0 B7 E0 AA; with Alt held SysRq, 54 and D4
    KEY_PAUSE,         // E1 1D 45 E1 9D C5 on press only; with Ctrl held E0 46 E0 C6
};

struct KeyRow {
    SDL_Scancode key;
    uint8_t make;
    KeyForm form;
};

constexpr uint8_t SET1_EXTENDED = 0xE0;
constexpr uint8_t SET1_BREAK = 0x80;

// Every unprefixed make code here is below 0x59 or above 0x6A, so no byte of a plain key can be
// taken for an extended key by a decoder that reads unprefixed bytes by their low seven bits
// (that rules out keypad "=" at 0x59 and F13-F24).
static const KeyRow KEY_ROWS[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, KEY_PLAIN},
    {SDL_SCANCODE_1, 0x02, KEY_PLAIN},
    {SDL_SCANCODE_2, 0x03, KEY_PLAIN},
    {SDL_SCANCODE_3, 0x04, KEY_PLAIN},
    {SDL_SCANCODE_4, 0x05, KEY_PLAIN},
    {SDL_SCANCODE_5, 0x06, KEY_PLAIN},
    {SDL_SCANCODE_6, 0x07, KEY_PLAIN},
    {SDL_SCANCODE_7, 0x08, KEY_PLAIN},
    {SDL_SCANCODE_8, 0x09, KEY_PLAIN},
    {SDL_SCANCODE_9, 0x0A, KEY_PLAIN},
    {SDL_SCANCODE_0, 0x0B, KEY_PLAIN},
    {SDL_SCANCODE_MINUS, 0x0C, KEY_PLAIN},
    {SDL_SCANCODE_EQUALS, 0x0D, KEY_PLAIN},
    {SDL_SCANCODE_BACKSPACE, 0x0E, KEY_PLAIN},
    {SDL_SCANCODE_TAB, 0x0F, KEY_PLAIN},
    {SDL_SCANCODE_Q, 0x10, KEY_PLAIN},
    {SDL_SCANCODE_W, 0x11, KEY_PLAIN},
    {SDL_SCANCODE_E, 0x12, KEY_PLAIN},
    {SDL_SCANCODE_R, 0x13, KEY_PLAIN},
    {SDL_SCANCODE_T, 0x14, KEY_PLAIN},
    {SDL_SCANCODE_Y, 0x15, KEY_PLAIN},
    {SDL_SCANCODE_U, 0x16, KEY_PLAIN},
    {SDL_SCANCODE_I, 0x17, KEY_PLAIN},
    {SDL_SCANCODE_O, 0x18, KEY_PLAIN},
    {SDL_SCANCODE_P, 0x19, KEY_PLAIN},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, KEY_PLAIN},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, KEY_PLAIN},
    {SDL_SCANCODE_RETURN, 0x1C, KEY_PLAIN},
    {SDL_SCANCODE_LCTRL, 0x1D, KEY_PLAIN},
    {SDL_SCANCODE_A, 0x1E, KEY_PLAIN},
    {SDL_SCANCODE_S, 0x1F, KEY_PLAIN},
    {SDL_SCANCODE_D, 0x20, KEY_PLAIN},
    {SDL_SCANCODE_F, 0x21, KEY_PLAIN},
    {SDL_SCANCODE_G, 0x22, KEY_PLAIN},
    {SDL_SCANCODE_H, 0x23, KEY_PLAIN},
    {SDL_SCANCODE_J, 0x24, KEY_PLAIN},
    {SDL_SCANCODE_K, 0x25, KEY_PLAIN},
    {SDL_SCANCODE_L, 0x26, KEY_PLAIN},
    {SDL_SCANCODE_SEMICOLON, 0x27, KEY_PLAIN},
    {SDL_SCANCODE_APOSTROPHE, 0x28, KEY_PLAIN},
    {SDL_SCANCODE_GRAVE, 0x29, KEY_PLAIN},
    {SDL_SCANCODE_LSHIFT, 0x2A, KEY_PLAIN},
    {SDL_SCANCODE_BACKSLASH, 0x2B, KEY_PLAIN},
    {SDL_SCANCODE_NONUSHASH, 0x2B, KEY_PLAIN},     // the same position on ISO keyboards
    {SDL_SCANCODE_Z, 0x2C, KEY_PLAIN},
    {SDL_SCANCODE_X, 0x2D, KEY_PLAIN},
    {SDL_SCANCODE_C, 0x2E, KEY_PLAIN},
    {SDL_SCANCODE_V, 0x2F, KEY_PLAIN},
    {SDL_SCANCODE_B, 0x30, KEY_PLAIN},
    {SDL_SCANCODE_N, 0x31, KEY_PLAIN},
    {SDL_SCANCODE_M, 0x32, KEY_PLAIN},
    {SDL_SCANCODE_COMMA, 0x33, KEY_PLAIN},
    {SDL_SCANCODE_PERIOD, 0x34, KEY_PLAIN},
    {SDL_SCANCODE_SLASH, 0x35, KEY_PLAIN},
    {SDL_SCANCODE_RSHIFT, 0x36, KEY_PLAIN},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, KEY_PLAIN},
    {SDL_SCANCODE_LALT, 0x38, KEY_PLAIN},
    {SDL_SCANCODE_SPACE, 0x39, KEY_PLAIN},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, KEY_PLAIN},
    {SDL_SCANCODE_F1, 0x3B, KEY_PLAIN},
    {SDL_SCANCODE_F2, 0x3C, KEY_PLAIN},
    {SDL_SCANCODE_F3, 0x3D, KEY_PLAIN},
    {SDL_SCANCODE_F4, 0x3E, KEY_PLAIN},
    {SDL_SCANCODE_F5, 0x3F, KEY_PLAIN},
    {SDL_SCANCODE_F6, 0x40, KEY_PLAIN},
    {SDL_SCANCODE_F7, 0x41, KEY_PLAIN},
    {SDL_SCANCODE_F8, 0x42, KEY_PLAIN},
    {SDL_SCANCODE_F9, 0x43, KEY_PLAIN},
    {SDL_SCANCODE_F10, 0x44, KEY_PLAIN},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, KEY_PLAIN},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, KEY_PLAIN},
    {SDL_SCANCODE_KP_7, 0x47, KEY_PLAIN},
    {SDL_SCANCODE_KP_8, 0x48, KEY_PLAIN},
    {SDL_SCANCODE_KP_9, 0x49, KEY_PLAIN},
    {SDL_SCANCODE_KP_MINUS, 0x4A, KEY_PLAIN},
    {SDL_SCANCODE_KP_4, 0x4B, KEY_PLAIN},
    {SDL_SCANCODE_KP_5, 0x4C, KEY_PLAIN},
    {SDL_SCANCODE_KP_6, 0x4D, KEY_PLAIN},
    {SDL_SCANCODE_KP_PLUS, 0x4E, KEY_PLAIN},
    {SDL_SCANCODE_KP_1, 0x4F, KEY_PLAIN},
    {SDL_SCANCODE_KP_2, 0x50, KEY_PLAIN},
    {SDL_SCANCODE_KP_3, 0x51, KEY_PLAIN},
    {SDL_SCANCODE_KP_0, 0x52, KEY_PLAIN},
    {SDL_SCANCODE_KP_PERIOD, 0x53, KEY_PLAIN},
    {SDL_SCANCODE_SYSREQ, 0x54, KEY_PLAIN},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, KEY_PLAIN}, // the extra key beside left Shift
    {SDL_SCANCODE_F11, 0x57, KEY_PLAIN},
    {SDL_SCANCODE_F12, 0x58, KEY_PLAIN},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, KEY_PLAIN}, // Katakana/Hiragana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, KEY_PLAIN}, // Ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, KEY_PLAIN}, // Henkan
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, KEY_PLAIN}, // Muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, KEY_PLAIN}, // Yen
    {SDL_SCANCODE_KP_ENTER, 0x1C, KEY_EXTENDED},
    {SDL_SCANCODE_RCTRL, 0x1D, KEY_EXTENDED},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, KEY_EXTENDED},
    {SDL_SCANCODE_RALT, 0x38, KEY_EXTENDED},
    {SDL_SCANCODE_HOME, 0x47, KEY_EXTENDED},
    {SDL_SCANCODE_UP, 0x48, KEY_EXTENDED},
    {SDL_SCANCODE_PAGEUP, 0x49, KEY_EXTENDED},
    {SDL_SCANCODE_LEFT, 0x4B, KEY_EXTENDED},
    {SDL_SCANCODE_RIGHT, 0x4D, KEY_EXTENDED},
    {SDL_SCANCODE_END, 0x4F, KEY_EXTENDED},
    {SDL_SCANCODE_DOWN, 0x50, KEY_EXTENDED},
    {SDL_SCANCODE_PAGEDOWN, 0x51, KEY_EXTENDED},
    {SDL_SCANCODE_INSERT, 0x52, KEY_EXTENDED},
    {SDL_SCANCODE_DELETE, 0x53, KEY_EXTENDED},
    {SDL_SCANCODE_LGUI, 0x5B, KEY_EXTENDED},
    {SDL_SCANCODE_RGUI, 0x5C, KEY_EXTENDED},
    {SDL_SCANCODE_APPLICATION, 0x5D, KEY_EXTENDED},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, KEY_PRINT_SCREEN},
    {SDL_SCANCODE_PAUSE, 0x45, KEY_PAUSE},
};

static const KeyRow* find_row(SDL_Scancode key) {
    for (const KeyRow& row : KEY_ROWS)
        if (row.key == key) return &row;
    return nullptr;
}

bool host_key_known(SDL_Scancode key) { return find_row(key) != nullptr; }

int host_key_bytes(SDL_Scancode key, bool press, unsigned held, uint8_t* out) {
    static const uint8_t PRINT_SCREEN_MAKE[] = {0xE0, 0x2A, 0xE0, 0x37};
    static const uint8_t PRINT_SCREEN_BREAK[] = {0xE0, 0xB7, 0xE0, 0xAA};
    static const uint8_t PAUSE_MAKE[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    static const uint8_t BREAK_MAKE[] = {0xE0, 0x46, 0xE0, 0xC6};   // Ctrl+Pause
    static constexpr uint8_t SYSRQ_MAKE = 0x54;                      // Alt+Print Screen
    const KeyRow* row = find_row(key);
    if (!row) return 0;
    uint8_t code = press ? row->make : uint8_t(row->make | SET1_BREAK);
    switch (row->form) {
    case KEY_PLAIN:
        out[0] = code;
        return 1;
    case KEY_EXTENDED:
        out[0] = SET1_EXTENDED;
        out[1] = code;
        return 2;
    case KEY_PRINT_SCREEN:
        if (held & HOST_HELD_ALT) {
            out[0] = press ? SYSRQ_MAKE : uint8_t(SYSRQ_MAKE | SET1_BREAK);
            return 1;
        }
        memcpy(out, press ? PRINT_SCREEN_MAKE : PRINT_SCREEN_BREAK, 4);
        return 4;
    case KEY_PAUSE:
        // The key sends its whole make and break at once when pressed, nothing when released.
        if (!press) return 0;
        if (held & HOST_HELD_CTRL) {
            memcpy(out, BREAK_MAKE, sizeof BREAK_MAKE);
            return int(sizeof BREAK_MAKE);
        }
        memcpy(out, PAUSE_MAKE, sizeof PAUSE_MAKE);
        return int(sizeof PAUSE_MAKE);
    }
    return 0;
}

// The keys the host holds down, by SDL scancode.
static bool keys_held[SDL_NUM_SCANCODES];

bool host_key_held(SDL_Scancode key) { return key > 0 && key < SDL_NUM_SCANCODES && keys_held[key]; }

// The modifiers held when Print Screen went down: its release is sent in the same form.
static unsigned print_screen_press_held;

static void send(SDL_Scancode key, bool press) {
    uint8_t bytes[HOST_KEY_BYTES_MAX];
    unsigned held = 0;
    if (keys_held[SDL_SCANCODE_LCTRL] || keys_held[SDL_SCANCODE_RCTRL]) held |= HOST_HELD_CTRL;
    if (keys_held[SDL_SCANCODE_LALT] || keys_held[SDL_SCANCODE_RALT]) held |= HOST_HELD_ALT;
    if (key == SDL_SCANCODE_PRINTSCREEN) {
        if (press) print_screen_press_held = held;
        else held = print_screen_press_held;
    }
    int count = host_key_bytes(key, press, held, bytes);
    for (int i = 0; i < count; i++) pc_kbc_receive(bytes[i]);
}

void host_key_press(SDL_Scancode key) {
    if (!host_key_known(key)) return;
    // Pause does not repeat on a PC keyboard.
    if (keys_held[key] && key == SDL_SCANCODE_PAUSE) return;
    // Nor does a key repeat while the keyboard still has bytes to send: the auto-repeats that
    // pile up while the program is held up (a loaded machine, a stop) would come as one burst,
    // more than the emulator's ring takes in a frame, and the release behind them would be lost.
    if (keys_held[key] && pc_kbc_sending()) return;
    keys_held[key] = true;
    send(key, true);
}

void host_key_release(SDL_Scancode key) {
    if (!host_key_held(key)) return;
    keys_held[key] = false;
    send(key, false);
}

void host_keys_release_all() {
    for (int key = 0; key < SDL_NUM_SCANCODES; key++)
        if (keys_held[key]) host_key_release(SDL_Scancode(key));
}
