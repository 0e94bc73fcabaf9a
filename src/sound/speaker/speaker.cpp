// PC-speaker back end: once per frame one sounding voice, rotating over the voices, is played
// as a square wave from interval-timer channel 2. Only the pitch is reproduced.
#include <cstdint>

#include "core/sched.h"
#include "pc/pc.h"
#include "sid/sid.h"
#include "sound/speaker/spk.h"

int32_t spk_next_voice = 0;
int32_t spk_started;

constexpr uint16_t PIT_CHANNEL2_PORT = 0x42;
constexpr uint16_t PIT_CONTROL_PORT = 0x43;
constexpr uint16_t SYSTEM_CONTROL_PORT = 0x61;
constexpr uint8_t PIT_CHANNEL2_SQUARE_WAVE = 0xB6;   // channel 2, low then high byte, mode 3, binary
constexpr uint8_t SPEAKER_GATE_AND_DATA = 0x03;      // port 0x61 bits 0-1
constexpr uint32_t SPK_MAX_DIVISOR = 0xFFFF;
// Volume nibbles up to this one leave the speaker off.
constexpr int SPK_QUIET_VOLUME = 1;
constexpr int SPK_SHORT_SUSTAIN = 1;

const char SID_BACKEND_BANNER[] = "Sid emulation with SPEAKER";

static void spk_off() {
    pc_outb(SYSTEM_CONTROL_PORT, uint8_t(pc_inb(SYSTEM_CONTROL_PORT) & ~SPEAKER_GATE_AND_DATA));
}

// Frequency values below 311 would need more than 16 bits: they get the lowest tone instead.
uint16_t spk_divisor(uint16_t frequency, bool noise) {
    if (frequency == 0) return uint16_t(SPK_MAX_DIVISOR);
    const uint32_t divisor = ((noise ? SPK_NOISE_DIVIDEND : SPK_TONE_DIVIDEND) + frequency / 2u) / frequency;
    return uint16_t(divisor > SPK_MAX_DIVISOR ? SPK_MAX_DIVISOR : divisor);
}

int spk_choose_voice() {
    for (int tries = 0; tries < 3; tries++) {
        spk_next_voice = spk_next_voice == 2 ? 0 : spk_next_voice + 1;
        const int v = spk_next_voice;
        if (sid_gate[v].audible == 1 && sid_gate[v].state != ENV_OFF && sid_voice_frequency(v) != 0)
            return v;
    }
    return -1;
}

static void play(int v) {
    const bool noise = sid_regs[SID_VOICE_REGISTERS * v + SID_CONTROL] & SID_NOISE;
    const uint16_t divisor = spk_divisor(sid_voice_frequency(v), noise);
    pc_outb(PIT_CONTROL_PORT, PIT_CHANNEL2_SQUARE_WAVE);
    pc_outb(PIT_CHANNEL2_PORT, uint8_t(divisor & 0xFF));
    pc_outb(PIT_CHANNEL2_PORT, uint8_t(divisor >> 8));
    pc_outb(SYSTEM_CONTROL_PORT, uint8_t(pc_inb(SYSTEM_CONTROL_PORT) | SPEAKER_GATE_AND_DATA));
}

// A note with a short sustain ends after its attack and decay; a released note after three
// release times, or at once with a short sustain. Decay and sustain last while the gate is on.
static void end_of_note_test(int v) {
    const uint8_t* voice = sid_regs + SID_VOICE_REGISTERS * v;
    const int attack = voice[SID_ATTACK_DECAY] >> 4;
    const int decay = voice[SID_ATTACK_DECAY] & 15;
    const int sustain = voice[SID_SUSTAIN_RELEASE] >> 4;
    const int release = voice[SID_SUSTAIN_RELEASE] & 15;
    SidGateShadow& gate = sid_gate[v];
    // Elapsed time as a modular difference: a stamp that the rebase moved below 0 still gives
    // the true distance.
    const uint32_t elapsed = Cycle - gate.gate_cycle;
    if (gate.state == ENV_ATTACK) {
        if (sustain <= SPK_SHORT_SUSTAIN && elapsed > SID_ENV_TIMES[attack] + 3 * SID_ENV_TIMES[decay])
            gate.state = ENV_OFF;
    } else if (gate.state == ENV_RELEASE) {
        if (sustain <= SPK_SHORT_SUSTAIN || elapsed > 3 * SID_ENV_TIMES[release])
            gate.state = ENV_OFF;
    }
}

void sid_backend_frame() {
    if (SidOff & SID_OFF_NO_OUTPUT) return;
    if (SidOff != 0 || (sid_regs[SID_MODE_VOLUME] & 15) <= SPK_QUIET_VOLUME) {
        spk_off();
        return;
    }
    const int v = spk_choose_voice();
    if (v < 0) {
        spk_off();
        return;
    }
    play(v);
    end_of_note_test(v);   // the tone set above still sounds for this frame
}

// The speaker is always taken as present.
void sid_backend_init() {
    if (SidOff & SID_OFF_NO_OUTPUT) SidOff = 3;
    spk_started = 1;
}

// An exit before the start-up (a missing ROM) leaves port 0x61 as it was.
void sid_backend_shutdown() {
    if (spk_started && !(SidOff & SID_OFF_NO_OUTPUT)) spk_off();
    spk_started = 0;
}

void sid_backend_pause() {
    if (!(SidOff & SID_OFF_NO_OUTPUT)) spk_off();
}

// Muting lets the next frame switch the speaker off; unmuting lets it start the chosen voice.
void sid_backend_toggle_mute() {
    SidOff ^= SID_OFF_MUTED;
    if (SidOff == 0) spk_off();
}

void sid_backend_preinit() {}
void sid_backend_postshutdown() {}
void sid_backend_resume() {}   // the next frame restarts the tone
void sid_backend_frame_end() {}
bool sid_backend_paces() { return false; }   // the speaker plays on by itself

// The register model calls these in every build; the speaker needs none of them, since its
// frame works from the register image and the gate bookkeeping.
void sid_backend_write_freq_lo(int, uint8_t) {}
void sid_backend_write_freq_hi(int, uint8_t) {}
void sid_backend_write_pw_lo(int, uint8_t) {}
void sid_backend_write_pw_hi(int, uint8_t) {}
void sid_backend_write_control(int, uint8_t) {}
void sid_backend_write_ad(int, uint8_t) {}
void sid_backend_write_sr(int, uint8_t) {}
void sid_backend_write_volume(uint8_t) {}
void sid_backend_read_osc3() {}
void sid_backend_read_env3() {}
