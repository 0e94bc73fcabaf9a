#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <set>
#include <vector>

#include "core/sched.h"
#include "sid/sid.h"
#include "sound/dsp/dsp.h"
#include "sound_analysis.h"
#include "sid_backend_contract.h"

namespace {

constexpr uint32_t SID_BASE = 0xD400;

void sid_write(int reg, uint8_t value) { sid_write_handlers[reg](SID_BASE + uint32_t(reg), value); }

// The synthesizer with its tables built, all registers 0 and the cursor at cycle 0.
struct SynthTest : ::testing::Test {
    void SetUp() override {
        SidOff = 0;
        sid_power_on();
        memset(syn_voices, 0, sizeof syn_voices);
        syn_link_voices();
        syn_build_tables();
        syn_sample_count = 0;
        syn_sample_frac = 0;
        Cycle = 0;
    }
    void TearDown() override {
        sid_power_on();
        syn_sample_count = 0;
        Cycle = 0;
    }
    // Renders up to the given cycle and returns how many samples that added.
    int render_to(uint32_t cycle) {
        int before = syn_sample_count;
        Cycle = cycle;
        syn_catch_up();
        return syn_sample_count - before;
    }
};

// The rate the card plays the samples at.
constexpr double CARD_RATE = 1e6 / SYN_US_PER_SAMPLE;

struct WaveCase {
    uint8_t control;
    double fundamental;   // the fundamental's amplitude over half the peak-to-peak swing
};
const double PI = std::acos(-1.0);
const WaveCase WAVES[] = {
    {SID_TRI, 8 / (PI * PI)},
    {SID_SAW, 2 / PI},
    {SID_PULSE, 4 / PI},   // pulse width $800: an even square
};

// Voice 0 holding a note at full envelope, volume 15; the samples of the given span after the
// attack, collected past the buffer's size.
std::vector<uint8_t> held_note(uint16_t frequency, uint8_t control, double seconds) {
    sid_hold_note(sid_write, frequency, control);
    std::vector<uint8_t> samples;
    const size_t wanted = size_t(seconds * CARD_RATE);
    Cycle += PAL_CLOCK_HZ / 20;   // the attack is long over
    syn_catch_up();
    syn_sample_count = 0;
    while (samples.size() < wanted) {
        Cycle += CYCLES_PER_FRAME;
        syn_catch_up();
        samples.insert(samples.end(), syn_samples, syn_samples + syn_sample_count);
        syn_sample_count = 0;
    }
    return samples;
}

// Every A from A1 to A6 and every waveform sounds at the SID's pitch, at the level the
// waveform has at volume 15: a voice swings over a third of the 8-bit range.
TEST_F(SynthTest, NotesSoundAtTheSidsPitchAndLevelAtTheCardsRate) {
    const double swing = 255.0 * (255.0 * 255 / 256) / 768;
    for (double note : A_NOTES_HZ) {
        for (const WaveCase& wave : WAVES) {
            SetUp();
            const uint16_t f = sid_frequency_value(note);
            const ToneMeasure tone = measure_tone(held_note(f, wave.control, 0.4), CARD_RATE, sid_hz(f));
            SCOPED_TRACE(testing::Message() << note << " Hz, control " << int(wave.control));
            EXPECT_NEAR(cents(tone.hz, sid_hz(f)), 0, 3);
            EXPECT_NEAR(tone.amplitude, wave.fundamental * swing / 2, 0.05 * wave.fundamental * swing / 2);
        }
    }
}

// Frequencies whose step fraction used to exceed its range: 436 Hz among them.
TEST_F(SynthTest, PitchHoldsForEveryFractionOfTheStep) {
    for (uint16_t f : {uint16_t(7425), uint16_t(7426), uint16_t(1234), uint16_t(60001)}) {
        SetUp();
        const ToneMeasure tone = measure_tone(held_note(f, SID_SAW, 0.4), CARD_RATE, sid_hz(f));
        EXPECT_NEAR(cents(tone.hz, sid_hz(f)), 0, 3) << f;
        EXPECT_GE(syn_voices[0].frac_step, 0);
        EXPECT_LT(syn_voices[0].frac_step, SYN_PHASE_FRACTION);
    }
}

// A minute of one held note: the fraction accumulator stays within one step throughout.
TEST_F(SynthTest, LongHeldNoteKeepsTheFractionInRange) {
    sid_write(SID_FREQ_LO, uint8_t(7425));
    sid_write(SID_FREQ_HI, uint8_t(7425 >> 8));
    const int samples = int(60 * CARD_RATE);
    for (int i = 0; i < samples; i++) {
        syn_waveform(0, SID_SAW);
        ASSERT_GE(syn_voices[0].frac_acc, 0) << i;
        ASSERT_LE(syn_voices[0].frac_acc, SYN_PHASE_FRACTION) << i;
    }
}

TEST_F(SynthTest, WaveformTablesOverOnePeriod) {
    syn_voices[0].step = 1;   // one phase unit per sample
    syn_voices[0].pw_offset = SYN_PHASE_UNITS - 0x800;
    struct Case { uint8_t control; int phase; int value; } cases[] = {
        {SID_TRI, 0, 0}, {SID_TRI, 2047, 255}, {SID_TRI, 2048, 255}, {SID_TRI, 4095, 0},
        {SID_TRI, 1024, 128}, {SID_SAW, 0, 0}, {SID_SAW, 4095, 255}, {SID_SAW, 2048, 128},
        {SID_PULSE, 2047, 0}, {SID_PULSE, 2048, 255},
        {SID_TRI | SID_SAW, 3000, syn_triangle[3000] & syn_sawtooth[3000]},
    };
    for (const Case& c : cases) {
        syn_voices[0].phase = c.phase;
        EXPECT_EQ(syn_waveform(0, c.control), c.value) << "control " << int(c.control) << " phase " << c.phase;
        EXPECT_EQ(syn_voices[0].phase, (c.phase + 1) & 4095);
    }
}

TEST_F(SynthTest, PulseWidthZeroIsAlwaysHighAndHalfWidthIsAnEvenSquare) {
    sid_write(SID_FREQ_HI, 0x10);
    sid_write(SID_PW_LO, 0);
    int high = 0;
    for (int i = 0; i < 4000; i++) EXPECT_EQ(syn_waveform(0, SID_PULSE | SID_GATE), 255);
    sid_write(SID_PW_HI, 0x08);
    syn_voices[0].phase = 0;
    syn_voices[0].step = 1;
    syn_voices[0].frac_step = 0;
    for (int i = 0; i < SYN_PHASE_UNITS; i++) high += syn_waveform(0, SID_PULSE) == 255;
    EXPECT_EQ(high, SYN_PHASE_UNITS / 2);
}

TEST_F(SynthTest, RingModulatedTriangleIsOnlyLowOrHigh) {
    sid_write(SID_FREQ_HI, 0x11);
    sid_write(2 * SID_VOICE_REGISTERS + SID_FREQ_HI, 0x07);
    std::set<int> values;
    for (int i = 0; i < 5000; i++) {
        values.insert(syn_waveform(0, SID_TRI | SID_RING));
        syn_waveform(2, SID_TRI);
    }
    EXPECT_EQ(values, (std::set<int>{0, 255}));
}

TEST_F(SynthTest, TestBitResetsOscillatorAndNoiseAndWithoutWaveformTheOscillatorRunsOn) {
    sid_write(SID_FREQ_HI, 0x20);
    for (int i = 0; i < 10; i++) syn_waveform(0, SID_NOISE);
    EXPECT_NE(syn_voices[0].phase, 0);
    EXPECT_NE(syn_voices[0].lfsr, int32_t(SID_NOISE_SEED));
    EXPECT_EQ(syn_waveform(0, SID_NOISE | SID_TEST), 0);
    EXPECT_EQ(syn_voices[0].phase, 0);
    EXPECT_EQ(syn_voices[0].lfsr, int32_t(SID_NOISE_SEED));
    EXPECT_EQ(syn_voices[0].noise_out, 0xFE);
    syn_voices[0].phase = 100;
    EXPECT_EQ(syn_waveform(0, SID_GATE), 0);
    EXPECT_EQ(syn_voices[0].phase, 100 + syn_voices[0].step + 1);
}

TEST_F(SynthTest, NoiseFollowsTheVoicesOwnRegisterOncePerSampleAtHighPitch) {
    sid_write(SID_FREQ_HI, 0x80);   // step above 256: the register is clocked every sample
    syn_waveform(0, SID_NOISE | SID_TEST);
    // The value after TEST, then the register's outputs as OSC3 gives them from the seed.
    const int expected[] = {0xFE, 0xFE, 0xFE, 0xFC, 0xFC, 0xFC, 0xF8};
    for (int e : expected) EXPECT_EQ(syn_waveform(0, SID_NOISE), e);
}

TEST_F(SynthTest, HardSyncResetsTheTargetOnTheSourcesWrap) {
    sid_write(2 * SID_VOICE_REGISTERS + SID_FREQ_HI, 0x30);   // voice 2 resets voice 0
    sid_write(SID_FREQ_HI, 0x01);
    sid_write(SID_CONTROL, SID_SAW | SID_SYNC);
    EXPECT_EQ(syn_voices[2].mod_flags & 2, 2);
    bool reset = false;
    for (int i = 0; i < 100 && !reset; i++) {
        syn_waveform(0, SID_SAW);
        int before = syn_voices[2].phase;
        syn_waveform(2, SID_SAW);
        reset = syn_voices[2].phase < before && syn_voices[0].phase == 0;
    }
    EXPECT_TRUE(reset);
}

// Samples until the envelope leaves the state it is in.
int samples_in_state(int v) {
    int state = syn_voices[v].env_state, n = 0;
    while (syn_voices[v].env_state == state && n < 10000000) {
        syn_env_step(v);
        n++;
    }
    return n;
}

// 2000 cycles are 45.1 samples at the card's rate, 6000 cycles 135.3.
TEST_F(SynthTest, AttackZeroTakes46SamplesAndDecayZeroToSustainZero136) {
    sid_write(SID_CONTROL, SID_GATE);
    EXPECT_EQ(samples_in_state(0), 46);
    EXPECT_EQ(syn_voices[0].env_level, 255);
    EXPECT_EQ(syn_voices[0].env_state, ENV_DECAY);
    EXPECT_EQ(samples_in_state(0), 136);
    EXPECT_EQ(syn_voices[0].env_level, 0);
    EXPECT_EQ(syn_voices[0].env_state, ENV_SUSTAIN);
}

TEST_F(SynthTest, EnvelopeTimesFollowTheAttackTable) {
    for (int n = 0; n < 16; n++) {
        SCOPED_TRACE(n);
        SetUp();
        double attack = double(SID_ENV_TIMES[n]) * CARD_RATE / PAL_CLOCK_HZ;
        sid_write(SID_ATTACK_DECAY, uint8_t(n << 4 | n));
        sid_write(SID_SUSTAIN_RELEASE, uint8_t(0xF0 | n));
        sid_write(SID_CONTROL, SID_GATE);
        EXPECT_NEAR(samples_in_state(0), attack, 1.0 + attack * 0.001);
        EXPECT_EQ(syn_voices[0].env_state, ENV_DECAY);   // sustain 15: the decay ends at once
        samples_in_state(0);
        EXPECT_EQ(syn_voices[0].env_state, ENV_SUSTAIN);
        EXPECT_EQ(syn_voices[0].env_level, 255);
        sid_write(SID_CONTROL, 0);
        EXPECT_EQ(syn_voices[0].env_state, ENV_RELEASE);
        EXPECT_NEAR(samples_in_state(0), 3 * attack, 1.0 + attack * 0.003);
        EXPECT_EQ(syn_voices[0].env_state, ENV_OFF);
        EXPECT_EQ(syn_voices[0].env_level, 0);
    }
}

TEST_F(SynthTest, DecayStopsAtTheSustainLevelAndReleaseFromLowerLevelIsShorter) {
    sid_write(SID_SUSTAIN_RELEASE, 0x80);
    sid_write(SID_CONTROL, SID_GATE);
    samples_in_state(0);
    samples_in_state(0);
    EXPECT_EQ(syn_voices[0].env_state, ENV_SUSTAIN);
    EXPECT_EQ(syn_voices[0].env_level, 136);
    sid_write(SID_CONTROL, 0);
    EXPECT_NEAR(samples_in_state(0), 135 * 136 / 255, 2);
}

TEST_F(SynthTest, GateOnAgainAttacksFromTheCurrentLevel) {
    sid_write(SID_ATTACK_DECAY, 0x20);
    sid_write(SID_CONTROL, SID_GATE);
    for (int i = 0; i < 100; i++) syn_env_step(0);
    int level = syn_voices[0].env_level;
    EXPECT_GT(level, 0);
    sid_write(SID_CONTROL, 0);
    sid_write(SID_CONTROL, SID_GATE);
    EXPECT_EQ(syn_voices[0].env_level, level);
    EXPECT_EQ(syn_voices[0].env_state, ENV_ATTACK);
}

TEST_F(SynthTest, VolumeSetsTheSilenceLevelAndAFullSignalPullsToOne) {
    struct Case { uint8_t volume; int sample; } cases[] = {{15, 255}, {8, 136}, {0, 0}};
    for (const Case& c : cases) {
        sid_regs[SID_MODE_VOLUME] = c.volume;
        syn_sample_count = 0;
        syn_mix_sample();
        EXPECT_EQ(syn_samples[0], c.sample) << "volume " << int(c.volume);
    }
    sid_regs[SID_MODE_VOLUME] = 15;
    for (int v = 0; v < 3; v++) {
        sid_regs[SID_VOICE_REGISTERS * v + SID_CONTROL] = SID_PULSE;
        syn_voices[v].env_state = ENV_SUSTAIN;
        syn_voices[v].sustain_level = 255;
        syn_voices[v].pw_offset = SYN_PHASE_UNITS;   // pulse width 0: always high
    }
    syn_sample_count = 0;
    syn_mix_sample();
    EXPECT_EQ(syn_samples[0], 1);
}

// Voice 3 switched off, or without a waveform, is not heard but still drives voice 1: its wraps
// reset voice 1 (hard sync) and its phase squares voice 1's triangle (ring modulation). Voice 1
// alone is heard at 481 Hz. Synced by voice 3 (165 Hz) it repeats at voice 3's rate;
// ring-modulated, its square is the product of two, whose difference tone (316 Hz) is one of
// its strongest parts. A voice 3 at frequency 0 stands still and modulates nothing.
TEST_F(SynthTest, SilentVoiceThreeStillModulatesVoiceOne) {
    const double voice1 = sid_hz(0x2000);
    for (uint8_t mode : {uint8_t(0x8F), uint8_t(0x0F)}) {
        for (uint8_t modulation : {SID_SYNC, SID_RING}) {
            for (uint8_t voice3_high : {uint8_t(0x0B), uint8_t(0)}) {
                SetUp();
                SCOPED_TRACE(testing::Message() << "$D418 " << int(mode) << ", modulation " << int(modulation)
                                                << ", voice 3 at $" << std::hex << int(voice3_high) << "00");
                const uint8_t control3 = mode & SID_VOICE3_OFF ? uint8_t(SID_SAW | SID_GATE) : SID_GATE;
                sid_write(2 * SID_VOICE_REGISTERS + SID_FREQ_HI, voice3_high);
                sid_write(2 * SID_VOICE_REGISTERS + SID_CONTROL, control3);
                sid_write(SID_FREQ_HI, 0x20);
                sid_write(SID_SUSTAIN_RELEASE, 0xF0);
                sid_write(SID_CONTROL, uint8_t(SID_TRI | SID_GATE | modulation));
                sid_write(SID_MODE_VOLUME, mode);
                render_to(PAL_CLOCK_HZ * 3 / 10);
                const double voice3 = sid_hz(0x0B00);
                const double heard = modulation == SID_SYNC ? voice3 : voice1 - voice3;
                std::vector<uint8_t> samples(syn_samples + 200, syn_samples + syn_sample_count);
                const ToneMeasure tone = measure_tone(samples, CARD_RATE, heard, 0, 80);
                if (voice3_high) EXPECT_GT(tone.amplitude, 0.05 * tone.rms);
                else EXPECT_LT(tone.amplitude, 0.025 * tone.rms);   // aliases of the 481 Hz square only
            }
        }
    }
}

TEST_F(SynthTest, CatchUpRendersAbout443AndAThirdSamplesPerFrame) {
    int total = 0;
    for (uint32_t frame = 1; frame <= 100; frame++) {
        syn_sample_count = 0;
        int n = render_to(frame * CYCLES_PER_FRAME);
        EXPECT_TRUE(n == 443 || n == 444) << n;
        total += n;
        EXPECT_GE(sid_sample_cycle, Cycle);
        EXPECT_LE(sid_sample_cycle - Cycle, SYN_CYCLES_PER_SAMPLE + 1);
    }
    EXPECT_NEAR(total, 100 * CYCLES_PER_FRAME / (PAL_CLOCK_HZ / CARD_RATE), 1);
}

TEST_F(SynthTest, RegisterWriteRendersWithTheOldValueFirst) {
    sid_write(SID_MODE_VOLUME, 15);
    Cycle = 4400;
    sid_write(SID_MODE_VOLUME, 0);
    EXPECT_EQ(syn_sample_count, 100);
    for (int i = 0; i < 100; i++) ASSERT_EQ(syn_samples[i], 255);
    render_to(8800);
    for (int i = 100; i < syn_sample_count; i++) ASSERT_EQ(syn_samples[i], 0);
}

TEST_F(SynthTest, LongStretchFillsTheBufferAndMovesTheCursorOn) {
    EXPECT_EQ(render_to(10000000), SYN_BUFFER_SAMPLES);
    EXPECT_LE(sid_sample_cycle - Cycle, SYN_CYCLES_PER_SAMPLE + 1);
}

TEST_F(SynthTest, LongMutedStretchWithoutSidAccessRendersTheNextFrameOnUnmute) {
    // About 40 minutes muted with nothing touching the SID, rebased as the scheduler does.
    SidOff = SID_OFF_MUTED;
    for (int frame = 0; frame < 120000; frame++) {
        Cycle += CYCLES_PER_FRAME;
        if (Cycle >= CYCLE_REBASE_STEP) {
            Cycle -= CYCLE_REBASE_STEP;
            sid_sample_cycle -= CYCLE_REBASE_STEP;
        }
        sid_backend_frame();
        ASSERT_EQ(syn_sample_count, 0);
    }
    SidOff = 0;
    const int n = render_to(Cycle + CYCLES_PER_FRAME);
    EXPECT_TRUE(n == 443 || n == 444) << n;
}

TEST_F(SynthTest, CursorRebasedBelowZeroStillCatchesUp) {
    sid_sample_cycle = 0u - 4400;   // 100 samples behind a Cycle of 0
    EXPECT_EQ(render_to(0), 100);
}

}  // namespace

