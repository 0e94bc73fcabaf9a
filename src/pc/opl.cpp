// The OPL3 FM chip at ports 0x388-0x38B: two register banks behind index and data ports, the
// status register with both timers (80 us and 320 us steps) and their flags, and the sound
// itself from the Nuked OPL3 core of libadplug. The timers run on the PC's clock; the port
// accesses themselves cost about a microsecond each, so a status-polling loop sees them expire.
// The core is driven through its own interface (the one CNemuopl wraps), so that its envelopes
// can be seen: while no operator can sound, nothing is synthesized and the chip gives zeros;
// while only steady notes sound, a path of its own computes just those (below).
// The core's functions are C; its header does not say so.
extern "C" {
#include <adplug/nukedopl.h>
}

#include <cmath>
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

// ---- Steady notes without the core ----
// Often one channel holds a note at a steady level while every other operator rests (the FM
// build's low tone on an idle screen). The core would still compute all 36 operators for every
// sample; the steady path computes only the operators whose output can change, and keeps the
// core's state as the core would have left it (all but each operator's envelope increment,
// which the core works out afresh from its timer before it uses it), so the core takes over at
// any sample as if it had run throughout. The test that renders both ways holds it to the core,
// sample for sample.
constexpr int OPL_SLOTS = 36;
constexpr int OPL_CHANNELS = 18;
constexpr int OPL_SINE_STEPS = 256;            // a quarter wave of the log-sine table
constexpr int OPL_RESAMPLE_FRACTION = 1 << 10; // the core's resampler counts in 1/1024 samples
constexpr uint8_t OPL_EG_SUSTAIN = 3;          // the core's envelope phase that holds a level
constexpr uint8_t OPL_RHYTHM_ON = 0x20;
constexpr uint8_t OPL_TWO_OPERATORS = 0;       // the core's channel type of a plain channel
constexpr uint8_t OPL_TREMOLO_STEPS = 210;
constexpr uint32_t OPL_NOISE_TAPS = 0x800302;
// The core mixes the left side after its first 15 operators and the right after 33.
constexpr int OPL_LEFT_MIX_AFTER = 15, OPL_RIGHT_MIX_AFTER = 33;
static const uint8_t OPL_MULTIPLIER[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
static uint16_t opl_log_sine[OPL_SINE_STEPS];  // the chip's ROMs: -log2 of a quarter sine, and
static uint16_t opl_exp[OPL_SINE_STEPS];       // 2^x, both in 1/256 steps

struct OplSteady {
    bool allowed = true;
    int slots;                       // the operators computed, in the core's order
    opl3_slot* slot[OPL_SLOTS];
    uint32_t step[OPL_SLOTS];        // their phase steps
    bool sounding[OPL_SLOTS];        // a held sine; otherwise at rest (silent but for the sign)
    int channels;                    // the channels whose output can change
    opl3_channel* channel[OPL_CHANNELS];
};
static OplSteady steady;

static void opl_build_tables() {
    const double pi = std::acos(-1.0);
    for (int i = 0; i < OPL_SINE_STEPS; i++) {
        opl_log_sine[i] = uint16_t(std::lround(-std::log2(std::sin((i + 0.5) * pi / (2 * OPL_SINE_STEPS))) * 256));
        opl_exp[i] = uint16_t(std::lround(std::exp2((OPL_SINE_STEPS - 1 - i) / 256.0) * 1024));
    }
}

// The sine operator at a 10-bit phase and an envelope attenuation, as the chip computes it.
static int16_t opl_sine(uint32_t phase, uint32_t envelope) {
    phase &= 0x3FF;
    const uint16_t negative = phase & 0x200 ? 0xFFFF : 0;
    uint32_t level = opl_log_sine[phase & 0x100 ? (phase & 0xFF) ^ 0xFF : phase & 0xFF] + (envelope << 3);
    if (level > 0x1FFF) level = 0x1FFF;
    return int16_t(uint16_t((opl_exp[level & 0xFF] << 1) >> (level >> 8)) ^ negative);
}

// An operator at full attenuation gives 0, or -1 where its waveform takes the negative sign.
// Waveforms 2, 4 and 5 are left to the core.
static bool opl_rest_waveform_known(uint8_t waveform) {
    return waveform == 0 || waveform == 1 || waveform == 3 || waveform == 6 || waveform == 7;
}
static int16_t opl_rest_output(uint8_t waveform, uint32_t phase) {
    const bool signed_half = waveform == 0 || waveform == 6 || waveform == 7;
    return signed_half && (phase & 0x200) ? -1 : 0;
}

static uint32_t opl_phase_step(const opl3_slot& slot) {
    return ((uint32_t(slot.channel->f_num) << slot.channel->block) >> 1) * OPL_MULTIPLIER[slot.reg_mult] >> 1;
}

// The attenuation the core gives an operator at every sample: envelope, total level, key scaling
// and tremolo, at most silence.
static const uint8_t OPL_KSL_SHIFT[4] = {8, 1, 2, 0};
static int16_t opl_envelope_out(const opl3_slot& slot) {
    const int32_t out = slot.eg_rout + (slot.reg_tl << 2) + (slot.eg_ksl >> OPL_KSL_SHIFT[slot.reg_ksl]) + *slot.trem;
    return int16_t(out > OPL_ENVELOPE_SILENT ? OPL_ENVELOPE_SILENT : out);
}

static bool opl_slot_at_rest(const opl3_slot& slot) {
    return slot.key == 0 && slot.eg_rout >= OPL_ENVELOPE_SILENT;
}

// A resting operator whose phase stands still in the first quarter, with nothing fed back,
// gives 0 for good.
static bool opl_silent_for_good(const opl3_slot& slot) {
    return opl_slot_at_rest(slot) && opl_phase_step(slot) == 0 && slot.out == 0 && slot.prout == 0 && slot.fbmod == 0 &&
           ((slot.pg_phase >> 9) & 0x3FF) < 0x100;
}

// Every operator is silent for good, rests with a known waveform, or holds a sine note at a
// sustained level without tremolo; no vibrato anywhere, no rhythm mode, no four-operator
// channel among those that can change. Then the steady path knows all the core would do.
static bool opl_steady() {
    steady.slots = steady.channels = 0;
    if (!steady.allowed || (synth->rhy & OPL_RHYTHM_ON)) return false;
    bool changing[OPL_CHANNELS] = {};
    for (const opl3_slot& slot : synth->slot) {
        if (slot.reg_vib) return false;
        if (!opl_silent_for_good(slot)) changing[slot.channel - synth->channel] = true;
    }
    for (int n = 0; n < OPL_SLOTS; n++) {
        opl3_slot& slot = synth->slot[n];
        if (!changing[slot.channel - synth->channel]) continue;
        const bool sounding = !opl_slot_at_rest(slot);
        if (sounding && (slot.key == 0 || slot.eg_gen != OPL_EG_SUSTAIN || !slot.reg_type || slot.reg_wf != 0 ||
                         slot.trem != reinterpret_cast<const Bit8u*>(&synth->zeromod)))
            return false;
        if (!sounding && !opl_rest_waveform_known(slot.reg_wf)) return false;
        if (sounding) slot.eg_out = opl_envelope_out(slot);   // as the core's next sample sets it
        steady.slot[steady.slots] = &slot;
        steady.step[steady.slots] = opl_phase_step(slot);
        steady.sounding[steady.slots++] = sounding;
    }
    for (int c = 0; c < OPL_CHANNELS; c++) {
        if (!changing[c]) continue;
        if (synth->channel[c].chtype != OPL_TWO_OPERATORS) return false;
        steady.channel[steady.channels++] = &synth->channel[c];
    }
    return steady.slots > 0;
}

static int16_t opl_clip(int32_t sample) { return int16_t(sample > INT16_MAX ? INT16_MAX : sample < INT16_MIN ? INT16_MIN : sample); }

// One side's mix of the channels that can change (the others give 0).
static int32_t opl_steady_mix(bool right) {
    int32_t mix = 0;
    for (int c = 0; c < steady.channels; c++) {
        const opl3_channel& ch = *steady.channel[c];
        const int16_t sum = int16_t(*ch.out[0] + *ch.out[1] + *ch.out[2] + *ch.out[3]);
        mix += int16_t(sum & (right ? ch.chb : ch.cha));
    }
    return mix;
}

// The operators of the steady path from first up to (not including) slot number end.
static int opl_steady_operators(int first, int end) {
    int k = first;
    for (; k < steady.slots && steady.slot[k] - synth->slot < end; k++) {
        opl3_slot& slot = *steady.slot[k];
        const uint8_t feedback = slot.channel->fb;
        slot.fbmod = feedback ? int16_t((slot.prout + slot.out) >> (9 - feedback)) : 0;
        slot.prout = slot.out;
        slot.pg_phase += steady.step[k];
        const uint32_t phase = (slot.pg_phase >> 9) + uint32_t(*slot.mod);
        slot.out = steady.sounding[k] ? opl_sine(phase, uint32_t(slot.eg_out)) : opl_rest_output(slot.reg_wf, phase & 0x3FF);
    }
    return k;
}

// One sample of the core (OPL3_Generate) while opl_steady holds.
static void opl_steady_generate(int16_t* stereo) {
    opl3_chip& chip = *synth;
    stereo[1] = opl_clip(chip.mixbuff[1]);
    int k = opl_steady_operators(0, OPL_LEFT_MIX_AFTER);
    chip.mixbuff[0] = opl_steady_mix(false);
    stereo[0] = opl_clip(chip.mixbuff[0]);
    k = opl_steady_operators(k, OPL_RIGHT_MIX_AFTER);
    chip.mixbuff[1] = opl_steady_mix(true);
    opl_steady_operators(k, OPL_SLOTS);
    if ((chip.timer & 0x3F) == 0x3F) chip.tremolopos = uint8_t((chip.tremolopos + 1) % OPL_TREMOLO_STEPS);
    chip.tremolo = uint8_t((chip.tremolopos < OPL_TREMOLO_STEPS / 2 ? chip.tremolopos : OPL_TREMOLO_STEPS - chip.tremolopos) >>
                           chip.tremoloshift);
    if ((chip.timer & 0x3FF) == 0x3FF) chip.vibpos = (chip.vibpos + 1) & 7;
    chip.timer++;
    if (chip.noise & 1) chip.noise ^= OPL_NOISE_TAPS;
    chip.noise >>= 1;
    chip.writebuf_samplecnt++;
}

// OPL3_GenerateResampled over the steady path.
static void opl_steady_resampled(int16_t* stereo) {
    opl3_chip& chip = *synth;
    while (chip.samplecnt >= chip.rateratio) {
        chip.oldsamples[0] = chip.samples[0];
        chip.oldsamples[1] = chip.samples[1];
        opl_steady_generate(chip.samples);
        chip.samplecnt -= chip.rateratio;
    }
    for (int side = 0; side < 2; side++)
        stereo[side] = int16_t((chip.oldsamples[side] * (chip.rateratio - chip.samplecnt) +
                                chip.samples[side] * chip.samplecnt) / chip.rateratio);
    chip.samplecnt += OPL_RESAMPLE_FRACTION;
}

void pc_opl_allow_steady_path(bool allowed) { steady.allowed = allowed; }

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
    void (*generate)(int16_t*) = opl_steady() ? opl_steady_resampled : [](int16_t* stereo) {
        OPL3_GenerateResampled(synth, stereo);
    };
    for (size_t i = 0; i < n; i++) {
        int16_t stereo[2];
        generate(stereo);
        out[i] += (int32_t(stereo[0]) + stereo[1]) / 2;
    }
}

void opl_reset() {
    opl = OplState{};
    opl_log.clear();
    synthesized = 0;
    if (!synth) {
        synth = new opl3_chip;
        opl_build_tables();
    }
    OPL3_Reset(synth, PC_SOUND_RATE);
    pc_ports_map(OPL_BASE, 4, opl_in, opl_out);
}

uint8_t pc_opl_register(int bank, uint8_t reg) { return opl.regs[bank & 1][reg]; }
uint64_t pc_opl_synthesized() { return synthesized; }

size_t pc_opl_log(const PcOplWrite** entries) {
    *entries = opl_log.data();
    return opl_log.size();
}
