// Typing a key string into the C64 (-k and the program library): one key at a time, each down
// until the C64 has read its column twice, then every key up until it has read its keyboard
// again. So a key is never let go before a keyboard scan has seen it whole, even while the
// program keeps interrupts off for a while (a disk load), and no scan can take LEFT SHIFT from one
// key and the column of the next, or see a doubled key as one held key.
#include <cstdlib>
#include <cstring>

#include "core/mem.h"
#include "input/kbd.h"

constexpr int TYPE_START_DELAY_FRAMES = 8;
constexpr uint8_t TYPED_SHIFT = 0x40;      // LEFT SHIFT is held with the key
constexpr uint8_t TYPED_KEY_BITS = 0x3F;   // column * 8 + row
constexpr uint8_t FIRST_TYPED_CHAR = 0x20;
constexpr uint8_t LAST_TYPED_CHAR = 0x7F;

char* kbd_typed_keys;
int kbd_type_delay = -TYPE_START_DELAY_FRAMES;
uint8_t kbd_last_typed;
uint8_t kbd_keyboard_read;
uint8_t kbd_typed_watch;
uint8_t kbd_typed_reads;
int kbd_typed_frames;

void kbd_power_on() {
    memset(kbd_matrix, 0xFF, sizeof kbd_matrix);
    memset(kbd_keys_down, 0, sizeof kbd_keys_down);
    kbd_prefix = 0;
    kbd_repeat = 0;
    joy_port1 = joy_port2 = 0xFF;
    kbd_type_delay = -TYPE_START_DELAY_FRAMES;
    kbd_last_typed = 0;
    kbd_keyboard_read = 0;
    kbd_typed_watch = 0;
    kbd_typed_reads = 0;
    kbd_typed_frames = 0;
}

// The KERNAL's scan reads a column twice: all columns at once to see whether any key is down,
// then the column alone. Once a later read is counted, the scan that saw the key has finished.
constexpr uint8_t TYPED_KEY_READS = 2;
constexpr uint8_t TYPED_GAP_READS = 1;
constexpr uint8_t ALL_COLUMNS = 0xFF;
// A program that reads its keyboard some other way than through port B still gets its keys.
constexpr int TYPED_HOLD_LIMIT_FRAMES = 250;
// The KERNAL's keyboard buffer: the count of keys in it, and the most it takes (10 after reset).
// Its scan drops a key that finds the buffer full.
constexpr uint16_t KERNAL_KEYS_BUFFERED = 0x00C6;
constexpr uint16_t KERNAL_BUFFER_LIMIT = 0x0289;

// The C64 key of each character $20-$7F as column * 8 + row, plus $40 for LEFT SHIFT; 0 = not typed.
static const uint8_t TYPED_KEYS[96] = {
    0x3C,   // $20 space: SPACE
    0x78,   // $21 !: SHIFT+1
    0x7B,   // $22 ": SHIFT+2
    0x48,   // $23 #: SHIFT+3
    0x4B,   // $24 $: SHIFT+4
    0x50,   // $25 %: SHIFT+5
    0x53,   // $26 &: SHIFT+6
    0x58,   // $27 ': SHIFT+7
    0x5B,   // $28 (: SHIFT+8
    0x60,   // $29 ): SHIFT+9
    0x31,   // $2A *: *
    0x28,   // $2B +: +
    0x2F,   // $2C ,: ,
    0x2B,   // $2D -: -
    0x2C,   // $2E .: .
    0x37,   // $2F /: /
    0x23,   // $30 0: 0
    0x38,   // $31 1: 1
    0x3B,   // $32 2: 2
    0x08,   // $33 3: 3
    0x0B,   // $34 4: 4
    0x10,   // $35 5: 5
    0x13,   // $36 6: 6
    0x18,   // $37 7: 7
    0x1B,   // $38 8: 8
    0x20,   // $39 9: 9
    0x2D,   // $3A :: :
    0x32,   // $3B ;: ;
    0x6F,   // $3C <: SHIFT+,
    0x35,   // $3D =: =
    0x6C,   // $3E >: SHIFT+.
    0x77,   // $3F ?: SHIFT+/
    0x2E,   // $40 @: @
    0x4A,   // $41 A: SHIFT+A
    0x5C,   // $42 B: SHIFT+B
    0x54,   // $43 C: SHIFT+C
    0x52,   // $44 D: SHIFT+D
    0x4E,   // $45 E: SHIFT+E
    0x55,   // $46 F: SHIFT+F
    0x5A,   // $47 G: SHIFT+G
    0x5D,   // $48 H: SHIFT+H
    0x61,   // $49 I: SHIFT+I
    0x62,   // $4A J: SHIFT+J
    0x65,   // $4B K: SHIFT+K
    0x6A,   // $4C L: SHIFT+L
    0x64,   // $4D M: SHIFT+M
    0x67,   // $4E N: SHIFT+N
    0x66,   // $4F O: SHIFT+O
    0x69,   // $50 P: SHIFT+P
    0x7E,   // $51 Q: SHIFT+Q
    0x51,   // $52 R: SHIFT+R
    0x4D,   // $53 S: SHIFT+S
    0x56,   // $54 T: SHIFT+T
    0x5E,   // $55 U: SHIFT+U
    0x5F,   // $56 V: SHIFT+V
    0x49,   // $57 W: SHIFT+W
    0x57,   // $58 X: SHIFT+X
    0x59,   // $59 Y: SHIFT+Y
    0x4C,   // $5A Z: SHIFT+Z
    0x6D,   // $5B [: SHIFT+:
    0x00,   // $5C \: not typed
    0x72,   // $5D ]: SHIFT+;
    0x36,   // $5E ^: UP ARROW
    0x00,   // $5F _: not typed
    0x00,   // $60 `: not typed
    0x0A,   // $61 a: A
    0x1C,   // $62 b: B
    0x14,   // $63 c: C
    0x12,   // $64 d: D
    0x0E,   // $65 e: E
    0x15,   // $66 f: F
    0x1A,   // $67 g: G
    0x1D,   // $68 h: H
    0x21,   // $69 i: I
    0x22,   // $6A j: J
    0x25,   // $6B k: K
    0x2A,   // $6C l: L
    0x24,   // $6D m: M
    0x27,   // $6E n: N
    0x26,   // $6F o: O
    0x29,   // $70 p: P
    0x3E,   // $71 q: Q
    0x11,   // $72 r: R
    0x0D,   // $73 s: S
    0x16,   // $74 t: T
    0x1E,   // $75 u: U
    0x1F,   // $76 v: V
    0x09,   // $77 w: W
    0x17,   // $78 x: X
    0x19,   // $79 y: Y
    0x0C,   // $7A z: Z
    0x00,   // $7B {: not typed
    0x00,   // $7C |: not typed
    0x00,   // $7D }: not typed
    0x01,   // $7E ~: RETURN
    0x03,   // $7F DEL: F7
};

