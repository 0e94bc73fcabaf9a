#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/sched.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "sid/sid.h"
#include "sound/speaker/spk.h"

namespace {

constexpr uint8_t SPEAKER_ON = 0x03;
constexpr uint32_t GATE_CYCLE = 100000;

// The SID at power-on, a fresh virtual PC, the rotation at its start.
struct SpeakerTest : ::testing::Test {
    void SetUp() override {
        pc_init(PC_TIME_VIRTUAL);
        SidOff = 0;
        spk_next_voice = 0;
        memset(sid_regs, 0, sizeof sid_regs);
        memset(sid_gate, 0, sizeof sid_gate);
        Cycle = GATE_CYCLE;
    }
    void TearDown() override {
        SidOff = 0;
        spk_next_voice = 0;
    }
    static void sid_write(int reg, uint8_t value) { sid_write_handlers[reg](0xD400 + uint32_t(reg), value); }
    static void voice_write(int v, int reg, uint8_t value) { sid_write(SID_VOICE_REGISTERS * v + reg, value); }
    // A voice playing frequency value f with a triangle and the gate on, sustain nibble 8.
    static void start_note(int v, uint16_t frequency, uint8_t sustain_release = 0x80) {
        voice_write(v, SID_FREQ_LO, uint8_t(frequency));
        voice_write(v, SID_FREQ_HI, uint8_t(frequency >> 8));
        voice_write(v, SID_SUSTAIN_RELEASE, sustain_release);
        voice_write(v, SID_CONTROL, SID_TRI | SID_GATE);
    }
    static bool speaker_on() { return (pc_port61() & SPEAKER_ON) == SPEAKER_ON; }
    // The divisor the next frame programs, or 0 when it leaves the speaker off.
    static uint16_t frame() {
        sid_backend_frame();
        return speaker_on() ? pc_pit_channel2_count() : 0;
    }
};

struct DivisorCase {
    uint16_t frequency;
    bool noise;
    uint16_t divisor;
};

TEST(SpeakerDivisor, IsTheDividendOverTheFrequencyValueClampedTo16Bits) {
    const DivisorCase cases[] = {
        {7493, false, 2671},    // 440 Hz on the chip: about 446.7 Hz here
        {1000, false, 20018}, {1000, true, 20020}, {0xFFFF, false, 305}, {306, false, 65419},
        {305, false, 0xFFFF},   // would need 17 bits
        {1, true, 0xFFFF},
    };
    for (const DivisorCase& c : cases)
        EXPECT_EQ(spk_divisor(c.frequency, c.noise), c.divisor) << c.frequency << (c.noise ? " noise" : "");
}

TEST_F(SpeakerTest, ASoundingVoiceIsPlayedAsChannelTwoSquareWaveWithGateAndDataOn) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(1, 7493);
    pc_outb(0x61, 0x80);   // the keyboard acknowledge bit is left as it is
    sid_backend_frame();
    EXPECT_EQ(pc_pit_channel2_count(), 2671);
    EXPECT_EQ(pc_port61(), 0x83);
    voice_write(1, SID_CONTROL, SID_NOISE | SID_GATE);
    sid_backend_frame();
    EXPECT_EQ(pc_pit_channel2_count(), 20020239u / 7493);
}

TEST_F(SpeakerTest, VolumeZeroOrOneKeepsTheSpeakerOff) {
    start_note(0, 7493);
    for (uint8_t volume : {uint8_t(0x00), uint8_t(0x01), uint8_t(0xF1)}) {
        pc_outb(0x61, 0x83);
        sid_write(SID_MODE_VOLUME, volume);
        sid_backend_frame();
        EXPECT_EQ(pc_port61(), 0x80) << "volume " << int(volume);
    }
    sid_write(SID_MODE_VOLUME, 0x02);
    EXPECT_EQ(frame(), 2671);
}

TEST_F(SpeakerTest, ThreeSoundingVoicesAreTakenInTurnOnePerFrame) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 1000);
    start_note(1, 2000);
    start_note(2, 4000);
    std::vector<uint16_t> played;
    for (int i = 0; i < 6; i++) played.push_back(frame());
    const std::vector<uint16_t> want = {20018239 / 2000, 20018239 / 4000, 20018239 / 1000,
                                        20018239 / 2000, 20018239 / 4000, 20018239 / 1000};
    EXPECT_EQ(played, want);
}

