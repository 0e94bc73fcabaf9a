// PC-speaker back end: one SID voice per frame on interval-timer channel 2 and port 0x61.
#pragma once
#include <cstdint>

// 1193180 x 2^24 / 985248, rounded: the PIT divisor is this over the SID frequency value, so
// the speaker plays the PAL chip's f x 985248 / 2^24 Hz.
constexpr uint32_t SPK_TONE_DIVIDEND = 20317969;
constexpr uint32_t SPK_NOISE_DIVIDEND = SPK_TONE_DIVIDEND + 2000;   // for a voice with NOISE set

extern int32_t spk_next_voice;   // the voice 0-2 chosen last; the next choice starts after it

// The channel-2 divisor for a SID frequency value, rounded (clamped to 16 bits).
uint16_t spk_divisor(uint16_t frequency, bool noise);
// Moves spk_next_voice on to the next sounding voice and returns it, or -1 for none.
int spk_choose_voice();
