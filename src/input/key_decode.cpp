// Set-1 scancodes to key codes: E0 and E1 prefixes, the held-key bitmap and typematic repeats.
#include "input/kbd.h"

constexpr uint8_t PREFIX_E0 = 0x60;   // E0 with its top bit masked
constexpr uint8_t PREFIX_E1 = 0x61;   // E1 with its top bit masked
constexpr uint8_t PREFIX_E1_1D = 0x1D;
constexpr uint8_t PAUSE_SECOND_BYTE = 0x1D;
constexpr uint8_t PAUSE_THIRD_BYTE = 0x45;
constexpr uint8_t REPEAT_FLAG = 0x80;

uint8_t kbd_keys_down[16];
uint8_t kbd_repeat;
uint8_t kbd_prefix;

// The extended keys: the byte after E0, and the key code it stands for.
struct ExtendedKey {
    uint8_t scancode;
    uint8_t code;
};
static const ExtendedKey EXTENDED_KEYS[] = {
    {0x47, KEY_HOME},
    {0x48, KEY_UP},
    {0x49, KEY_PAGE_UP},
    {0x4B, KEY_LEFT},
    {0x4D, KEY_RIGHT},
    {0x4F, KEY_END},
    {0x50, KEY_DOWN},
    {0x51, KEY_PAGE_DOWN},
    {0x52, KEY_INSERT},
    {0x53, KEY_DELETE},
    {0x1C, KEY_KEYPAD_ENTER},
    {0x1D, KEY_RIGHT_CTRL},
    {0x37, KEY_PRINT_SCREEN},
    {0x35, KEY_KEYPAD_SLASH},
    {0x38, KEY_RIGHT_ALT},
    {0x46, KEY_BREAK},
};

static uint8_t extended_key(uint8_t scancode) {
    for (const ExtendedKey& key : EXTENDED_KEYS)
        if (key.scancode == scancode) return key.code;
    return 0;
}

uint8_t kbd_decode(uint8_t scancode) {
    uint8_t code = scancode & KEY_CODE_BITS;
    uint8_t release = scancode & KEY_RELEASE;
    switch (kbd_prefix) {
    case PREFIX_E0:
        // Bytes after E0 that name no extended key (the E0 2A / E0 AA around them) are no key.
        kbd_prefix = 0;
        code = extended_key(code);
        if (code == 0) return 0;
        break;
    case PREFIX_E1:
        kbd_prefix = code == PAUSE_SECOND_BYTE ? PREFIX_E1_1D : 0;
        return 0;
    case PREFIX_E1_1D:
        kbd_prefix = 0;
        if (code != PAUSE_THIRD_BYTE) return 0;
        code = KEY_PAUSE;
        break;
    default:
        // An unprefixed byte stands for its low seven bits, whatever they are.
        if (code == PREFIX_E0 || code == PREFIX_E1) {
            kbd_prefix = code;
            return 0;
        }
        break;
    }
    uint8_t bit = uint8_t(1 << (code & 7));
    uint8_t* held = &kbd_keys_down[code >> 3];
    kbd_repeat = (!release && (*held & bit)) ? REPEAT_FLAG : 0;
    if (release) *held &= uint8_t(~bit);
    else *held |= bit;
    return code | release;
}

void kbd_poll() {
    // Repeats of a key already down are dropped; the first press and the release pass.
    int scancode;
    while ((scancode = kbd_get_scancode()) >= 0) {
        uint8_t code = kbd_decode(uint8_t(scancode));
        if (code != 0 && !kbd_repeat) kbd_key_action(code);
    }
    hot_keys_poll_end();
    kbd_autofire_step();
}
