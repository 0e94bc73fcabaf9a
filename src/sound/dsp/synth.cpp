// The synthesizer's voices: oscillators, noise, envelopes and the mixer, rendered lazily from
// the next due sample up to the current cycle.
#include "core/sched.h"
#include "sound/dsp/dsp.h"

// Linked and seeded from the start, so the register operations are safe before init.
static constexpr SynVoice syn_voice_at_start(int32_t v) {
    SynVoice voice{};
    voice.lfsr = int32_t(SID_NOISE_SEED);
    voice.ring_source = (v + 2) % 3;
    voice.sync_target = (v + 1) % 3;
    return voice;
}

SynVoice syn_voices[3] = {syn_voice_at_start(0), syn_voice_at_start(1), syn_voice_at_start(2)};
uint8_t syn_samples[SYN_BUFFER_SAMPLES];
int syn_sample_count;
int32_t syn_sample_frac;

constexpr int32_t PHASE_MASK = SYN_PHASE_UNITS - 1;
constexpr int32_t NOISE_PHASE_MASK = 255;
constexpr int32_t PHASE_HALF = SYN_PHASE_UNITS / 2;
constexpr int32_t NOISE_AFTER_TEST = 0xFE;
constexpr int32_t SYNC_BIT = 2;
constexpr int32_t MIX_SCALE = 768;     // three voices' sum / 256 is at most 762

void syn_link_voices() {
    for (int v = 0; v < 3; v++) {
        SynVoice& voice = syn_voices[v];
        voice.mod_flags = 0;
        voice.ring_source = (v + 2) % 3;
        voice.sync_target = (v + 1) % 3;
        voice.lfsr = int32_t(SID_NOISE_SEED);
    }
}

void syn_shift_noise(SynVoice& voice) {
    voice.lfsr = int32_t(sid_noise_shift(uint32_t(voice.lfsr)));
}

void syn_clock_noise(SynVoice& voice) {
    voice.noise_out = sid_noise_output(uint32_t(voice.lfsr));
    syn_shift_noise(voice);
}

void syn_osc_step(SynVoice& voice) {
    voice.frac_acc -= voice.frac_step;
    if (voice.frac_acc < 0) {
        voice.frac_acc += int32_t(SYN_PHASE_FRACTION);
        voice.phase++;
        voice.noise_phase++;
    }
    voice.phase += voice.step;
    if (voice.phase > PHASE_MASK) {
        voice.phase &= PHASE_MASK;
        if (voice.mod_flags & SYNC_BIT) {
            SynVoice& target = syn_voices[voice.sync_target];
            target.phase = 0;
            target.noise_phase = 0;
            target.frac_acc = int32_t(SYN_PHASE_FRACTION);
        }
    }
    // The noise register is clocked at most once per sample, once per 256 phase units.
    voice.noise_phase += voice.step;
    if (voice.noise_phase > NOISE_PHASE_MASK) {
        voice.noise_phase &= NOISE_PHASE_MASK;
        syn_clock_noise(voice);
    }
}

void syn_test_reset(SynVoice& voice) {
    voice.lfsr = int32_t(SID_NOISE_SEED);
    voice.noise_out = NOISE_AFTER_TEST;
    voice.frac_acc = 0;
    voice.phase = 0;
    voice.noise_phase = 0;
}

int syn_waveform(int v, uint8_t control) {
    SynVoice& voice = syn_voices[v];
    if (control & SID_TEST) {
        syn_test_reset(voice);
        return 0;
    }
    // Without a waveform the voice is silent, but its oscillator runs on as the chip's does:
    // it still syncs and ring-modulates the next voice.
    if ((control & SID_WAVEFORMS) == 0) {
        syn_osc_step(voice);
        return 0;
    }
    int value = 255;
    if (control & SID_TRI) {
        // Deliberately unlike the chip: ring modulation is a square of the two phases' top bits.
        if (control & SID_RING)
            value &= syn_pulse[syn_voices[voice.ring_source].phase + PHASE_HALF] ^ syn_pulse[voice.phase + PHASE_HALF];
        else
            value &= syn_triangle[voice.phase];
    }
    if (control & SID_SAW) value &= syn_sawtooth[voice.phase];
    if (control & SID_PULSE) value &= syn_pulse[voice.phase + voice.pw_offset];
    if (control & SID_NOISE) value &= voice.noise_out;
    syn_osc_step(voice);
    return value;
}

