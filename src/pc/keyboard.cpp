// The keyboard controller at ports 0x60/0x64 and the keyboard behind it. Bytes from the
// host (set-1 scancodes) and the keyboard's own replies wait in a queue; one at a time
// enters the output buffer and raises IRQ1, the next only once port 0x60 was read.
#include "pc/pc_devices.h"

constexpr int KBC_QUEUE_SIZE = 256;
constexpr uint64_t KEYBOARD_REPLY_UNITS = 1000 * PC_UNITS_PER_US;   // a reply takes about 1 ms
constexpr uint8_t KBC_STATUS_OUTPUT_FULL = 0x01;
constexpr uint8_t KBC_STATUS_SYSTEM = 0x04;      // self-test passed at power-on
constexpr uint8_t KBC_STATUS_UNLOCKED = 0x10;
constexpr uint8_t KBC_DISABLE_KEYBOARD = 0xAD;
constexpr uint8_t KBC_ENABLE_KEYBOARD = 0xAE;
constexpr uint8_t KBD_SET_LEDS = 0xED;
constexpr uint8_t KBD_ECHO = 0xEE;
constexpr uint8_t KBD_IDENTIFY = 0xF2;
constexpr uint8_t KBD_RESET = 0xFF;
constexpr uint8_t KBD_ACK = 0xFA;
constexpr uint8_t KBD_SELF_TEST_PASSED = 0xAA;
constexpr uint8_t KBD_ID_FIRST = 0xAB, KBD_ID_SECOND = 0x83;
constexpr uint8_t KBD_LED_BITS = 0x07;           // bit 0 Scroll, 1 Num, 2 Caps

struct QueuedByte {
    uint8_t value;
    uint64_t due;              // clock units from which it may enter the output buffer
};

struct KbcState {
    QueuedByte queue[KBC_QUEUE_SIZE];
    int head, count;
    uint8_t output;            // the output buffer (port 0x60)
    bool output_full;          // status bit 0
    bool keyboard_disabled;    // controller command 0xAD
    bool awaiting_led_data;    // 0xED was received: the next byte sets the LEDs
    uint8_t leds;
};

static KbcState kbc;

static void schedule() {
    bool can_load = !kbc.output_full && !kbc.keyboard_disabled && kbc.count > 0;
    pc_event_set(PC_EVENT_KBC, can_load ? kbc.queue[kbc.head].due : PC_EVENT_OFF);
}

static void enqueue(uint8_t value, uint64_t due) {
    if (kbc.count == KBC_QUEUE_SIZE) return;   // the keyboard's own buffer overflows
    kbc.queue[(kbc.head + kbc.count) % KBC_QUEUE_SIZE] = {value, due};
    kbc.count++;
    schedule();
}

static void reply(uint8_t value) { enqueue(value, pc_clock_units() + KEYBOARD_REPLY_UNITS); }

void kbc_event() {
    if (!kbc.output_full && !kbc.keyboard_disabled && kbc.count > 0 &&
        kbc.queue[kbc.head].due <= pc_clock_units()) {
        kbc.output = kbc.queue[kbc.head].value;
        kbc.output_full = true;
        kbc.head = (kbc.head + 1) % KBC_QUEUE_SIZE;
        kbc.count--;
        pc_irq_raise(1);
    }
    schedule();
}

void pc_kbc_receive(uint8_t scancode) { enqueue(scancode, pc_clock_units()); }

bool pc_kbc_sending() { return kbc.count > 0 || kbc.output_full; }

uint8_t kbc_read_data() {
    kbc.output_full = false;
    schedule();
    return kbc.output;
}

static uint8_t data_read(uint16_t) { return kbc_read_data(); }

static void keyboard_command(uint8_t value) {
    if (kbc.awaiting_led_data && !(value & 0x80)) {
        kbc.awaiting_led_data = false;
        kbc.leds = value & KBD_LED_BITS;
        reply(KBD_ACK);
        return;
    }
    kbc.awaiting_led_data = false;
    switch (value) {
    case KBD_SET_LEDS:
        kbc.awaiting_led_data = true;
        reply(KBD_ACK);
        break;
    case KBD_ECHO: reply(KBD_ECHO); break;
    case KBD_IDENTIFY:
        reply(KBD_ACK);
        reply(KBD_ID_FIRST);
        reply(KBD_ID_SECOND);
        break;
    case KBD_RESET:
        reply(KBD_ACK);
        reply(KBD_SELF_TEST_PASSED);
        break;
    default: reply(KBD_ACK); break;   // the rest are acknowledged and have no effect here
    }
}

static void data_write(uint16_t, uint8_t value) { keyboard_command(value); }

static uint8_t status_read(uint16_t) {
    return KBC_STATUS_SYSTEM | KBC_STATUS_UNLOCKED | (kbc.output_full ? KBC_STATUS_OUTPUT_FULL : 0);
}

// Controller commands: only enabling and disabling the keyboard interface matter here.
static void command_write(uint16_t, uint8_t value) {
    if (value == KBC_DISABLE_KEYBOARD) kbc.keyboard_disabled = true;
    if (value == KBC_ENABLE_KEYBOARD) kbc.keyboard_disabled = false;
    schedule();
}

void kbc_set_leds(uint8_t leds) { kbc.leds = leds & KBD_LED_BITS; }
uint8_t pc_keyboard_leds() { return kbc.leds; }

void kbc_reset() {
    kbc = KbcState{};
    schedule();
    pc_ports_map(0x60, 1, data_read, data_write);
    pc_ports_map(0x64, 1, status_read, command_write);
}
