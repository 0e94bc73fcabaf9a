#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/sched.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "sid/sid.h"
#include "sound/speaker/spk.h"
#include "sound_analysis.h"
#include "sid_backend_contract.h"

namespace {

constexpr uint8_t SPEAKER_ON = 0x03;
constexpr uint32_t GATE_CYCLE = 100000;

// The SID at power-on, a fresh virtual PC, the rotation at its start.
struct SpeakerTest : ::testing::Test {
    void SetUp() override {
        pc_init(PC_TIME_VIRTUAL);
        SidOff = 0;
        spk_next_voice = 0;
        spk_started = 0;
        sid_power_on();
        Cycle = GATE_CYCLE;
        sid_backend_init();
    }
    void TearDown() override {
        SidOff = 0;
        spk_next_voice = 0;
        spk_started = 0;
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

TEST(SpeakerDivisor, IsTheDividendOverTheFrequencyValueRoundedAndClampedTo16Bits) {
    const DivisorCase cases[] = {
        {7493, false, 2712},    // 440 Hz on the chip: 439.97 Hz here
        {1000, false, 20318}, {1000, true, 20320}, {0xFFFF, false, 310}, {311, false, 65331},
        {310, false, 0xFFFF},   // would need 17 bits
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
    EXPECT_EQ(pc_pit_channel2_count(), 2712);
    EXPECT_EQ(pc_port61(), 0x83);
    voice_write(1, SID_CONTROL, SID_NOISE | SID_GATE);
    sid_backend_frame();
    EXPECT_EQ(pc_pit_channel2_count(), (20319969u + 7493 / 2) / 7493);   // the noise dividend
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
    EXPECT_EQ(frame(), 2712);
}

TEST_F(SpeakerTest, ThreeSoundingVoicesAreTakenInTurnOnePerFrame) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 1000);
    start_note(1, 2000);
    start_note(2, 4000);
    std::vector<uint16_t> played;
    for (int i = 0; i < 6; i++) played.push_back(frame());
    const uint16_t v0 = spk_divisor(1000, false), v1 = spk_divisor(2000, false), v2 = spk_divisor(4000, false);
    const std::vector<uint16_t> want = {v1, v2, v0, v1, v2, v0};
    EXPECT_EQ(played, want);
}

TEST_F(SpeakerTest, SilentVoicesAreSkippedAndNoneLeavesTheSpeakerOff) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 1000);
    start_note(1, 0);                          // frequency 0
    start_note(2, 4000);
    voice_write(2, SID_CONTROL, SID_TEST | SID_TRI | SID_GATE);   // TEST: not audible
    for (int i = 0; i < 3; i++) EXPECT_EQ(frame(), 20318) << "frame " << i;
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
        EXPECT_EQ(frame(), 2712) << "frame " << i;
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
        EXPECT_EQ(frame(), 2712) << "frame " << i;
    }
}

TEST_F(SpeakerTest, GateOffWithSustainZeroPlaysOneMoreFrameThenEnds) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(2, 7493, 0x0A);
    EXPECT_EQ(frame(), 2712);
    Cycle += CYCLES_PER_FRAME;
    voice_write(2, SID_CONTROL, SID_TRI);
    EXPECT_EQ(frame(), 2712);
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
        EXPECT_EQ(frame(), 2712) << after;
        EXPECT_EQ(sid_gate[0].state, ENV_RELEASE) << after;
    }
    Cycle = GATE_CYCLE + 6001;
    EXPECT_EQ(frame(), 2712);   // the frame that finds it over still plays it
    EXPECT_EQ(sid_gate[0].state, ENV_OFF);
    EXPECT_EQ(frame(), 0);
}

// A note released long ago whose stamp the rebase has moved below 0 still ends: a voice left
// in release without a waveform, given one again minutes later.
TEST_F(SpeakerTest, NoteWhoseStampWasRebasedBelowZeroStillEnds) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 7493, 0x80);
    voice_write(0, SID_CONTROL, 0);          // gate off, no waveform: not chosen
    EXPECT_EQ(frame(), 0);
    Cycle = CYCLE_REBASE_LIMIT + 1;
    sched_rebase();
    ASSERT_GT(sid_gate[0].gate_cycle, Cycle);   // below 0
    voice_write(0, SID_CONTROL, SID_TRI);
    EXPECT_EQ(frame(), 2712);                // the frame that finds it over still plays it
    EXPECT_EQ(sid_gate[0].state, ENV_OFF);
    EXPECT_EQ(frame(), 0);
}

