// IRQ1 as the DOS extender and the BIOS handle it. Vector 9 starts at the extender's own
// handler; the word 15 bytes past its entry is the offset of its chain record (far pointer,
// then an enable word). While the word is 1 the handler calls the routine the far pointer
// names and does nothing else; otherwise the BIOS handler runs: shift and lock flags at
// 0040:0017 and a key buffer of scan code and ASCII words at 0040:001E.
#include <cstring>

#include "pc/pc_devices.h"

constexpr uint32_t EXTENDER_ENTRY = EXTENDER_SEGMENT * 16u + EXTENDER_KEYBOARD_OFFSET;
constexpr uint32_t CHAIN_OFFSET_WORD = 15;     // bytes past the handler's entry
constexpr uint8_t X86_NOP = 0x90, X86_IRET = 0xCF;

constexpr uint32_t BDA = 0x400;
constexpr uint32_t BIOS_KEYBOARD_FLAGS_2 = 0x418;   // keys held: bit 4 Scroll, 5 Num, 6 Caps
constexpr uint32_t BIOS_BUFFER_HEAD = 0x41A, BIOS_BUFFER_TAIL = 0x41C;
constexpr uint32_t BIOS_BUFFER_START_PTR = 0x480, BIOS_BUFFER_END_PTR = 0x482;
constexpr uint16_t BUFFER_START = 0x1E, BUFFER_END = 0x3E;   // offsets in segment 0040h

constexpr uint8_t FLAG_RIGHT_SHIFT = 0x01, FLAG_LEFT_SHIFT = 0x02, FLAG_CTRL = 0x04, FLAG_ALT = 0x08;
constexpr uint8_t FLAG_SCROLL_LOCK = 0x10, FLAG_NUM_LOCK = 0x20, FLAG_CAPS_LOCK = 0x40;
constexpr uint8_t SCAN_BREAK = 0x80;
constexpr uint8_t SCAN_EXTENDED = 0xE0, SCAN_PAUSE = 0xE1;
constexpr uint8_t EXTENDED_ASCII = 0xE0;       // enhanced keys: ASCII E0h, their scan code
constexpr uint8_t KEYPAD_FIRST = 0x47, KEYPAD_LAST = 0x53;
constexpr uint8_t SCAN_LAST_KEY = 0x58;        // F12

struct BiosKeyboardState {
    bool extended;             // an E0 byte came before this one
    int pause_bytes_left;      // bytes of an E1 sequence still to swallow
};

static BiosKeyboardState bios_kbd;

// Set-1 make codes 0x00-0x58 to ASCII: plain and shifted. 0 = no character (shifts,
// locks, function keys), which still enter the buffer with their scan code.
static constexpr char ASCII_PLAIN[] =
    "\0\x1b" "1234567890-=\b\t"        // 00-0F: Esc, digits row, Backspace, Tab
    "qwertyuiop[]\r\0" "asdfghjkl;'`"  // 10-29: letter rows, Enter, Ctrl
    "\0\\zxcvbnm,./\0*\0 \0"            // 2A-3A: shifts, bottom row, keypad *, Alt, Space, Caps
    "\0\0\0\0\0\0\0\0\0\0\0\0"          // 3B-46: F1-F10, Num Lock, Scroll Lock
    "789-456+1230."                     // 47-53: keypad
    "\0\0\\\0\0";                       // 54-58: SysRq, -, the ISO key, F11, F12
static constexpr char ASCII_SHIFTED[] =
    "\0\x1b" "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0" "ASDFGHJKL:\"~"
    "\0|ZXCVBNM<>?\0*\0 \0"
    "\0\0\0\0\0\0\0\0\0\0\0\0"
    "789-456+1230."
    "\0\0|\0\0";
