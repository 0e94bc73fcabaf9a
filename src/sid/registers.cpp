// The SID's registers as the 6510 sees them: write handlers that hand each byte to the sound
// back end and keep the register image and gate bookkeeping, and the four readable registers.
#include <cstring>

#include "core/sched.h"
#include "sid/sid.h"

int SidOff;
uint8_t sid_regs[SID_REGISTER_IMAGE_SIZE];
uint32_t sid_sample_cycle;
uint32_t sid_noise_lfsr = SID_NOISE_SEED;
SidGateShadow sid_gate[3];

// A voice sounds when a waveform is selected and TEST is clear; $D418 bit 7 silences voice 3.
static int32_t sid_voice_audible(int v, uint8_t control, uint8_t mode_volume) {
    if ((control & SID_WAVEFORMS) == 0 || (control & SID_TEST)) return 0;
    if (v == 2 && (mode_volume & SID_VOICE3_OFF)) return 0;
    return 1;
}

static void sid_write_control(int v, uint8_t value) {
    int offset = SID_VOICE_REGISTERS * v + SID_CONTROL;
    uint8_t old = sid_regs[offset];
    sid_backend_write_control(v, value);
    SidGateShadow& gate = sid_gate[v];
    // Only a GATE edge starts attack or release; rewriting the same GATE changes nothing.
    if ((value ^ old) & SID_GATE) {
        gate.gate_cycle = Cycle;
        gate.state = (value & SID_GATE) ? ENV_ATTACK : ENV_RELEASE;
    }
    gate.audible = sid_voice_audible(v, value, sid_regs[SID_MODE_VOLUME]);
    sid_regs[offset] = value;
}

static void sid_write_d400(uint32_t, uint8_t value) { sid_backend_write_freq_lo(0, value); sid_regs[0x00] = value; }
static void sid_write_d401(uint32_t, uint8_t value) { sid_backend_write_freq_hi(0, value); sid_regs[0x01] = value; }
static void sid_write_d402(uint32_t, uint8_t value) { sid_backend_write_pw_lo(0, value); sid_regs[0x02] = value; }
static void sid_write_d403(uint32_t, uint8_t value) { sid_backend_write_pw_hi(0, value); sid_regs[0x03] = value; }
static void sid_write_d404(uint32_t, uint8_t value) { sid_write_control(0, value); }
static void sid_write_d405(uint32_t, uint8_t value) { sid_backend_write_ad(0, value); sid_regs[0x05] = value; }
static void sid_write_d406(uint32_t, uint8_t value) { sid_backend_write_sr(0, value); sid_regs[0x06] = value; }
static void sid_write_d407(uint32_t, uint8_t value) { sid_backend_write_freq_lo(1, value); sid_regs[0x07] = value; }
static void sid_write_d408(uint32_t, uint8_t value) { sid_backend_write_freq_hi(1, value); sid_regs[0x08] = value; }
static void sid_write_d409(uint32_t, uint8_t value) { sid_backend_write_pw_lo(1, value); sid_regs[0x09] = value; }
static void sid_write_d40a(uint32_t, uint8_t value) { sid_backend_write_pw_hi(1, value); sid_regs[0x0A] = value; }
static void sid_write_d40b(uint32_t, uint8_t value) { sid_write_control(1, value); }
static void sid_write_d40c(uint32_t, uint8_t value) { sid_backend_write_ad(1, value); sid_regs[0x0C] = value; }
static void sid_write_d40d(uint32_t, uint8_t value) { sid_backend_write_sr(1, value); sid_regs[0x0D] = value; }
static void sid_write_d40e(uint32_t, uint8_t value) { sid_backend_write_freq_lo(2, value); sid_regs[0x0E] = value; }
static void sid_write_d40f(uint32_t, uint8_t value) { sid_backend_write_freq_hi(2, value); sid_regs[0x0F] = value; }
static void sid_write_d410(uint32_t, uint8_t value) { sid_backend_write_pw_lo(2, value); sid_regs[0x10] = value; }
static void sid_write_d411(uint32_t, uint8_t value) { sid_backend_write_pw_hi(2, value); sid_regs[0x11] = value; }
static void sid_write_d412(uint32_t, uint8_t value) { sid_write_control(2, value); }
static void sid_write_d413(uint32_t, uint8_t value) { sid_backend_write_ad(2, value); sid_regs[0x13] = value; }
static void sid_write_d414(uint32_t, uint8_t value) { sid_backend_write_sr(2, value); sid_regs[0x14] = value; }

