// SID register model and the sound back-end interface each build implements once.
#pragma once
#include <cstdint>
#include "core/mem.h"

// Register offsets within the chip ($D400 + offset); voice v's seven registers start at 7v.
constexpr int SID_VOICE_REGISTERS = 7;
constexpr int SID_FREQ_LO = 0;
constexpr int SID_FREQ_HI = 1;
constexpr int SID_PW_LO = 2;
constexpr int SID_PW_HI = 3;
constexpr int SID_CONTROL = 4;
constexpr int SID_ATTACK_DECAY = 5;
constexpr int SID_SUSTAIN_RELEASE = 6;
constexpr int SID_FILTER_CUTOFF_LO = 0x15;
constexpr int SID_FILTER_CUTOFF_HI = 0x16;
constexpr int SID_RESONANCE_ROUTING = 0x17;
constexpr int SID_MODE_VOLUME = 0x18;
constexpr int SID_PADDLE_X = 0x19;
constexpr int SID_PADDLE_Y = 0x1A;
constexpr int SID_OSC3 = 0x1B;
constexpr int SID_ENV3 = 0x1C;
constexpr int SID_REGISTER_IMAGE_SIZE = 32;   // the last three bytes are never used

// Control register bits.
constexpr uint8_t SID_GATE = 0x01;
constexpr uint8_t SID_SYNC = 0x02;
constexpr uint8_t SID_RING = 0x04;
constexpr uint8_t SID_TEST = 0x08;
constexpr uint8_t SID_TRI = 0x10;
constexpr uint8_t SID_SAW = 0x20;
constexpr uint8_t SID_PULSE = 0x40;
constexpr uint8_t SID_NOISE = 0x80;
constexpr uint8_t SID_WAVEFORMS = 0xF0;
// $D418 bit 7 switches voice 3 off.
constexpr uint8_t SID_VOICE3_OFF = 0x80;

constexpr uint8_t SID_PADDLE_VALUE = 255;       // no paddles connected
constexpr uint32_t SID_NOISE_SEED = 0x7FFFF8;

extern int SidOff;                  // 0 on; bit 0 muted by hot key; bit 1 no output
constexpr int SID_OFF_MUTED = 1;
constexpr int SID_OFF_NO_OUTPUT = 2;

extern uint8_t sid_regs[SID_REGISTER_IMAGE_SIZE];   // what the program last wrote, $D400-$D41C
extern uint32_t sid_sample_cycle;   // when the synthesizer's next sample is due
extern uint32_t sid_noise_lfsr;     // 23-bit noise register behind OSC3; bits above 22 mean nothing

// The noise register's eight output bits, 22 20 16 13 11 7 4 2 from the top.
inline uint8_t sid_noise_output(uint32_t lfsr) {
    return uint8_t((lfsr >> 22 & 1) << 7 | (lfsr >> 20 & 1) << 6 | (lfsr >> 16 & 1) << 5 |
                   (lfsr >> 13 & 1) << 4 | (lfsr >> 11 & 1) << 3 | (lfsr >> 7 & 1) << 2 |
                   (lfsr >> 4 & 1) << 1 | (lfsr >> 2 & 1));
}
// One clock of the noise register: bits 22 and 17 XORed shift in at the bottom.
inline uint32_t sid_noise_shift(uint32_t lfsr) { return lfsr << 1 | ((lfsr >> 22 ^ lfsr >> 17) & 1); }

// The 16-bit frequency value of voice v as the program last wrote it.
inline uint16_t sid_voice_frequency(int v) {
    const uint8_t* voice = sid_regs + SID_VOICE_REGISTERS * v;
    return uint16_t(voice[SID_FREQ_LO] | voice[SID_FREQ_HI] << 8);
}

// Envelope phases, numbered as the monitor prints them.
enum EnvState : int32_t {
    ENV_OFF = 0,
    ENV_ATTACK = 1,
    ENV_DECAY = 2,
    ENV_SUSTAIN = 3,
    ENV_RELEASE = 4,
};

// What the register model knows of one voice without synthesizing it.
struct SidGateShadow {
    int32_t audible;        // 1: a waveform is selected and TEST clear (voice 3: also $D418 bit 7 clear)
    EnvState state;         // envelope phase as far as the estimate has followed it
    uint32_t gate_cycle;    // Cycle of the last GATE change, moved to the attack's end once seen over
};
using SidGate = SidGateShadow;
extern SidGateShadow sid_gate[3];

// Attack times in CPU cycles by attack nibble; decay and release take three times as long.
extern const uint32_t SID_ENV_TIMES[16];

// The register image, the envelopes and the noise register as at power-on; SidOff, the sound
// setting, is kept.
void sid_power_on();
void sid_reset();
// The envelope estimate 0-255 of voice 0-2, as ENV3 reads it; advances the voice's phase.
int sid_envelope_level(int voice);
// How long a voice's envelope phases last by its nibbles, in cycles, as the estimate and the
// read-out count them: the attack climbs 255 levels in one attack time; decay and release fall
// 255 levels in three (their full time), so a decay to sustain level L lasts (255 - L) / 255 of
// it and a release from L lasts L / 255.
struct SidEnvelopeTimes {
    uint32_t attack;
    uint32_t decay, decay_full;
    uint32_t release, release_full;
};
SidEnvelopeTimes sid_envelope_times(int voice);
// The monitor's SID read-out on the console.
void sid_dump();

extern const ReadHandler sid_read_handlers[SID_REGISTER_COUNT];
extern const WriteHandler sid_write_handlers[SID_REGISTER_COUNT];

// Sound back end, one implementation per build, called by name.
void sid_backend_preinit();
void sid_backend_init();
void sid_backend_shutdown();
void sid_backend_postshutdown();
void sid_backend_pause();
void sid_backend_resume();
void sid_backend_toggle_mute();
void sid_backend_frame();
void sid_backend_frame_end();
// True while the sound device's own playback paces the emulation (the SoundBlaster's blocks,
// at the C64's own rate): speed sync then leaves the pacing to it.
bool sid_backend_paces();
// Register operations, called in every build: before the register model stores the byte, so
// sid_regs still holds the old one while they run. They take the new byte from their argument
// and never store into sid_regs themselves. v is the voice 0-2.
void sid_backend_write_freq_lo(int v, uint8_t value);
void sid_backend_write_freq_hi(int v, uint8_t value);
void sid_backend_write_pw_lo(int v, uint8_t value);
void sid_backend_write_pw_hi(int v, uint8_t value);
void sid_backend_write_control(int v, uint8_t value);
void sid_backend_write_ad(int v, uint8_t value);
void sid_backend_write_sr(int v, uint8_t value);
void sid_backend_write_volume(uint8_t value);
// Called before OSC3 and ENV3 are computed (the synthesizer catches up).
void sid_backend_read_osc3();
void sid_backend_read_env3();
// The monitor read-out's first words, naming the build's sound device.
extern const char SID_BACKEND_BANNER[];