namespace {

struct VoiceSetUp {
    const char* what;
    uint8_t regs[0x19];   // $D400-$D418 as written, in order, after the gates are set up
};

// Registers of three voices: frequency, pulse width, control, attack/decay, sustain/release.
const VoiceSetUp SILENT_STRETCH_CASES[] = {
    {"three plain voices in attack and decay",
     {0x45, 0x1D, 0x00, 0x08, 0x11, 0x24, 0x80,  0x10, 0x0A, 0x00, 0x04, 0x21, 0x00, 0xA3,
      0x33, 0x03, 0x00, 0x08, 0x41, 0x59, 0x4C,  0, 0, 0, 0x0F}},
    {"noise low and high, a voice under TEST",
     {0x00, 0x04, 0x00, 0x00, 0x81, 0x00, 0xF0,  0x00, 0xC0, 0x00, 0x00, 0x81, 0x10, 0x00,
      0x45, 0x1D, 0x00, 0x00, 0x19, 0x00, 0xF0,  0, 0, 0, 0x0F}},
    {"releases ending, voice 3 off",
     {0x45, 0x1D, 0x00, 0x08, 0x10, 0x00, 0x80,  0x10, 0x0A, 0x00, 0x04, 0x20, 0x00, 0x81,
      0x33, 0x03, 0x00, 0x08, 0x20, 0x00, 0x42,  0, 0, 0, 0x8F}},
    {"hard sync and ring from voice 3",
     {0x45, 0x1D, 0x00, 0x08, 0x17, 0x00, 0xF0,  0x10, 0x0A, 0x00, 0x04, 0x43, 0x00, 0xF0,
      0x00, 0x07, 0x00, 0x08, 0x21, 0x00, 0xF0,  0, 0, 0, 0x0F}},
};

}  // namespace