// The filter is not emulated: its bytes are kept for the monitor only.
static void sid_write_filter(uint32_t address, uint8_t value) { sid_regs[address & 0x1F] = value; }

static void sid_write_d418(uint32_t, uint8_t value) {
    sid_backend_write_volume(value);
    // The program's byte is kept whether or not sound is on: the back ends apply the mute, so
    // the volume is there again once sound is.
    sid_regs[SID_MODE_VOLUME] = value;
    int control3 = 2 * SID_VOICE_REGISTERS + SID_CONTROL;
    sid_gate[2].audible = sid_voice_audible(2, sid_regs[control3], value);
}

static void sid_write_ignored(uint32_t, uint8_t) {}

// The write-only registers read 0, as the bus leaves them here.
static uint8_t sid_read_zero(uint32_t) { return 0; }
static uint8_t sid_read_paddle(uint32_t) { return SID_PADDLE_VALUE; }

// Deliberately unlike the chip: OSC3 gives the noise register's output bits whatever voice 3
// plays, and each read clocks the register once.
static uint8_t sid_read_osc3(uint32_t) {
    sid_backend_read_osc3();
    uint8_t out = sid_noise_output(sid_noise_lfsr);
    sid_noise_lfsr = sid_noise_shift(sid_noise_lfsr);
    return out;
}

static uint8_t sid_read_env3(uint32_t) {
    sid_backend_read_env3();
    return uint8_t(sid_envelope_level(2));
}

const ReadHandler sid_read_handlers[SID_REGISTER_COUNT] = {
    sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero,
    sid_read_zero,   // voice 1
    sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero,
    sid_read_zero,   // voice 2
    sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero,
    sid_read_zero,   // voice 3
    sid_read_zero, sid_read_zero, sid_read_zero, sid_read_zero,   // filter, mode/volume
    sid_read_paddle, sid_read_paddle,                             // $19, $1A paddles
    sid_read_osc3,                                                // $1B
    sid_read_env3,                                                // $1C
};

const WriteHandler sid_write_handlers[SID_REGISTER_COUNT] = {
    sid_write_d400, sid_write_d401, sid_write_d402, sid_write_d403, sid_write_d404, sid_write_d405,
    sid_write_d406,
    sid_write_d407, sid_write_d408, sid_write_d409, sid_write_d40a, sid_write_d40b, sid_write_d40c,
    sid_write_d40d,
    sid_write_d40e, sid_write_d40f, sid_write_d410, sid_write_d411, sid_write_d412, sid_write_d413,
    sid_write_d414,
    sid_write_filter, sid_write_filter, sid_write_filter,         // $15-$17
    sid_write_d418,
    sid_write_ignored, sid_write_ignored, sid_write_ignored, sid_write_ignored,   // $19-$1C
};

void sid_power_on() {
    memset(sid_regs, 0, sizeof sid_regs);
    memset(sid_gate, 0, sizeof sid_gate);
    sid_noise_lfsr = SID_NOISE_SEED;
    sid_sample_cycle = 0;
}

void sid_reset() {
    SidOff &= SID_OFF_NO_OUTPUT;   // a reset unmutes; no output stays no output
    sid_sample_cycle = 0;
    // Cycle restarts at 0, so the old gate stamps would mean nothing: the envelopes start Off.
    // The register image and the noise register are kept, and audible follows the image.
    for (SidGateShadow& gate : sid_gate) {
        gate.state = ENV_OFF;
        gate.gate_cycle = 0;
    }
}
