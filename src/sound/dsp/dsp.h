// The SoundBlaster back end: a software SID synthesizer rendering 8-bit samples lazily up to
// the current cycle, and the DSP driver that plays one DMA block per emulated frame.
#pragma once
#include <cstdint>

#include "core/sched.h"
#include "pc/pc.h"
#include "sid/sid.h"

// The card is asked for 22,050 samples a second; its time constant gives 45 us per sample, so
// it plays 1,000,000 / 45 = 22,222.2. The samples are computed for the rate it plays: one
// every 985248 x 45 / 10^6 = 44.33616 cycles, and the pitch of the rate heard.
constexpr int32_t SYN_NOMINAL_RATE = 22050;
constexpr int32_t US_PER_SECOND = 1000000;
constexpr int32_t SB_TIME_CONSTANT = 256 - US_PER_SECOND / SYN_NOMINAL_RATE;   // 211
constexpr int32_t SYN_US_PER_SAMPLE = 256 - SB_TIME_CONSTANT;                  // 45
constexpr uint32_t SYN_CYCLES_PER_SAMPLE = 44;          // whole cycles from one sample to the next
constexpr int32_t SYN_CYCLE_FRACTION = US_PER_SECOND;   // the cursor's fraction, in millionths
constexpr int32_t SYN_CYCLE_FRACTION_PER_SAMPLE =       // 336,160
    int32_t(PAL_CLOCK_HZ * SYN_US_PER_SAMPLE - SYN_CYCLES_PER_SAMPLE * US_PER_SECOND);
constexpr int SYN_BUFFER_SAMPLES = 32768;
constexpr int32_t SYN_PHASE_UNITS = 4096;               // one waveform period
// Phase units per sample = frequency value x 985248 x 45 / (2^24 / 4096 x 10^6), reduced:
// the whole part is the voice's step, the remainder counts in 1/SYN_PHASE_FRACTION units.
constexpr int64_t SYN_PHASE_NUMERATOR = 277101;         // 985248 x 45 / 160
constexpr int64_t SYN_PHASE_FRACTION = 25600000;        // 4096 x 10^6 / 160
static_assert(SYN_PHASE_NUMERATOR * 160 == int64_t(PAL_CLOCK_HZ) * SYN_US_PER_SAMPLE);
static_assert(SYN_PHASE_FRACTION * 160 == int64_t(16777216 / SYN_PHASE_UNITS) * US_PER_SECOND);

// One synthesized voice: oscillator, noise generator and ADSR envelope.
struct SynVoice {
    int32_t frac_step;      // fractional phase step, 0 .. SYN_PHASE_FRACTION - 1
    int32_t frac_acc;       // the fraction accumulator, 0 .. SYN_PHASE_FRACTION
    int32_t step;           // whole phase units per sample
    int32_t phase;          // 0-4095
    int32_t pw_offset;      // 4096 - the 12-bit pulse width
    int32_t lfsr;           // the voice's own 23-bit noise register
    int32_t noise_out;      // the current noise byte
    int32_t noise_phase;    // 0-255, clocks the noise register every 256 phase units
    int32_t env_state;      // EnvState
    int32_t env_level;      // 0-255
    int32_t env_reload, env_sub, env_acc, env_step;   // the current envelope rate and accumulator
    int32_t sustain_level;  // sustain nibble x 17
    int32_t mod_flags;      // bits 1-2 of the control byte of the voice this one drives
    int32_t ring_source;    // the voice whose phase modulates this one (0 <- 2, 1 <- 0, 2 <- 1)
    int32_t sync_target;    // the voice this one's wrap resets (0 -> 1, 1 -> 2, 2 -> 0)
};

// An envelope rate: whole levels per sample plus one more each time the accumulator, in
// thousandths of a sample, runs below zero.
struct EnvRate {
    int32_t step;
    int32_t sub;
    int32_t reload;
};

extern SynVoice syn_voices[3];
extern uint8_t syn_triangle[SYN_PHASE_UNITS];
extern uint8_t syn_sawtooth[SYN_PHASE_UNITS];
extern uint8_t syn_pulse[2 * SYN_PHASE_UNITS];
extern EnvRate syn_attack_rates[16];
extern EnvRate syn_decay_rates[16];    // decay and release
extern uint8_t syn_samples[SYN_BUFFER_SAMPLES];
extern int syn_sample_count;
extern int32_t syn_sample_frac;        // the sample cursor's fraction of a cycle, in millionths

// Links the voices and seeds their noise registers.
void syn_link_voices();
// The waveform and envelope-rate tables (left zero when sound never starts).
void syn_build_tables();
// Renders from sid_sample_cycle up to Cycle into syn_samples.
void syn_catch_up();
// Moves the voices on by that many samples without computing them: oscillators, noise and
// envelopes end exactly where rendering them would have left them.
void syn_advance(uint32_t samples);
// The current waveform value 0-255 of voice v under control byte c; steps the oscillator.
int syn_waveform(int v, uint8_t control);
void syn_osc_step(SynVoice& voice);
void syn_shift_noise(SynVoice& voice);      // one shift of the noise register
void syn_clock_noise(SynVoice& voice);      // the noise byte from the register, then one shift
void syn_test_reset(SynVoice& voice);       // TEST: phase, fraction and noise register to start
// One envelope step of voice v; returns the new level.
int syn_env_step(int v);
// Starts an envelope phase at the given rate, its accumulator full.
void syn_take_rate(SynVoice& voice, const EnvRate& rate);
void syn_mix_sample();

// ---- The DSP driver ----
constexpr int SB_MAX_FRAME_SAMPLES = 1024;     // a frame with more is dropped
constexpr uint16_t SB_DOS_PARAGRAPHS = 0x3000; // 192 KiB: two blocks at 64 KiB boundaries

struct SbDosBlock {
    int32_t paragraphs;     // -1 = not held
    uint16_t segment;
    uint16_t selector;
};

struct SbCallback {
    int32_t held;           // -1 = not held, else 0
    RealAddress address;    // the callback's real-mode entry
};

extern int32_t sb_port;           // DSP base port; 0 = no card found
extern int32_t sb_irq;
extern int32_t sb_dma;
extern int32_t sb_playing;        // a DMA block is playing
extern int32_t sb_current;        // the block started last
extern int32_t sb_block_addr[2];  // linear addresses of the two blocks
extern int32_t sb_block_len[2];   // samples in each block; 0 = free
extern SbDosBlock sb_dos_block;
extern SbCallback sb_callback;
extern RealAddress sb_old_vector;
extern int32_t sb_stalled;        // the card stopped answering: sound is off until it is tried again

// 0 started, 1 failed (SidOff stays 3); exits with status 1 when no callback is left.
int sb_init();
void sb_shutdown();
void sb_start_block(int n);
void sb_irq_handler(RealRegisters* regs);
// Resets the DSP at base: true when it answers 0xAA.
bool sb_dsp_reset(int32_t base);
// Waits (bounded) while the DSP is busy, then writes a command or data byte.
void sb_dsp_write(uint8_t value);
// The card stopped answering: sound goes off (SidOff bit 0, as muted) with a status text, and
// the next frame once sound is on again (F11, a machine reset) tries the card afresh.
void sb_stall();
// Resets the DSP and sets it up again after a stall; stalls again when it does not answer.
void sb_retry();
