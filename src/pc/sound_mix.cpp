// The mixer: the SoundBlaster's DMA output, the OPL3 and the speaker summed into one mono
// stream at PC_SOUND_RATE on the PC's clock. Each device brings the mix up to now before it
// changes what it plays, so every change lands at its own time in the stream.
#include <vector>

#include "pc/pc_devices.h"

#if !defined(__SIZEOF_INT128__)
#error "the clock conversions below need unsigned __int128"
#endif

constexpr size_t MIX_CHUNK = 1024;
constexpr size_t PENDING_MAX = size_t(PC_SOUND_RATE) * 4;     // unread samples kept at most
// In real time a long stretch without a service point (a console read) is not mixed after
// the fact: the stream skips to this much before now.
constexpr uint64_t REAL_CATCH_UP_MAX = PC_SOUND_RATE / 4;
constexpr uint64_t SETTLE_STEP = PC_SOUND_RATE / 1000;       // the devices' tail, a millisecond at a time

struct MixState {
    bool enabled;
    uint64_t mixed;                  // samples mixed since power-on
    std::vector<int16_t> pending;    // mixed, not yet read
};

static MixState mix;

uint64_t sound_sample_units(uint64_t index) {
    return uint64_t((unsigned __int128)index * PC_UNITS_PER_SECOND / PC_SOUND_RATE);
}

// How many samples fall before a time: those whose own time is earlier, so a sample exactly at
// a device change already hears the change, and one just before it does not.
static uint64_t samples_before(uint64_t units) {
    return uint64_t(((unsigned __int128)units * PC_SOUND_RATE + PC_UNITS_PER_SECOND - 1) / PC_UNITS_PER_SECOND);
}

static void mix_up_to(uint64_t target) {
    int32_t sum[MIX_CHUNK];
    while (mix.mixed < target) {
        size_t n = target - mix.mixed < MIX_CHUNK ? size_t(target - mix.mixed) : MIX_CHUNK;
        for (size_t i = 0; i < n; i++) sum[i] = 0;
        sb_render(mix.mixed, n, sum);
        opl_render(n, sum);
        speaker_render(mix.mixed, n, sum);
        if (mix.pending.size() + n > PENDING_MAX)
            mix.pending.erase(mix.pending.begin(), mix.pending.begin() + long(mix.pending.size() + n - PENDING_MAX));
        for (size_t i = 0; i < n; i++)
            mix.pending.push_back(int16_t(sum[i] > INT16_MAX ? INT16_MAX : sum[i] < INT16_MIN ? INT16_MIN : sum[i]));
        mix.mixed += n;
    }
}

void sound_catch_up() {
    if (!mix.enabled) return;
    uint64_t target = samples_before(sb_mix_limit(pc_clock_units()));
    if (target <= mix.mixed) return;
    if (pc_time_mode() == PC_TIME_REAL && target - mix.mixed > REAL_CATCH_UP_MAX)
        mix.mixed = target - REAL_CATCH_UP_MAX;
    mix_up_to(target);
}

void pc_sound_settle() {
    if (!mix.enabled) return;
    sound_catch_up();
    const uint64_t limit = mix.mixed + PC_SB_FADE_US * PC_SOUND_RATE / 1000000;
    while (!sb_settled() && mix.mixed < limit) mix_up_to(mix.mixed + SETTLE_STEP);
}

void pc_sound_enable(bool on) {
    if (on && !mix.enabled) mix.mixed = samples_before(pc_clock_units());
    mix.enabled = on;
    if (!on) mix.pending.clear();
}

size_t pc_sound_read(int16_t* out, size_t max) {
    sound_catch_up();
    size_t n = mix.pending.size() < max ? mix.pending.size() : max;
    for (size_t i = 0; i < n; i++) out[i] = mix.pending[i];
    mix.pending.erase(mix.pending.begin(), mix.pending.begin() + long(n));
    return n;
}

void sound_reset() {
    mix.mixed = 0;
    mix.pending.clear();
}