void syn_take_rate(SynVoice& voice, const EnvRate& rate) {
    voice.env_step = rate.step;
    voice.env_sub = rate.sub;
    voice.env_reload = rate.reload;
    voice.env_acc = rate.reload;
}

// Moves the accumulator one sample on: true when it wrapped (one more level).
static bool syn_env_tick(SynVoice& voice) {
    voice.env_acc -= voice.env_sub;
    if (voice.env_acc >= 0) return false;
    voice.env_acc += voice.env_reload;
    return true;
}

int syn_env_step(int v) {
    SynVoice& voice = syn_voices[v];
    switch (voice.env_state) {
    case ENV_ATTACK:
        voice.env_level += voice.env_step;
        if (syn_env_tick(voice)) voice.env_level++;
        if (voice.env_level > 254) {
            voice.env_level = 255;
            voice.env_state = ENV_DECAY;
            syn_take_rate(voice, syn_decay_rates[sid_regs[SID_VOICE_REGISTERS * v + SID_ATTACK_DECAY] & 15]);
        }
        break;
    case ENV_DECAY:
        voice.env_level -= voice.env_step;
        if (syn_env_tick(voice)) voice.env_level--;
        if (voice.env_level <= voice.sustain_level) {
            voice.env_level = voice.sustain_level;
            voice.env_state = ENV_SUSTAIN;
        }
        break;
    case ENV_SUSTAIN:
        voice.env_level = voice.sustain_level;
        break;
    case ENV_RELEASE:
        voice.env_level -= voice.env_step;
        if (syn_env_tick(voice)) voice.env_level--;
        if (voice.env_level <= 0) {
            voice.env_level = 0;
            voice.env_state = ENV_OFF;
        }
        break;
    default:
        break;
    }
    return voice.env_level;
}

void syn_mix_sample() {
    int32_t sum = syn_waveform(0, sid_regs[SID_CONTROL]) * syn_env_step(0);
    sum += syn_waveform(1, sid_regs[SID_VOICE_REGISTERS + SID_CONTROL]) * syn_env_step(1);
    // Voice 3 switched off is not heard, but its oscillator and envelope run on.
    int32_t voice3 = syn_waveform(2, sid_regs[2 * SID_VOICE_REGISTERS + SID_CONTROL]) * syn_env_step(2);
    if (!(sid_regs[SID_MODE_VOLUME] & SID_VOICE3_OFF)) sum += voice3;
    int32_t s = sum / 256;
    int32_t vol = sid_regs[SID_MODE_VOLUME] & 15;
    // Silence is 17 x volume; a full signal pulls the sample towards 0.
    syn_samples[syn_sample_count++] = uint8_t((vol * 17 * MIX_SCALE - s * vol * 17) / MIX_SCALE);
}

// The samples whose time comes before Cycle, for a cursor that many cycles behind it.
static uint32_t syn_samples_due(int32_t behind) {
    constexpr int64_t per_sample = int64_t(SYN_CYCLES_PER_SAMPLE) * SYN_CYCLE_FRACTION + SYN_CYCLE_FRACTION_PER_SAMPLE;
    int64_t distance = int64_t(behind) * SYN_CYCLE_FRACTION - syn_sample_frac;
    return uint32_t((distance + per_sample - 1) / per_sample);
}

static void syn_move_cursor(uint32_t samples) {
    int64_t fraction = syn_sample_frac + int64_t(samples) * SYN_CYCLE_FRACTION_PER_SAMPLE;
    sid_sample_cycle += samples * SYN_CYCLES_PER_SAMPLE + uint32_t(fraction / SYN_CYCLE_FRACTION);
    syn_sample_frac = int32_t(fraction % SYN_CYCLE_FRACTION);
}

void syn_catch_up() {
    // The cursor is compared as a signed distance, so one that a rebase moved below 0 still
    // catches up.
    int32_t behind = int32_t(Cycle - sid_sample_cycle);
    if (behind <= 0) return;
    uint32_t due = syn_samples_due(behind);
    // While sound is off, and beyond what the buffer holds, the voices move on unheard.
    uint32_t room = uint32_t(SYN_BUFFER_SAMPLES - syn_sample_count);
    uint32_t heard = SidOff != 0 ? 0 : due < room ? due : room;
    for (uint32_t i = 0; i < heard; i++) syn_mix_sample();
    if (due > heard) syn_advance(due - heard);
    syn_move_cursor(due);
}