static uint8_t typed_entry(unsigned char ch) {
    if (ch < FIRST_TYPED_CHAR || ch > LAST_TYPED_CHAR) return 0;
    return TYPED_KEYS[ch - FIRST_TYPED_CHAR];
}

// Takes the first character off the string; the string keeps its allocation until done.
static void typed_keys_advance() {
    memmove(kbd_typed_keys, kbd_typed_keys + 1, strlen(kbd_typed_keys));
}

static void typed_step_begin(uint8_t watch) {
    kbd_typed_watch = watch;
    kbd_typed_reads = 0;
    kbd_typed_frames = 0;
}

// Whether the key down now, or the gap of every key up after it, still waits for the C64 to
// read its keyboard.
static bool typed_step_waits() {
    if (kbd_typed_watch == 0) return false;
    kbd_typed_frames++;
    uint8_t wanted = kbd_last_typed ? TYPED_KEY_READS : TYPED_GAP_READS;
    return kbd_typed_reads < wanted && kbd_typed_frames < TYPED_HOLD_LIMIT_FRAMES;
}

static void typed_press(uint8_t entry) {
    if (entry & TYPED_SHIFT) kbd_matrix_press_key(C64_KEY_LEFT_SHIFT);
    kbd_matrix_press_key(entry & TYPED_KEY_BITS);
}

// While a running program leaves the KERNAL's buffer full (its keys not yet taken), the next key
// waits, so that none is dropped. A limit of 0 takes no key at all, and then typing goes on.
static bool kernal_buffer_full() {
    uint8_t limit = mem_ram[KERNAL_BUFFER_LIMIT];
    return limit != 0 && mem_ram[KERNAL_KEYS_BUFFERED] >= limit;
}

void kbd_type_keys() {
    // The start delay counts only frames after the C64's first keyboard read: before that (the
    // KERNAL's two-second RAM test) a typed key would be lost.
    if (!kbd_keyboard_read) return;
    if (++kbd_type_delay <= 0) return;
    // Every key up, real keys included, and at most one typed key down again.
    memset(kbd_matrix, 0xFF, sizeof kbd_matrix);
    if (typed_step_waits()) {
        if (kbd_last_typed) typed_press(kbd_last_typed);
        return;
    }
    if (kbd_last_typed) {
        kbd_last_typed = 0;
        typed_step_begin(ALL_COLUMNS);
        return;
    }
    // No typed key is down while the next one waits for room, however long a program leaves
    // its keys untaken: the keys held on the PC are the C64's meanwhile, so RUN/STOP stops it.
    if (kbd_typed_keys[0] && kernal_buffer_full()) {
        kbd_matrix_rebuild();
        return;
    }
    for (;;) {
        unsigned char ch = uint8_t(kbd_typed_keys[0]);
        if (ch == 0) {
            free(kbd_typed_keys);
            kbd_typed_keys = nullptr;
            kbd_type_delay = 0;
            typed_step_begin(0);
            return;
        }
        uint8_t entry = typed_entry(ch);
        typed_keys_advance();
        if (entry == 0) continue;   // skipped without a frame of its own
        typed_press(entry);
        kbd_last_typed = entry;
        typed_step_begin(uint8_t(1 << ((entry & TYPED_KEY_BITS) >> 3)));
        return;
    }
}

void kbd_frame() {
    kbd_poll();
    if (kbd_typed_keys) kbd_type_keys();
}
