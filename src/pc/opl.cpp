// The OPL3 FM chip at ports 0x388-0x38B: two register banks behind index and data ports, the
// status register with both timers (80 us and 320 us steps) and their flags, and the sound
// itself from the Nuked OPL3 core of libadplug. The timers run on the PC's clock; the port
// accesses themselves cost about a microsecond each, so a status-polling loop sees them expire.
// The core is driven through its own interface (the one CNemuopl wraps), so that its envelopes
// can be seen: while no operator can sound, nothing is synthesized and the chip gives zeros.
// The core's functions are C; its header does not say so.
extern "C" {
#include <adplug/nukedopl.h>
}

#include <vector>

#include "pc/pc_devices.h"

constexpr uint16_t OPL_BASE = 0x388;
constexpr int OPL_BANKS = 2;
constexpr uint8_t OPL_TIMER1_REG = 0x02, OPL_TIMER2_REG = 0x03, OPL_TIMER_CONTROL = 0x04;
constexpr uint8_t OPL_CONTROL_RESET_FLAGS = 0x80;
constexpr uint8_t OPL_STATUS_IRQ = 0x80;
constexpr uint64_t OPL_TIMER_STEP_UNITS[2] = {80 * PC_UNITS_PER_US, 320 * PC_UNITS_PER_US};
constexpr uint8_t OPL_TIMER_FLAG[2] = {0x40, 0x20};
constexpr uint8_t OPL_TIMER_MASK[2] = {0x40, 0x20};
constexpr uint8_t OPL_TIMER_START[2] = {0x01, 0x02};
constexpr size_t OPL_LOG_MAX = 65536;     // the log keeps the latest writes

struct OplTimer {
    bool running;
    uint64_t next_overflow;   // clock units of the next overflow
    uint64_t period;          // (256 - preset) steps
};

struct OplState {
    uint8_t index[OPL_BANKS];            // register selected through 0x388 / 0x38A
    uint8_t regs[OPL_BANKS][256];        // every value written
    OplTimer timer[2];
    uint8_t status;                      // timer flags, bits 6 and 5
};

static OplState opl;
static std::vector<PcOplWrite> opl_log;
static opl3_chip* synth;   // made once, reset with the chip; lives for the process
static uint64_t synthesized;   // samples the core has generated since power-on

constexpr int16_t OPL_ENVELOPE_SILENT = 0x1FF;   // an operator's attenuation at rest

// Every operator is keyed off and its envelope at rest: the chip gives exact silence until a
// key-on, whatever else is written meanwhile.
static bool opl_at_rest() {
    for (const opl3_slot& slot : synth->slot)
        if (slot.key != 0 || slot.eg_rout < OPL_ENVELOPE_SILENT) return false;
    return true;
}

// Overflows up to now set the flags of unmasked timers; a running timer reloads its preset.
static void update_timers() {
    uint64_t now = pc_clock_units();
    for (int n = 0; n < 2; n++) {
        OplTimer& t = opl.timer[n];
        if (!t.running || now < t.next_overflow) continue;
        if (!(opl.regs[0][OPL_TIMER_CONTROL] & OPL_TIMER_MASK[n])) opl.status |= OPL_TIMER_FLAG[n];
        t.next_overflow += ((now - t.next_overflow) / t.period + 1) * t.period;
    }
}

static void timer_control(uint8_t value) {
    update_timers();
    if (value & OPL_CONTROL_RESET_FLAGS) {
        opl.status = 0;   // the reset bit clears the flags; the other bits are not taken
        return;
    }
    opl.regs[0][OPL_TIMER_CONTROL] = value;
    for (int n = 0; n < 2; n++) {
        OplTimer& t = opl.timer[n];
        bool start = value & OPL_TIMER_START[n];
        if (start && !t.running) {
            t.period = (256 - opl.regs[0][OPL_TIMER1_REG + n]) * OPL_TIMER_STEP_UNITS[n];
            t.next_overflow = pc_clock_units() + t.period;
        }
        t.running = start;
    }
}

static void data_write(int bank, uint8_t value) {
    uint8_t reg = opl.index[bank];
    if (opl_log.size() >= OPL_LOG_MAX) opl_log.erase(opl_log.begin(), opl_log.begin() + OPL_LOG_MAX / 2);
    opl_log.push_back({uint8_t(bank), reg, value});
    if (bank == 0 && reg == OPL_TIMER_CONTROL) {
        timer_control(value);
        return;
    }
    if (bank == 0 && (reg == OPL_TIMER1_REG || reg == OPL_TIMER2_REG)) {
        opl.regs[0][reg] = value;
        return;
    }
    sound_catch_up();
    opl.regs[bank][reg] = value;
    OPL3_WriteReg(synth, uint16_t(bank << 8 | reg), value);
}

static void opl_out(uint16_t port, uint8_t value) {
    int bank = (port - OPL_BASE) >> 1;
    if ((port - OPL_BASE) & 1) data_write(bank, value);
    else opl.index[bank] = value;
}

// Bits 7-5: either flag, timer 1, timer 2. Bits 2-1 read 0, which marks an OPL3.
static uint8_t opl_in(uint16_t port) {
    if (port != OPL_BASE) return 0xFF;
    update_timers();
    return opl.status ? uint8_t(opl.status | OPL_STATUS_IRQ) : 0;
}

void opl_render(size_t n, int32_t* out) {
    if (opl_at_rest()) return;
    synthesized += n;
    for (size_t i = 0; i < n; i++) {
        int16_t stereo[2];
        OPL3_GenerateResampled(synth, stereo);
        out[i] += (int32_t(stereo[0]) + stereo[1]) / 2;
    }
}

void opl_reset() {
    opl = OplState{};
    opl_log.clear();
    synthesized = 0;
    if (!synth) synth = new opl3_chip;
    OPL3_Reset(synth, PC_SOUND_RATE);
    pc_ports_map(OPL_BASE, 4, opl_in, opl_out);
}

uint8_t pc_opl_register(int bank, uint8_t reg) { return opl.regs[bank & 1][reg]; }
uint64_t pc_opl_synthesized() { return synthesized; }

size_t pc_opl_log(const PcOplWrite** entries) {
    *entries = opl_log.data();
    return opl_log.size();
}