// While sound is off nothing is computed, yet every voice ends where rendering would have left
// it: the sound heard afterwards is the same, sample for sample.
TEST_F(SynthTest, SilentStretchLeavesTheVoicesWhereRenderingWould) {
    for (const VoiceSetUp& c : SILENT_STRETCH_CASES) {
        for (uint32_t stretch : {1u, 45u, 300u, 5000u, 19656u, 200000u, 3000000u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << stretch << " cycles");
            SetUp();
            for (int r = 0; r < 0x19; r++) {
                // The gates open first, so that the envelopes are under way.
                if (r % SID_VOICE_REGISTERS == SID_CONTROL && r < 0x15) sid_write(r, uint8_t(c.regs[r] | SID_GATE));
            }
            for (int r = 0; r < 0x19; r++) sid_write(r, c.regs[r]);
            render_to(3000);
            const SynVoice voices[3] = {syn_voices[0], syn_voices[1], syn_voices[2]};
            const uint32_t cursor = sid_sample_cycle;
            const int32_t fraction = syn_sample_frac;

            auto run = [&](int off) {
                memcpy(syn_voices, voices, sizeof voices);
                sid_sample_cycle = cursor;
                syn_sample_frac = fraction;
                syn_sample_count = 0;
                SidOff = off;
                render_to(3000 + stretch);
                SidOff = 0;
                syn_sample_count = 0;
                render_to(3000 + stretch + CYCLES_PER_FRAME);
                return std::vector<uint8_t>(syn_samples, syn_samples + syn_sample_count);
            };
            const std::vector<uint8_t> rendered = run(0);
            const SynVoice after_rendering[3] = {syn_voices[0], syn_voices[1], syn_voices[2]};
            const std::vector<uint8_t> after_silence = run(SID_OFF_MUTED);
            EXPECT_EQ(after_silence, rendered);
            EXPECT_EQ(memcmp(syn_voices, after_rendering, sizeof after_rendering), 0);
        }
    }
}

