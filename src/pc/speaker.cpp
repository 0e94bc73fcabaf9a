// The PC speaker: channel 2 of the interval timer as a square wave of 1193182 / divisor Hz,
// reaching the cone while port 0x61 has both the timer gate (bit 0) and the speaker data bit
// (bit 1) set. Other combinations hold the cone still, which sounds as silence.
#include "pc/pc_devices.h"

#if !defined(__SIZEOF_INT128__)
#error "the clock conversions below need unsigned __int128"
#endif

constexpr uint64_t SPEAKER_PIT_HZ = 1193182;
constexpr uint32_t SPEAKER_FULL_COUNT = 0x10000;     // a count of 0 counts 65536
constexpr uint8_t SPEAKER_BITS = 0x03;
constexpr int32_t SPEAKER_LEVEL = 8000;

struct SpeakerState {
    bool sounding;            // gate and data both on
    uint32_t divisor;         // channel 2's count, 1-65536
    uint64_t phase_start;     // clock units where the wave's current run began
};

static SpeakerState spk;

static uint32_t current_divisor() {
    uint16_t count = pc_pit_channel2_count();
    return count ? count : SPEAKER_FULL_COUNT;
}

// Raising the gate or loading a count starts the square wave afresh.
void speaker_changed() {
    bool sounding = (pc_port61() & SPEAKER_BITS) == SPEAKER_BITS;
    uint32_t divisor = current_divisor();
    if ((sounding && !spk.sounding) || divisor != spk.divisor) spk.phase_start = pc_clock_units();
    spk.sounding = sounding;
    spk.divisor = divisor;
}

double pc_speaker_hz() { return spk.sounding ? double(SPEAKER_PIT_HZ) / spk.divisor : 0.0; }

void speaker_render(uint64_t first, size_t n, int32_t* out) {
    if (!spk.sounding) return;
    // Half periods since the run began: elapsed * 2 * input clock / (divisor * units per second).
    unsigned __int128 half_period = (unsigned __int128)spk.divisor * PC_UNITS_PER_SECOND;
    for (size_t i = 0; i < n; i++) {
        uint64_t t = sound_sample_units(first + i);
        uint64_t elapsed = t > spk.phase_start ? t - spk.phase_start : 0;
        uint64_t halves = uint64_t((unsigned __int128)elapsed * 2 * SPEAKER_PIT_HZ / half_period);
        out[i] += halves & 1 ? -SPEAKER_LEVEL : SPEAKER_LEVEL;
    }
}

void speaker_reset() {
    spk = SpeakerState{};
    spk.divisor = current_divisor();
}
