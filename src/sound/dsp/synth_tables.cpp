// The synthesizer's waveform tables and envelope rates, built once when sound starts.
#include "core/sched.h"
#include "sound/dsp/dsp.h"

uint8_t syn_triangle[SYN_PHASE_UNITS];
uint8_t syn_sawtooth[SYN_PHASE_UNITS];
uint8_t syn_pulse[2 * SYN_PHASE_UNITS];
EnvRate syn_attack_rates[16];
EnvRate syn_decay_rates[16];

constexpr uint32_t ENV_LEVELS_TIMES_CLOCK = 255u * PAL_CLOCK_HZ;   // 251,238,240
constexpr int32_t ENV_ACC_PER_PHASE = 255000;   // 255 levels in thousandths of a sample
constexpr int DECAY_SLOWDOWN = 3;               // decay and release take three attack times

static void syn_build_waveforms() {
    const int half = SYN_PHASE_UNITS / 2;
    for (int i = 0; i < SYN_PHASE_UNITS; i++) {
        // Each triangle level is held 8 phase units: 0 up to 255 and back down.
        syn_triangle[i] = uint8_t(i < half ? i / 8 : 255 - (i - half) / 8);
        syn_sawtooth[i] = uint8_t(i / 16);
    }
    // Entry phase + pw_offset is the pulse output; entry phase + 2048 the phase's top bit.
    for (int i = 0; i < 2 * SYN_PHASE_UNITS; i++) syn_pulse[i] = i < SYN_PHASE_UNITS ? 0 : 255;
}

// Each rate moves the level over T cycles at the rate the card plays: whole levels per sample,
// and one more each time the accumulator (thousandths of a sample) runs out.
static EnvRate syn_rate(uint32_t cycles, uint32_t level_rate) {
    EnvRate rate;
    rate.step = int32_t(uint64_t(level_rate) * SYN_US_PER_SAMPLE / US_PER_SECOND);
    rate.reload = int32_t(double(cycles) * 1000.0 * US_PER_SECOND / (double(PAL_CLOCK_HZ) * SYN_US_PER_SAMPLE));
    rate.sub = ENV_ACC_PER_PHASE - rate.reload * rate.step;
    return rate;
}

static void syn_build_rate_tables() {
    for (int n = 0; n < 16; n++) {
        uint32_t t = SID_ENV_TIMES[n];
        uint32_t q = ENV_LEVELS_TIMES_CLOCK / t;   // levels per second over one attack time
        syn_attack_rates[n] = syn_rate(t, q);
        syn_decay_rates[n] = syn_rate(DECAY_SLOWDOWN * t, q / DECAY_SLOWDOWN);
    }
}

void syn_build_tables() {
    syn_build_waveforms();
    syn_build_rate_tables();
}