static_assert(sizeof ASCII_PLAIN == SCAN_LAST_KEY + 2 && sizeof ASCII_SHIFTED == SCAN_LAST_KEY + 2);
static_assert(ASCII_PLAIN[0x1E] == 'a' && ASCII_PLAIN[0x39] == ' ' && ASCII_PLAIN[0x53] == '.');
static_assert(ASCII_SHIFTED[0x02] == '!' && ASCII_SHIFTED[0x35] == '?' && ASCII_SHIFTED[0x47] == '7');

static uint8_t* bda() { return pc_memory_raw(); }

static void buffer_pointers(uint16_t* head, uint16_t* tail) {
    *head = mem_raw_word(BIOS_BUFFER_HEAD);
    *tail = mem_raw_word(BIOS_BUFFER_TAIL);
    // Pointers a program left out of range or odd start the buffer afresh.
    auto valid = [](uint16_t p) { return p >= BUFFER_START && p < BUFFER_END && !(p & 1); };
    if (!valid(*head) || !valid(*tail)) {
        *head = *tail = BUFFER_START;
        mem_raw_set_word(BIOS_BUFFER_HEAD, BUFFER_START);
        mem_raw_set_word(BIOS_BUFFER_TAIL, BUFFER_START);
    }
}

static uint16_t buffer_next(uint16_t p) { return p + 2 >= BUFFER_END ? BUFFER_START : uint16_t(p + 2); }

static void buffer_put(uint16_t key) {
    uint16_t head, tail;
    buffer_pointers(&head, &tail);
    uint16_t next = buffer_next(tail);
    if (next == head) return;   // full: the key is lost (a real BIOS beeps)
    mem_raw_set_word(BDA + tail, key);
    mem_raw_set_word(BIOS_BUFFER_TAIL, next);
}

int pc_bios_peek_key() {
    uint16_t head, tail;
    buffer_pointers(&head, &tail);
    return head == tail ? -1 : mem_raw_word(BDA + head);
}

int pc_bios_read_key() {
    int key = pc_bios_peek_key();
    if (key >= 0) mem_raw_set_word(BIOS_BUFFER_HEAD, buffer_next(mem_raw_word(BIOS_BUFFER_HEAD)));
    return key;
}

static void lock_key(uint8_t flag, bool make) {
    uint8_t* memory = bda();
    // Held bits keep the keyboard's typematic repeats from toggling the lock again.
    if (make && !(memory[BIOS_KEYBOARD_FLAGS_2] & flag)) {
        memory[BIOS_KEYBOARD_FLAGS] ^= flag;
        kbc_set_leds(uint8_t(memory[BIOS_KEYBOARD_FLAGS] >> 4));
    }
    if (make) memory[BIOS_KEYBOARD_FLAGS_2] |= flag;
    else memory[BIOS_KEYBOARD_FLAGS_2] &= uint8_t(~flag);
}

static void shift_key(uint8_t flag, bool make) {
    if (make) bda()[BIOS_KEYBOARD_FLAGS] |= flag;
    else bda()[BIOS_KEYBOARD_FLAGS] &= uint8_t(~flag);
}

static void character_key(uint8_t code, bool extended) {
    uint8_t flags = bda()[BIOS_KEYBOARD_FLAGS];
    if (extended) {
        uint8_t ascii = code == 0x1C ? '\r' : code == 0x35 ? '/' : EXTENDED_ASCII;
        buffer_put(uint16_t(code << 8 | ascii));
        return;
    }
    if (code > SCAN_LAST_KEY) return;
    bool shifted = flags & (FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT);
    char plain = ASCII_PLAIN[code];
    bool letter = plain >= 'a' && plain <= 'z';
    bool keypad_digit = code >= KEYPAD_FIRST && code <= KEYPAD_LAST && plain != '-' && plain != '+';
    if (letter && (flags & FLAG_CAPS_LOCK)) shifted = !shifted;
    if (keypad_digit && (flags & FLAG_NUM_LOCK)) shifted = !shifted;   // Shift undoes Num Lock
    uint8_t ascii = uint8_t(shifted ? ASCII_SHIFTED[code] : plain);
    if (keypad_digit && !shifted) ascii = 0;   // the cursor-key half of the keypad
    if (flags & FLAG_ALT) ascii = 0;
    else if (flags & FLAG_CTRL) ascii = letter ? uint8_t(plain - 'a' + 1) : 0;
    buffer_put(uint16_t(code << 8 | ascii));
}

