// The SoundBlaster back end: a software SID synthesizer rendering 8-bit samples lazily up to
// the current cycle, and the DSP driver that plays one DMA block per emulated frame.
#pragma once
#include <cstdint>

#include "pc/pc.h"
#include "sid/sid.h"

constexpr int32_t SYN_SAMPLE_RATE = 22050;               // samples per second of emulated time
constexpr int SYN_BUFFER_SAMPLES = 32768;
constexpr int32_t SYN_PHASE_UNITS = 4096;               // one waveform period
constexpr uint32_t SYN_CYCLES_PER_SAMPLE = 44;          // 985248 / 22050, truncated

// One synthesized voice: oscillator, noise generator and ADSR envelope.
struct SynVoice {
    int32_t frac_step;      // fractional phase step, in 1/22050 phase unit
    int32_t frac_acc;       // the fraction accumulator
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
extern int32_t syn_sample_frac;        // the fraction of the sample cursor

// Links the voices and seeds their noise registers.
void syn_link_voices();
// The waveform and envelope-rate tables (left zero when sound never starts).
void syn_build_tables();
// Renders from sid_sample_cycle up to Cycle into syn_samples.
void syn_catch_up();
// Keeps the cursor within a full buffer of Cycle while the frame flush does not render.
void syn_hold_cursor();
// The current waveform value 0-255 of voice v under control byte c; steps the oscillator.
int syn_waveform(int v, uint8_t control);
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
extern int32_t sb_stalled;        // the card stopped answering: frames are dropped

// 0 started, 1 failed (SidOff stays 3); exits with status 1 when no callback is left.
int sb_init();
void sb_shutdown();
void sb_start_block(int n);
void sb_irq_handler(RealRegisters* regs);
// Resets the DSP at base: true when it answers 0xAA.
bool sb_dsp_reset(int32_t base);
// Waits (bounded) while the DSP is busy, then writes a command or data byte.
void sb_dsp_write(uint8_t value);