TEST_F(SpeakerTest, MuteSwitchesTheSpeakerOffAtTheNextFrameAndUnmuteResumesIt) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 7493);
    EXPECT_EQ(frame(), 2712);
    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 1);
    EXPECT_TRUE(speaker_on());   // not before the next frame
    EXPECT_EQ(frame(), 0);
    pc_outb(0x61, 0x03);
    sid_backend_toggle_mute();   // back to 0: off at once, the next frame starts the tone
    EXPECT_EQ(SidOff, 0);
    EXPECT_FALSE(speaker_on());
    EXPECT_EQ(frame(), 2712);
}

TEST_F(SpeakerTest, PauseAndShutdownSwitchTheSpeakerOffAndResumeWaitsForTheFrame) {
    sid_write(SID_MODE_VOLUME, 0x0F);
    start_note(0, 7493);
    EXPECT_EQ(frame(), 2712);
    sid_backend_pause();
    EXPECT_FALSE(speaker_on());
    sid_backend_resume();
    EXPECT_FALSE(speaker_on());
    EXPECT_EQ(frame(), 2712);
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

// An exit before the sound start-up (a missing ROM) leaves port 0x61 as it was.
TEST_F(SpeakerTest, ShutdownBeforeTheStartUpLeavesTheSpeakerAsItWas) {
    spk_started = 0;   // as at the program's start
    pc_outb(0x61, 0x03);
    sid_backend_shutdown();
    EXPECT_EQ(pc_port61(), 0x03);
}

TEST_F(SpeakerTest, StartUpAlwaysSucceedsSilently) {
    testing::internal::CaptureStdout();
    sid_backend_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(SidOff, 0);
}

// Listened to: every note at the SID's pitch, whatever its waveform, as a full square of the
// speaker's cone (+-8000).
TEST_F(SpeakerTest, NotesSoundAtTheSidsPitchAsAFullSquare) {
    constexpr double SETTLE_SECONDS = 0.05, PERIODS_MEASURED = 64, SPEAKER_LEVEL = 8000;
    const double pi = std::acos(-1.0);
    for (double note : A_NOTES_HZ) {
        for (uint8_t control : {SID_PULSE, SID_SAW, SID_TRI}) {
            SetUp();
            pc_sound_enable(true);
            const uint16_t f = sid_frequency_value(note);
            sid_hold_note(sid_write, f, control);
            const double seconds = SETTLE_SECONDS + PERIODS_MEASURED / note;
            for (int n = 0; n < int(seconds * PAL_CLOCK_HZ / CYCLES_PER_FRAME) + 1; n++) {
                sid_backend_frame();
                pc_frame_end();
            }
            std::vector<int16_t> samples(size_t(seconds * PC_SOUND_RATE) + PC_SOUND_RATE);
            samples.resize(pc_sound_read(samples.data(), samples.size()));
            pc_sound_enable(false);
            const ToneMeasure tone = measure_tone(samples, PC_SOUND_RATE, sid_hz(f),
                                                  size_t(SETTLE_SECONDS * PC_SOUND_RATE), PERIODS_MEASURED);
            SCOPED_TRACE(testing::Message() << note << " Hz, control " << int(control));
            EXPECT_NEAR(cents(tone.hz, sid_hz(f)), 0, 3);
            EXPECT_NEAR(tone.amplitude, 4 / pi * SPEAKER_LEVEL, 0.02 * SPEAKER_LEVEL);
        }
    }
}

}  // namespace

namespace {

// The register operations see the old byte in the image and leave storing the new one to the
// register model.
TEST_F(SpeakerTest, RegisterOperationsLeaveTheRegisterImageToTheModel) {
    expect_register_operations_leave_the_image();
}

}  // namespace