TEST_F(SpeakerTest, SilentVoicesAreSkippedAndNoneLeavesTheSpeakerOff) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 1000);
    start_note(1, 0);                          // frequency 0
    start_note(2, 4000);
    voice_write(2, SID_CONTROL, SID_TEST | SID_TRI | SID_GATE);   // TEST: not audible
    for (int i = 0; i < 3; i++) EXPECT_EQ(frame(), 20018) << "frame " << i;
    sid_write(SID_MODE_VOLUME, 0x8F);          // voice 3 off has no effect here: it is not chosen
    voice_write(0, SID_CONTROL, SID_GATE);     // no waveform
    EXPECT_EQ(frame(), 0);
    start_note(2, 4000);                       // voice 3 off through $D418 bit 7
    EXPECT_EQ(frame(), 0);
}

TEST_F(SpeakerTest, ASustainedNoteSoundsEveryFrameWhileItsGateIsOn) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 7493, 0x00);   // sustain 0, but attack 2 ms and decay 6 ms still running
    voice_write(0, SID_ATTACK_DECAY, 0x00);
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(frame(), 2671) << "frame " << i;
        if (sid_gate[0].state == ENV_OFF) break;
        Cycle += 200;
    }
    // With sustain 0 the attack test ends it after attack and three decay times.
    EXPECT_EQ(sid_gate[0].state, ENV_OFF);
    EXPECT_GT(Cycle, GATE_CYCLE + 8000);
    EXPECT_LE(Cycle, GATE_CYCLE + 8200);
    EXPECT_EQ(frame(), 0);

    start_note(1, 7493, 0x80);   // sustain 8: never ended by the attack test
    sid_envelope_level(1);
    for (int i = 0; i < 100; i++) {
        Cycle += CYCLES_PER_FRAME;
        EXPECT_EQ(frame(), 2671) << "frame " << i;
    }
}

TEST_F(SpeakerTest, GateOffWithSustainZeroPlaysOneMoreFrameThenEnds) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(2, 7493, 0x0A);
    EXPECT_EQ(frame(), 2671);
    Cycle += CYCLES_PER_FRAME;
    voice_write(2, SID_CONTROL, SID_TRI);
    EXPECT_EQ(frame(), 2671);
    EXPECT_EQ(sid_gate[2].state, ENV_OFF);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(sid_read_handlers[SID_ENV3](0xD41C), 0);
}

TEST_F(SpeakerTest, GateOffWithSustainEightAndReleaseZeroSoundsForThreeReleaseTimes) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 7493, 0x80);
    voice_write(0, SID_CONTROL, SID_TRI);   // gate off at GATE_CYCLE
    for (uint32_t after : {0u, 3000u, 6000u}) {
        Cycle = GATE_CYCLE + after;
        EXPECT_EQ(frame(), 2671) << after;
        EXPECT_EQ(sid_gate[0].state, ENV_RELEASE) << after;
    }
    Cycle = GATE_CYCLE + 6001;
    EXPECT_EQ(frame(), 2671);   // the frame that finds it over still plays it
    EXPECT_EQ(sid_gate[0].state, ENV_OFF);
    EXPECT_EQ(frame(), 0);
}

TEST_F(SpeakerTest, MuteSwitchesTheSpeakerOffAtTheNextFrameAndUnmuteResumesIt) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 7493);
    EXPECT_EQ(frame(), 2671);
    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 1);
    EXPECT_TRUE(speaker_on());   // not before the next frame
    EXPECT_EQ(frame(), 0);
    pc_outb(0x61, 0x03);
    sid_backend_toggle_mute();   // back to 0: off at once, the next frame starts the tone
    EXPECT_EQ(SidOff, 0);
    EXPECT_FALSE(speaker_on());
    EXPECT_EQ(frame(), 2671);
}

TEST_F(SpeakerTest, PauseAndShutdownSwitchTheSpeakerOffAndResumeWaitsForTheFrame) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 7493);
    EXPECT_EQ(frame(), 2671);
    sid_backend_pause();
    EXPECT_FALSE(speaker_on());
    sid_backend_resume();
    EXPECT_FALSE(speaker_on());
    EXPECT_EQ(frame(), 2671);
    sid_backend_shutdown();
    EXPECT_FALSE(speaker_on());
}

// -q: no output for good; the speaker is never touched, but the hot key still flips bit 0.
TEST_F(SpeakerTest, QuietLeavesThePortsAloneWhateverHappens) {
    SidOff = 3;
    sid_backend_init();
    EXPECT_EQ(SidOff, 3);
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 7493);
    pc_outb(0x61, 0x03);
    sid_backend_frame();
    sid_backend_pause();
    sid_backend_shutdown();
    EXPECT_EQ(pc_port61(), 0x03);
    EXPECT_EQ(pc_pit_channel2_count(), 0);
    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 2);
    sid_backend_frame();
    EXPECT_EQ(pc_port61(), 0x03);
}

TEST_F(SpeakerTest, StartUpAlwaysSucceedsSilently) {
    testing::internal::CaptureStdout();
    sid_backend_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(SidOff, 0);
}

}  // namespace