// The ENV3 read-back follows the synthesizer's own envelope through attack, decay and release.
TEST_F(SynthTest, EnvelopeThreeReadsWhatTheSynthesizerPlays) {
    constexpr int VOICE3 = 2 * SID_VOICE_REGISTERS;
    for (uint8_t nibble : {uint8_t(0), uint8_t(5), uint8_t(9)}) {
        SCOPED_TRACE(testing::Message() << "nibble " << int(nibble));
        SetUp();
        sid_write(VOICE3 + SID_ATTACK_DECAY, uint8_t(nibble << 4 | nibble));
        sid_write(VOICE3 + SID_SUSTAIN_RELEASE, uint8_t(0x80 | nibble));
        sid_write(VOICE3 + SID_CONTROL, SID_TRI | SID_GATE);
        const uint32_t attack = SID_ENV_TIMES[nibble], slow = 3 * SID_ENV_TIMES[nibble];
        auto compare_at = [&](uint32_t cycle) {
            syn_sample_count = 0;
            Cycle = cycle;
            const int estimate = sid_read_handlers[SID_ENV3](0xD41C);
            EXPECT_NEAR(estimate, syn_voices[2].env_level, 5) << "at cycle " << cycle;
        };
        for (int quarter = 1; quarter <= 3; quarter++) compare_at(attack * quarter / 4);
        for (int quarter = 1; quarter <= 3; quarter++) compare_at(attack + slow * quarter / 4);
        const uint32_t gate_off = attack + 2 * slow;
        Cycle = gate_off;
        sid_write(VOICE3 + SID_CONTROL, SID_TRI);
        for (int quarter = 1; quarter <= 3; quarter++) compare_at(gate_off + slow * quarter / 4);
    }
}

namespace {

// The register operations see the old byte in the image and leave storing the new one to the
// register model.
TEST_F(SynthTest, RegisterOperationsLeaveTheRegisterImageToTheModel) {
    expect_register_operations_leave_the_image();
}

}  // namespace