void keyboard_bios_handler() {
    uint8_t scan = kbc_read_data();
    pc_pic_end_of_interrupt();
    if (bios_kbd.pause_bytes_left > 0) {
        bios_kbd.pause_bytes_left--;
        return;
    }
    if (scan == SCAN_EXTENDED) {
        bios_kbd.extended = true;
        return;
    }
    if (scan == SCAN_PAUSE) {
        bios_kbd.pause_bytes_left = 2;
        return;
    }
    bool extended = bios_kbd.extended;
    bios_kbd.extended = false;
    bool make = !(scan & SCAN_BREAK);
    uint8_t code = scan & uint8_t(~SCAN_BREAK);
    switch (code) {
    case 0x2A: if (!extended) shift_key(FLAG_LEFT_SHIFT, make); return;    // E0 2A: fake shift
    case 0x36: if (!extended) shift_key(FLAG_RIGHT_SHIFT, make); return;
    case 0x1D: shift_key(FLAG_CTRL, make); return;
    case 0x38: shift_key(FLAG_ALT, make); return;
    case 0x46: if (!extended) lock_key(FLAG_SCROLL_LOCK, make); return;   // E0 46: Ctrl+Break
    case 0x45: lock_key(FLAG_NUM_LOCK, make); return;
    case 0x3A: lock_key(FLAG_CAPS_LOCK, make); return;
    }
    if (make) character_key(code, extended);
}

// The extender's handler: the chain record decides who takes the byte.
void keyboard_extender_handler() {
    uint32_t record = EXTENDER_SEGMENT * 16u + mem_raw_word(EXTENDER_ENTRY + CHAIN_OFFSET_WORD);
    RealAddress target{mem_raw_word(record), mem_raw_word(record + 2)};
    if (mem_raw_word(record + 4) != 1) {
        keyboard_bios_handler();
        return;
    }
    // A routine that is not there cannot read the byte: it is dropped and the interrupt
    // ended, so the keyboard does not stall.
    if (!pc_dispatch_address(target, false)) {
        kbc_read_data();
        pc_pic_end_of_interrupt();
    }
}

void keyboard_bios_reset() {
    bios_kbd = BiosKeyboardState{};
    uint8_t* memory = pc_memory_raw();
    memset(memory + EXTENDER_ENTRY, X86_NOP, CHAIN_OFFSET_WORD);
    mem_raw_set_word(EXTENDER_ENTRY + CHAIN_OFFSET_WORD, EXTENDER_CHAIN_RECORD);
    memory[EXTENDER_ENTRY + CHAIN_OFFSET_WORD + 2] = X86_IRET;
    uint32_t record = EXTENDER_SEGMENT * 16u + EXTENDER_CHAIN_RECORD;
    mem_raw_set_word(record, BIOS_KEYBOARD_OFFSET);   // at power-on: the BIOS, switched off
    mem_raw_set_word(record + 2, BIOS_SEGMENT);
    mem_raw_set_word(record + 4, 0);
    memory[BIOS_KEYBOARD_FLAGS] = 0;
    memory[BIOS_KEYBOARD_FLAGS_2] = 0;
    mem_raw_set_word(BIOS_BUFFER_HEAD, BUFFER_START);
    mem_raw_set_word(BIOS_BUFFER_TAIL, BUFFER_START);
    mem_raw_set_word(BIOS_BUFFER_START_PTR, BUFFER_START);
    mem_raw_set_word(BIOS_BUFFER_END_PTR, BUFFER_END);
}
