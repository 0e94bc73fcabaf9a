// Moving the voices on over samples that nobody hears (sound off, or more than the buffer
// holds): the oscillators, noise registers and envelopes are computed in closed form and end
// exactly where rendering each sample would have left them, so the sound is the same when it
// is heard again.
#include "sound/dsp/dsp.h"

constexpr int32_t PHASE_MASK = SYN_PHASE_UNITS - 1;
constexpr int64_t NOISE_PHASE_UNITS = 256;
constexpr int32_t SYNC_BIT = 2;
constexpr int32_t LEVEL_MAX = 255;

// One voice's oscillator over n samples, when no hard sync can reset it meanwhile.
static void syn_osc_advance(SynVoice& voice, uint8_t control, uint32_t n) {
    if (control & SID_TEST) {
        syn_test_reset(voice);
        return;
    }
    // The fraction carries once each time it runs below zero, at most once a sample.
    int64_t fraction = int64_t(voice.frac_acc) - int64_t(n) * voice.frac_step;
    int64_t carries = fraction < 0 ? (SYN_PHASE_FRACTION - 1 - fraction) / SYN_PHASE_FRACTION : 0;
    voice.frac_acc = int32_t(fraction + carries * SYN_PHASE_FRACTION);
    int64_t units = int64_t(n) * voice.step + carries;
    voice.phase = int32_t((voice.phase + units) & PHASE_MASK);
    // The noise register is clocked once in each sample in which its phase passes 255: every
    // sample once the step is that large, otherwise once per 256 units.
    int64_t noise_units = voice.noise_phase + units;
    int64_t clocks = voice.step >= NOISE_PHASE_UNITS ? int64_t(n) : noise_units / NOISE_PHASE_UNITS;
    voice.noise_phase = int32_t(noise_units & (NOISE_PHASE_UNITS - 1));
    if (clocks == 0) return;
    for (int64_t i = 1; i < clocks; i++) syn_shift_noise(voice);
    syn_clock_noise(voice);
}

static void syn_oscillators_advance(uint32_t n) {
    const uint8_t controls[3] = {sid_regs[SID_CONTROL], sid_regs[SID_VOICE_REGISTERS + SID_CONTROL],
                                 sid_regs[2 * SID_VOICE_REGISTERS + SID_CONTROL]};
    bool sync = false;
    for (const SynVoice& voice : syn_voices) sync |= (voice.mod_flags & SYNC_BIT) != 0;
    if (!sync) {
        for (int v = 0; v < 3; v++) syn_osc_advance(syn_voices[v], controls[v], n);
        return;
    }
    // A wrap may reset the next voice: sample by sample, in the order the mixer steps them.
    for (uint32_t i = 0; i < n; i++) {
        for (int v = 0; v < 3; v++) {
            if (controls[v] & SID_TEST) syn_test_reset(syn_voices[v]);
            else syn_osc_step(syn_voices[v]);
        }
    }
}

// Extra levels from the rate's accumulator over j samples: it loses `sub` a sample and gains
// `reload` (one more level) each time it runs below zero, at most once a sample.
static int64_t syn_env_wraps(const SynVoice& voice, int64_t j) {
    int64_t owed = j * voice.env_sub - voice.env_acc;
    return owed > 0 ? (owed + voice.env_reload - 1) / voice.env_reload : 0;
}

// The level after j samples of the current attack (direction +1) or decay and release (-1).
static int64_t syn_env_level_after(const SynVoice& voice, int64_t j, int direction) {
    return voice.env_level + direction * (j * voice.env_step + syn_env_wraps(voice, j));
}

// The first of samples 1..n after which the phase has ended (its level reached `bound`), or 0.
static int64_t syn_env_phase_end(const SynVoice& voice, int64_t n, int direction, int64_t bound) {
    auto ended = [&](int64_t j) {
        int64_t level = syn_env_level_after(voice, j, direction);
        return direction > 0 ? level > bound : level <= bound;
    };
    if (!ended(n)) return 0;
    int64_t low = 1, high = n;   // the level moves one way only: the first end is found by halving
    while (low < high) {
        int64_t mid = low + (high - low) / 2;
        if (ended(mid)) high = mid;
        else low = mid + 1;
    }
    return low;
}

static void syn_env_move(SynVoice& voice, int64_t j, int direction) {
    int64_t wraps = syn_env_wraps(voice, j);
    voice.env_level = int32_t(syn_env_level_after(voice, j, direction));
    voice.env_acc = int32_t(voice.env_acc - j * voice.env_sub + wraps * voice.env_reload);
}

static void syn_envelope_advance(int v, int64_t n) {
    SynVoice& voice = syn_voices[v];
    while (n > 0) {
        switch (voice.env_state) {
        case ENV_ATTACK: {
            int64_t end = syn_env_phase_end(voice, n, +1, LEVEL_MAX - 1);
            syn_env_move(voice, end ? end : n, +1);
            if (!end) return;
            voice.env_level = LEVEL_MAX;
            voice.env_state = ENV_DECAY;
            syn_take_rate(voice, syn_decay_rates[sid_regs[SID_VOICE_REGISTERS * v + SID_ATTACK_DECAY] & 15]);
            n -= end;
            break;
        }
        case ENV_DECAY: {
            int64_t end = syn_env_phase_end(voice, n, -1, voice.sustain_level);
            syn_env_move(voice, end ? end : n, -1);
            if (!end) return;
            voice.env_level = voice.sustain_level;
            voice.env_state = ENV_SUSTAIN;
            n -= end;
            break;
        }
        case ENV_RELEASE: {
            int64_t end = syn_env_phase_end(voice, n, -1, 0);
            syn_env_move(voice, end ? end : n, -1);
            if (!end) return;
            voice.env_level = 0;
            voice.env_state = ENV_OFF;
            return;
        }
        case ENV_SUSTAIN:
            voice.env_level = voice.sustain_level;
            return;
        default:
            return;
        }
    }
}

void syn_advance(uint32_t samples) {
    if (samples == 0) return;
    syn_oscillators_advance(samples);
    for (int v = 0; v < 3; v++) syn_envelope_advance(v, samples);
}
