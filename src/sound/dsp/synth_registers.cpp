// The register operations of the SoundBlaster builds: each renders up to the current cycle
// with the old register values, then takes the new byte into the voice.
#include "core/sched.h"
#include "sound/dsp/dsp.h"

constexpr int32_t PULSE_WIDTH_MASK = 0xFFF;

static int reg(int v, int offset) { return SID_VOICE_REGISTERS * v + offset; }

// The exact phase step of the frequency value at the rate the card plays: the fraction stays
// below one unit, and the accumulator within one step.
static void syn_set_frequency(int v) {
    int64_t frequency = sid_voice_frequency(v);
    int64_t units = frequency * SYN_PHASE_NUMERATOR;
    SynVoice& voice = syn_voices[v];
    voice.step = int32_t(units / SYN_PHASE_FRACTION);
    voice.frac_step = int32_t(units % SYN_PHASE_FRACTION);
}

static void syn_set_pulse_width(int v) {
    int width = (sid_regs[reg(v, SID_PW_LO)] | sid_regs[reg(v, SID_PW_HI)] << 8) & PULSE_WIDTH_MASK;
    syn_voices[v].pw_offset = SYN_PHASE_UNITS - width;
}

void sid_backend_write_freq_lo(int v, uint8_t value) {
    syn_catch_up();
    sid_regs[reg(v, SID_FREQ_LO)] = value;
    syn_set_frequency(v);
}

void sid_backend_write_freq_hi(int v, uint8_t value) {
    syn_catch_up();
    sid_regs[reg(v, SID_FREQ_HI)] = value;
    syn_set_frequency(v);
}

void sid_backend_write_pw_lo(int v, uint8_t value) {
    syn_catch_up();
    sid_regs[reg(v, SID_PW_LO)] = value;
    syn_set_pulse_width(v);
}

void sid_backend_write_pw_hi(int v, uint8_t value) {
    syn_catch_up();
    sid_regs[reg(v, SID_PW_HI)] = value;
    syn_set_pulse_width(v);
}

void sid_backend_write_control(int v, uint8_t value) {
    syn_catch_up();
    SynVoice& voice = syn_voices[v];
    // The sync request is kept by the voice whose wrap resets this one.
    syn_voices[voice.ring_source].mod_flags = value & (SID_SYNC | SID_RING);
    uint8_t old = sid_regs[reg(v, SID_CONTROL)];
    if (!((value ^ old) & SID_GATE)) return;
    // The level is kept, so an attack starts from wherever the envelope is.
    if (value & SID_GATE) {
        voice.env_state = ENV_ATTACK;
        syn_take_rate(voice, syn_attack_rates[sid_regs[reg(v, SID_ATTACK_DECAY)] >> 4]);
    } else {
        voice.env_state = ENV_RELEASE;
        syn_take_rate(voice, syn_decay_rates[sid_regs[reg(v, SID_SUSTAIN_RELEASE)] & 15]);
    }
}

void sid_backend_write_ad(int v, uint8_t value) {
    syn_catch_up();
    SynVoice& voice = syn_voices[v];
    if (voice.env_state == ENV_ATTACK) syn_take_rate(voice, syn_attack_rates[value >> 4]);
    else if (voice.env_state == ENV_DECAY) syn_take_rate(voice, syn_decay_rates[value & 15]);
}

void sid_backend_write_sr(int v, uint8_t value) {
    syn_catch_up();
    SynVoice& voice = syn_voices[v];
    if (voice.env_state == ENV_RELEASE) syn_take_rate(voice, syn_decay_rates[value & 15]);
    voice.sustain_level = (value >> 4) * 17;
}

void sid_backend_write_volume(uint8_t) { syn_catch_up(); }
void sid_backend_read_osc3() { syn_catch_up(); }
void sid_backend_read_env3() { syn_catch_up(); }

void sid_backend_preinit() {}
void sid_backend_postshutdown() {}
void sid_backend_frame_end() {}
void sid_backend_resume() {}   // the next frame flush starts playback again

void sid_backend_init() {
    syn_link_voices();
    if (SidOff != 0) return;   // -q
    SidOff = SID_OFF_MUTED | SID_OFF_NO_OUTPUT;
    if (sb_init() != 0) return;
    syn_build_tables();
    SidOff = 0;
}

const char SID_BACKEND_BANNER[] = "Sid emulation with DSP";
