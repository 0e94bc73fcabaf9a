// The 8253/8254 interval timer at ports 0x40-0x43 and the system control port 0x61.
// Channel 0 drives IRQ0 (the BIOS tick); its count sets the rate, 1193182 / count Hz.
// Channel 2 and the gate and data bits of port 0x61 only keep their state for the speaker.
#include "pc/pc_devices.h"

constexpr uint64_t PIT_INPUT_HZ = 1193182;
constexpr uint32_t PIT_FULL_COUNT = 0x10000;   // a count of 0 counts 65536
constexpr uint8_t PIT_ACCESS_LATCH = 0;
constexpr uint8_t PIT_ACCESS_LOW = 1;
constexpr uint8_t PIT_ACCESS_HIGH = 2;
constexpr uint8_t PIT_ACCESS_LOW_HIGH = 3;
constexpr uint8_t PIT_READ_BACK = 3;
constexpr uint8_t PIT_BIOS_MODE = 3;           // square wave, as the BIOS programs channel 0

struct PitChannel {
    uint16_t count;            // the count register as written (0 = 65536)
    uint8_t mode;              // operating mode 0-5
    uint8_t access;            // PIT_ACCESS_LOW, _HIGH or _LOW_HIGH
    bool write_high_next;      // low-then-high access: the next write is the high byte
    bool read_high_next;
    bool latched;              // a latch command froze the counter for reading
    uint16_t latch;
    uint8_t low_written;       // low byte waiting for its high byte
};

struct PitState {
    PitChannel channel[3];
    // Channel 0's next zero, in clock units plus a fraction of frac / PIT_INPUT_HZ units,
    // and its period in the same form, so that the ticks never drift.
    uint64_t next_units, next_frac;
    uint64_t period_units, period_frac;
    uint8_t port61;            // system control port: bit 0 gate 2, bit 1 speaker data,
                               // bit 7 keyboard acknowledge; kept as written
};

static PitState pit;

static uint32_t full_count(uint16_t count) { return count ? count : PIT_FULL_COUNT; }

static void arm_channel0() {
    pc_event_set(PC_EVENT_PIT, pit.next_units + (pit.next_frac ? 1 : 0));
}

static void advance_channel0() {
    pit.next_units += pit.period_units;
    pit.next_frac += pit.period_frac;
    if (pit.next_frac >= PIT_INPUT_HZ) {
        pit.next_frac -= PIT_INPUT_HZ;
        pit.next_units++;
    }
}

// A new count starts a new period from now (the real chip waits for the current one).
static void restart_channel0() {
    uint64_t clocks_units = full_count(pit.channel[0].count) * PC_UNITS_PER_SECOND;
    pit.period_units = clocks_units / PIT_INPUT_HZ;
    pit.period_frac = clocks_units % PIT_INPUT_HZ;
    pit.next_units = pc_clock_units();
    pit.next_frac = 0;
    advance_channel0();
    arm_channel0();
}

void pit_tick_event() {
    pc_irq_raise(0);
    advance_channel0();
    arm_channel0();
}

static uint16_t current_value(int n) {
    if (n != 0) return pit.channel[n].count;
    uint64_t now = pc_clock_units();
    uint64_t due = pit.next_units + (pit.next_frac ? 1 : 0);
    uint64_t left_units = due > now ? due - now : 0;
    uint64_t left_clocks = left_units * PIT_INPUT_HZ / PC_UNITS_PER_SECOND;
    uint32_t full = full_count(pit.channel[0].count);
    return uint16_t(left_clocks >= full ? full : left_clocks);
}

static void counter_write(uint16_t port, uint8_t value) {
    int n = port & 3;
    if (n == 2) sound_catch_up();
    PitChannel& ch = pit.channel[n];
    bool complete = true;
    if (ch.access == PIT_ACCESS_LOW) ch.count = value;
    else if (ch.access == PIT_ACCESS_HIGH) ch.count = uint16_t(value << 8);
    else if (!ch.write_high_next) {
        ch.low_written = value;
        ch.write_high_next = true;
        complete = false;
    } else {
        ch.count = uint16_t(ch.low_written | value << 8);
        ch.write_high_next = false;
    }
    if (complete && n == 0) restart_channel0();
    if (complete && n == 2) speaker_changed();
}

static uint8_t counter_read(uint16_t port) {
    PitChannel& ch = pit.channel[port & 3];
    uint16_t value = ch.latched ? ch.latch : current_value(port & 3);
    bool high = ch.access == PIT_ACCESS_HIGH || (ch.access == PIT_ACCESS_LOW_HIGH && ch.read_high_next);
    if (ch.access == PIT_ACCESS_LOW_HIGH) ch.read_high_next = !ch.read_high_next;
    if (ch.access != PIT_ACCESS_LOW_HIGH || !ch.read_high_next) ch.latched = false;
    return uint8_t(high ? value >> 8 : value);
}

static void control_write(uint16_t, uint8_t value) {
    int n = value >> 6;
    if (n == PIT_READ_BACK) return;   // 8254 read-back: not modelled
    PitChannel& ch = pit.channel[n];
    uint8_t access = (value >> 4) & 3;
    if (access == PIT_ACCESS_LATCH) {
        if (!ch.latched) {
            ch.latch = current_value(n);
            ch.latched = true;
            ch.read_high_next = false;
        }
        return;
    }
    ch.access = access;
    ch.mode = (value >> 1) & 7;
    ch.write_high_next = ch.read_high_next = ch.latched = false;
}

static uint8_t control_read(uint16_t) { return 0xFF; }

static void port61_write(uint16_t, uint8_t value) {
    sound_catch_up();
    pit.port61 = value;
    speaker_changed();
}
static uint8_t port61_read(uint16_t) { return pit.port61; }

void pit_reset() {
    pit = PitState{};
    for (PitChannel& ch : pit.channel) {
        ch.mode = PIT_BIOS_MODE;
        ch.access = PIT_ACCESS_LOW_HIGH;
    }
    restart_channel0();
    pc_ports_map(0x40, 3, counter_read, counter_write);
    pc_ports_map(0x43, 1, control_read, control_write);
    pc_ports_map(0x61, 1, port61_read, port61_write);
}

uint16_t pc_pit_channel0_count() { return pit.channel[0].count; }
uint16_t pc_pit_channel2_count() { return pit.channel[2].count; }
uint8_t pc_port61() { return pit.port61; }
