#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/sched.h"
#include "sid/sid.h"
#include "sound/dsp/dsp.h"

namespace {

constexpr uint32_t SID_BASE = 0xD400;

void sid_write(int reg, uint8_t value) { sid_write_handlers[reg](SID_BASE + uint32_t(reg), value); }

// The synthesizer with its tables built, all registers 0 and the cursor at cycle 0.
struct SynthTest : ::testing::Test {
    void SetUp() override {
        SidOff = 0;
        memset(sid_regs, 0, sizeof sid_regs);
        memset(sid_gate, 0, sizeof sid_gate);
        memset(syn_voices, 0, sizeof syn_voices);
        syn_link_voices();
        syn_build_tables();
        syn_sample_count = 0;
        syn_sample_frac = 0;
        sid_sample_cycle = 0;
        Cycle = 0;
    }
    void TearDown() override {
        memset(sid_regs, 0, sizeof sid_regs);
        syn_sample_count = 0;
        sid_sample_cycle = 0;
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

TEST_F(SynthTest, FrequencyValueGivesPhaseStepOf440Hz) {
    sid_write(SID_FREQ_LO, 0x45);
    sid_write(SID_FREQ_HI, 0x1D);
    EXPECT_EQ(syn_voices[0].step, 81);
    EXPECT_EQ(syn_voices[0].frac_step, 16380);
    // 81.74 phase units per sample: 440 periods of 4096 units in 22050 samples.
    int wraps = 0;
    for (int i = 0; i < SYN_SAMPLE_RATE; i++) {
        int before = syn_voices[0].phase;
        syn_waveform(0, SID_SAW);
        if (syn_voices[0].phase < before) wraps++;
    }
    EXPECT_EQ(wraps, 440);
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

TEST_F(SynthTest, TestBitResetsOscillatorAndNoiseAndNoWaveformStandsStill) {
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
    EXPECT_EQ(syn_voices[0].phase, 100);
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

TEST_F(SynthTest, AttackZeroTakes45SamplesAndDecayZeroToSustainZero135) {
    sid_write(SID_CONTROL, SID_GATE);
    EXPECT_EQ(samples_in_state(0), 45);
    EXPECT_EQ(syn_voices[0].env_level, 255);
    EXPECT_EQ(syn_voices[0].env_state, ENV_DECAY);
    EXPECT_EQ(samples_in_state(0), 135);
    EXPECT_EQ(syn_voices[0].env_level, 0);
    EXPECT_EQ(syn_voices[0].env_state, ENV_SUSTAIN);
}

TEST_F(SynthTest, EnvelopeTimesFollowTheAttackTable) {
    for (int n = 0; n < 16; n++) {
        SCOPED_TRACE(n);
        SetUp();
        double attack = double(SID_ENV_TIMES[n]) * SYN_SAMPLE_RATE / PAL_CLOCK_HZ;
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

TEST_F(SynthTest, Voice3OffStandsStill) {
    sid_write(2 * SID_VOICE_REGISTERS + SID_FREQ_HI, 0x20);
    sid_write(2 * SID_VOICE_REGISTERS + SID_CONTROL, SID_SAW | SID_GATE);
    sid_write(SID_MODE_VOLUME, 0x8F);
    int phase = syn_voices[2].phase, level = syn_voices[2].env_level;
    render_to(44000);
    EXPECT_EQ(syn_voices[2].phase, phase);
    EXPECT_EQ(syn_voices[2].env_level, level);
    for (int i = 0; i < syn_sample_count; i++) ASSERT_EQ(syn_samples[i], 255);
}

TEST_F(SynthTest, CatchUpRendersAbout446AndAHalfSamplesPerFrame) {
    int total = 0;
    for (uint32_t frame = 1; frame <= 100; frame++) {
        syn_sample_count = 0;
        int n = render_to(frame * CYCLES_PER_FRAME);
        EXPECT_TRUE(n == 446 || n == 447) << n;
        total += n;
        EXPECT_GE(sid_sample_cycle, Cycle);
        EXPECT_LE(sid_sample_cycle - Cycle, SYN_CYCLES_PER_SAMPLE);
    }
    EXPECT_NEAR(total, 44650, 1);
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
    EXPECT_EQ(sid_sample_cycle, Cycle);
}

TEST_F(SynthTest, LongMutedStretchWithoutSidAccessStillFillsTheBufferOnUnmute) {
    // About 40 minutes muted with nothing touching the SID, rebased as the scheduler does.
    SidOff = SID_OFF_MUTED;
    for (int frame = 0; frame < 120000; frame++) {
        Cycle += CYCLES_PER_FRAME;
        if (Cycle >= CYCLE_REBASE_STEP) {
            Cycle -= CYCLE_REBASE_STEP;
            sid_sample_cycle -= CYCLE_REBASE_STEP;
        }
        sid_backend_frame();
    }
    SidOff = 0;
    EXPECT_EQ(render_to(Cycle), SYN_BUFFER_SAMPLES);
    EXPECT_EQ(sid_sample_cycle, Cycle);
}

TEST_F(SynthTest, CursorRebasedBelowZeroStillCatchesUp) {
    sid_sample_cycle = 0u - 4400;   // 100 samples behind a Cycle of 0
    EXPECT_EQ(render_to(0), 100);
}

}  // namespace
