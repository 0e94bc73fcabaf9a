// The SID voice registers turned into OPL channel registers at the moment they are written.
#include <cstdint>

#include "core/sched.h"
#include "sid/sid.h"
#include "sound/fm/fm.h"

const uint8_t FM_LEVEL_BY_VOLUME[16] = {63, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
const uint8_t FM_ATTACK_BY_A[16] = {0xF0, 0xF0, 0xE0, 0xD0, 0xC0, 0xB0, 0xA0, 0x90,
                                    0x80, 0x70, 0x60, 0x50, 0x40, 0x30, 0x20, 0x10};
const uint8_t FM_DECAY_BY_D[16] = {0x0F, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09,
                                   0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
const uint8_t FM_SUSTAIN_BY_S[16] = {0xF0, 0xE0, 0x60, 0x60, 0x50, 0x50, 0x40, 0x40,
                                     0x30, 0x30, 0x20, 0x20, 0x10, 0x10, 0x00, 0x00};
const uint8_t FM_RELEASE_BY_R[16] = {0x0F, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09,
                                     0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};

// Per-voice register bases: add v for the modulator or channel, v + 3 for the carrier.
constexpr uint8_t OPL_MULTIPLIER = 0x20;
constexpr uint8_t OPL_LEVEL = 0x40;
constexpr uint8_t OPL_ATTACK_DECAY = 0x60;
constexpr uint8_t OPL_SUSTAIN_RELEASE = 0x80;
constexpr uint8_t OPL_FNUM_LOW = 0xA0;
constexpr uint8_t OPL_KEY_BLOCK = 0xB0;
constexpr uint8_t OPL_FEEDBACK_CONNECTION = 0xC0;
constexpr uint8_t OPL_WAVEFORM = 0xE0;
constexpr uint8_t OPL_CARRIER = 3;

// The chip sounds F-number x 49716 / 2^(20 - block) Hz; the SID f x 985248 / 2^24 Hz.
constexpr uint64_t OPL_SAMPLE_RATE_HZ = 49716;
constexpr int SID_FREQUENCY_BITS = 24;
constexpr int OPL_FNUM_BITS = 20;
constexpr uint64_t OPL_FNUM_LIMIT = 1024;   // 10 bits
constexpr int OPL_HIGHEST_BLOCK = 7;

// OPL waveforms of the carrier for the SID waveforms.
constexpr uint8_t OPL3_PULSE_WAVE = 6;   // square
constexpr uint8_t OPL2_PULSE_WAVE = 1;   // half sine
constexpr uint8_t OPL3_SAW_WAVE = 7;     // derived square (sawtooth-like)
constexpr uint8_t OPL2_SAW_WAVE = 3;     // quarter sine pulses
constexpr uint8_t OPL_TRI_WAVE = 3;
constexpr uint8_t OPL_ABS_SINE_WAVE = 2;     // both halves of the sine, positive
constexpr uint8_t OPL_PULSE_SINE_WAVE = 3;   // the first quarter of each half of the sine

// The F-number of the frequency value in a block, rounded; one octave lower when asked.
static uint64_t fm_fnumber(uint64_t frequency, int block, int octaves_down) {
    const int shift = SID_FREQUENCY_BITS - OPL_FNUM_BITS + block + octaves_down;
    const uint64_t divisor = OPL_SAMPLE_RATE_HZ << shift;
    return (frequency * PAL_CLOCK_HZ + divisor / 2) / divisor;
}

// The lowest block whose F-number still fits in 10 bits: the note is then within two cents of
// the SID's. Deliberately unlike a plain Hz-per-octave table, whose F-numbers of 172-325 put
// some notes 10 cents off.
static void fm_program_frequency(int v, uint64_t frequency, uint8_t control) {
    // The half-period waveforms repeat twice per period: the note is set an octave lower.
    const uint8_t wave = fm_carrier_wave[v];
    const int octaves_down = wave == OPL_ABS_SINE_WAVE || wave == OPL_PULSE_SINE_WAVE ? 1 : 0;
    int block = 0;
    while (block < OPL_HIGHEST_BLOCK && fm_fnumber(frequency, block, octaves_down) >= OPL_FNUM_LIMIT) block++;
    uint64_t fnum = fm_fnumber(frequency, block, octaves_down);
    if (fnum >= OPL_FNUM_LIMIT) fnum = OPL_FNUM_LIMIT - 1;
    if (fnum < 1) fnum = 1;
    const bool gate = control & SID_GATE;
    fm_write(1, uint8_t(OPL_FNUM_LOW + v), uint8_t(fnum & 0xFF));
    fm_write(1, uint8_t(OPL_KEY_BLOCK + v), uint8_t((fnum >> 8) | block << 2 | (gate ? FM_KEY_ON : 0)));
}

static uint8_t voice_control(int v) { return sid_regs[SID_VOICE_REGISTERS * v + SID_CONTROL]; }

void fm_set_frequency(int v) { fm_program_frequency(v, sid_voice_frequency(v), voice_control(v)); }

// A full-level modulator with feedback 7 into a half-sine carrier: a noise-like rasp.
void fm_noise_instrument(int v) {
    fm_write(1, uint8_t(OPL_ATTACK_DECAY + v), 0xFF);
    fm_write(1, uint8_t(OPL_SUSTAIN_RELEASE + v), 0x0F);
    fm_write(1, uint8_t(OPL_MULTIPLIER + v), 0x2B);
    fm_write(1, uint8_t(OPL_WAVEFORM + v), 0);
    fm_write(1, uint8_t(OPL_LEVEL + v), 0);
    fm_write(1, uint8_t(OPL_FEEDBACK_CONNECTION + v), 0x3E);
    fm_write(1, uint8_t(OPL_WAVEFORM + OPL_CARRIER + v), 1);
}

// The modulator silenced: the carrier's waveform alone is heard.
void fm_plain_instrument(int v) {
    fm_write(1, uint8_t(OPL_LEVEL + v), FM_LEVEL_SILENT);
    fm_write(1, uint8_t(OPL_FEEDBACK_CONNECTION + v), 0x30);
}

// The register operations take the new byte from their argument and the rest from the image,
// which the register model updates afterwards.
void sid_backend_write_freq_lo(int v, uint8_t value) {
    fm_program_frequency(v, (sid_voice_frequency(v) & 0xFF00) | value, voice_control(v));
}

void sid_backend_write_freq_hi(int v, uint8_t value) {
    fm_program_frequency(v, (sid_voice_frequency(v) & 0x00FF) | value << 8, voice_control(v));
}

void sid_backend_write_pw_lo(int, uint8_t) {}
void sid_backend_write_pw_hi(int, uint8_t) {}

void sid_backend_write_control(int v, uint8_t value) {
    const uint8_t carrier_level = uint8_t(OPL_LEVEL + OPL_CARRIER + v);
    const uint8_t carrier_wave = uint8_t(OPL_WAVEFORM + OPL_CARRIER + v);
    if ((value & SID_TEST) || (value & SID_WAVEFORMS) == 0) {
        fm_write(1, carrier_level, FM_LEVEL_SILENT);
    } else if (v == 2 && (sid_regs[SID_MODE_VOLUME] & SID_VOICE3_OFF)) {
        // Voice 3 switched off: its level stays as the volume write left it.
    } else {
        fm_write(1, carrier_level, FM_LEVEL_BY_VOLUME[sid_regs[SID_MODE_VOLUME] & 15]);
        if (value & SID_NOISE) {
            fm_noise_instrument(v);
        } else if (value & SID_PULSE) {
            fm_plain_instrument(v);
            fm_write(1, carrier_wave, fm_is_opl3 ? OPL3_PULSE_WAVE : OPL2_PULSE_WAVE);
        } else if (value & SID_SAW) {
            fm_plain_instrument(v);
            fm_write(1, carrier_wave, fm_is_opl3 ? OPL3_SAW_WAVE : OPL2_SAW_WAVE);
        } else {
            fm_plain_instrument(v);
            fm_write(1, carrier_wave, OPL_TRI_WAVE);
        }
    }
    fm_program_frequency(v, sid_voice_frequency(v), value);   // also keys the note on or off by GATE
}

void sid_backend_write_ad(int v, uint8_t value) {
    fm_write(1, uint8_t(OPL_ATTACK_DECAY + OPL_CARRIER + v),
             FM_ATTACK_BY_A[value >> 4] | FM_DECAY_BY_D[value & 15]);
}

void sid_backend_write_sr(int v, uint8_t value) {
    fm_write(1, uint8_t(OPL_SUSTAIN_RELEASE + OPL_CARRIER + v),
             FM_SUSTAIN_BY_S[value >> 4] | FM_RELEASE_BY_R[value & 15]);
}

// All three carriers take the level whatever their voices' waveforms; while sound is off
// nothing reaches the chip, and the unmute sets the level of the stored byte.
void sid_backend_write_volume(uint8_t value) {
    const uint8_t level = FM_LEVEL_BY_VOLUME[value & 15];
    fm_write(1, OPL_LEVEL + OPL_CARRIER + 0, level);
    fm_write(1, OPL_LEVEL + OPL_CARRIER + 1, level);
    fm_write(1, OPL_LEVEL + OPL_CARRIER + 2, (value & SID_VOICE3_OFF) ? FM_LEVEL_SILENT : level);
    // The second bank's low tone; an OPL2 has no second bank (its ports may alias the first).
    if (fm_is_opl3) {
        fm_write(2, OPL_LEVEL, level);
        fm_write(2, OPL_LEVEL + OPL_CARRIER, level);
    }
}

void fm_restore_voices() {
    for (int v = 0; v < 3; v++) {
        const uint8_t sr = sid_regs[SID_VOICE_REGISTERS * v + SID_SUSTAIN_RELEASE];
        fm_write(1, uint8_t(OPL_SUSTAIN_RELEASE + OPL_CARRIER + v),
                 FM_SUSTAIN_BY_S[sr >> 4] | FM_RELEASE_BY_R[sr & 15]);
        fm_set_frequency(v);
    }
    sid_backend_write_volume(sid_regs[SID_MODE_VOLUME]);
    // The silence keyed off the second bank's low tone too; without it the volume would be
    // heard no more after the first pause or mute.
    if (fm_is_opl3) fm_write(2, OPL_KEY_BLOCK, FM_KEY_ON);
}
