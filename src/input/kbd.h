// PC keyboard driver, C64 keyboard matrix, keypad joystick and typed keys.
#pragma once
#include <cstdint>

extern uint8_t kbd_matrix[256];     // indexed by the byte CIA1 port A drives; 0 bits = keys down
extern uint8_t joy_port1;           // control port 1, active low: 0 up, 1 down, 2 left, 3 right, 4 fire
extern uint8_t joy_port2;
extern uint8_t* joy_keypad_port;    // the port the keypad drives (-1 / -2)
constexpr uint8_t JOY_IDLE = 0xFF;  // all directions and fire up
extern char* kbd_typed_keys;        // keys to type into the C64 (-k or the library), or none
extern int Autofire;

// Every key up, both joysticks idle, the typing count at its start; the keys to type and the
// joystick settings are kept.
void kbd_power_on();
void kbd_install();
void kbd_remove();
void kbd_suspend();
void kbd_resume();
void kbd_set_leds();
void kbd_frame();                   // once per frame: poll the ring, hot keys, one typed key

// ---- Key codes: bits 0-6 the key (1-88 set-1 make codes, 89-106 extended keys), bit 7 release ----
constexpr uint8_t KEY_RELEASE = 0x80;
constexpr uint8_t KEY_CODE_BITS = 0x7F;
enum : uint8_t {
    KEY_ESC = 1,
    KEY_TAB = 15,
    KEY_LEFT_CTRL = 29,
    KEY_LEFT_SHIFT = 42,
    KEY_RIGHT_SHIFT = 54,
    KEY_LEFT_ALT = 56,
    KEY_F12 = 88,
    KEY_HOME = 89,
    KEY_UP = 90,
    KEY_PAGE_UP = 91,
    KEY_LEFT = 92,
    KEY_RIGHT = 94,
    KEY_END = 95,
    KEY_DOWN = 96,
    KEY_PAGE_DOWN = 97,
    KEY_INSERT = 98,
    KEY_DELETE = 99,
    KEY_KEYPAD_ENTER = 100,
    KEY_RIGHT_CTRL = 101,
    KEY_PAUSE = 102,
    KEY_PRINT_SCREEN = 103,
    KEY_KEYPAD_SLASH = 104,
    KEY_RIGHT_ALT = 105,
    KEY_BREAK = 106,
    KEY_ACTION_COUNT = 107,         // kbd_key_action acts on 1-106
};

// ---- The driver (keyboard_driver.cpp, key_decode.cpp) ----
// The block in conventional memory the keyboard interrupt fills: ring, count, write index, code.
constexpr uint16_t KBD_BLOCK_PARAGRAPHS = 8;
constexpr uint32_t KBD_RING_SIZE = 16;
constexpr uint32_t KBD_COUNT_OFFSET = 0x10;
constexpr uint32_t KBD_WRITE_INDEX_OFFSET = 0x12;
constexpr uint32_t KBD_HANDLER_OFFSET = 0x20;
constexpr uint32_t KBD_HANDLER_SIZE = 62;

// Keyboard LED bits as the LED command takes them.
constexpr uint8_t KBD_LED_SCROLL = 0x01;
constexpr uint8_t KBD_LED_NUM = 0x02;
constexpr uint8_t KBD_LED_CAPS = 0x04;

extern uint8_t kbd_keys_down[16];   // bit n & 7 of byte n >> 3: key code n is down
extern uint8_t kbd_repeat;          // bit 7 set when the key just decoded was a repeated press
extern uint8_t kbd_prefix;          // 0, $60 after E0, $61 after E1, $1D after E1 1D
extern uint8_t kbd_led_mask;        // the LED byte last computed from the emulator's settings

bool kbd_installed();               // a block is held and hooked in
uint32_t kbd_block_address();       // linear address of the block, 0 when none is held
int kbd_get_scancode();             // the next ring byte, taken; -1 when the ring is empty
int kbd_peek_scancode();            // the same without taking it
uint8_t kbd_decode(uint8_t scancode);   // a key code with the release bit, or 0
void kbd_poll();                    // drains the ring into kbd_key_action, then the autofire step
inline bool kbd_key_held(uint8_t code) { return kbd_keys_down[code >> 3] >> (code & 7) & 1; }

// ---- The C64 side (key_actions.cpp, matrix.cpp, joystick.cpp, typed_keys.cpp) ----
// A C64 key as column * 8 + row of the matrix.
constexpr uint8_t C64_KEY_LEFT_SHIFT = 0x0F;

void kbd_key_action(uint8_t code);  // one decoded key code with its release bit
void kbd_matrix_press(uint8_t column_bit, uint8_t row_mask);
void kbd_matrix_release(uint8_t column_bit, uint8_t row_mask);
void kbd_matrix_press_key(uint8_t c64_key);
// Every key up, then every C64 key that a held PC key stands for down again.
void kbd_matrix_rebuild();
// After the console had the keyboard (pause, monitor): no key held, the keypad joystick idle.
void kbd_forget_held_keys();
void kbd_joystick_key(uint8_t code);   // a keypad joystick key code with its release bit
void kbd_autofire_step();           // once per poll
void kbd_type_keys();               // once per frame while kbd_typed_keys is set
extern int kbd_type_delay;          // frames before typing starts, counted up from -8
extern uint8_t kbd_keyboard_read;   // the C64 has read its keyboard since the last reset
extern uint8_t kbd_last_typed;      // the typed key down now (its table entry), 0 while all are up
// A typed key stays down, and the gap of all keys up after it lasts, until the C64 has read
// its keyboard: CIA1 port-B reads with one of kbd_typed_watch's columns selected are counted.
extern uint8_t kbd_typed_watch;     // the typed key's column, all columns in the gap, 0 idle
extern uint8_t kbd_typed_reads;     // such reads since the key went down or the gap began
extern int kbd_typed_frames;        // frames since then

// The emulator's own keys; gets every key code that has no C64 key or joystick action.
void hot_key_action(uint8_t code);
// After the keyboard's bytes are handled: a pause asked for is taken unless an exit key is down.
void hot_keys_poll_end();
constexpr int HOT_STATUS_FRAMES = 50;   // a hot key's status text shows for one second
// The disk-image chooser: keypad - is HOT_IMAGE_PREVIOUS, keypad + HOT_IMAGE_NEXT; a press steps
// the digit before the mounted image's last "." down or up by one.
constexpr int HOT_IMAGE_PREVIOUS = 0x100;
constexpr int HOT_IMAGE_NEXT = 0x101;
void hot_image_key(int pressed, int key);
void hot_image_step(int step);
int hot_save_snapshot(const char* file_name);   // does nothing and reports 0
