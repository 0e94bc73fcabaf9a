// The FM back end on the virtual PC's OPL3, listened to: every note and waveform at the SID's
// pitch and at one level.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_opl.h"
#include "pc/pc.h"
#include "sound_analysis.h"

namespace {

constexpr double SETTLE_SECONDS = 0.1;
constexpr double PERIODS_MEASURED = 64;
constexpr double FRAMES_PER_SECOND = 985248.0 / 19656;

// The back end on the virtual PC's own OPL3, its sound mixed.
struct FmPitchTest : FmTest {
    void SetUp() override {
        FmTest::SetUp();
        opl_reset();   // the virtual chip back on its ports
        pc_sound_enable(true);
        testing::internal::CaptureStdout();
        sid_backend_init();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(SidOff, 0);
    }
    void TearDown() override {
        pc_sound_enable(false);
        FmTest::TearDown();
    }
    // Voice 1 holding a note; what the chip plays meanwhile.
    static std::vector<int16_t> held_note(uint16_t frequency, uint8_t control, double seconds) {
        sid_hold_note(sid_write, frequency, control);
        for (int frame = 0; frame < int(seconds * FRAMES_PER_SECOND) + 1; frame++) pc_frame_end();
        std::vector<int16_t> samples(size_t(seconds * PC_SOUND_RATE) + PC_SOUND_RATE);
        samples.resize(pc_sound_read(samples.data(), samples.size()));
        return samples;
    }
};

// The OPL3's carrier waveforms for the SID's: a square, a derived square (a pulse train) for
// the sawtooth, and for the triangle one that repeats every half period, set an octave lower to
// sound the note. Each waveform keeps its level over the notes.
TEST_F(FmPitchTest, NotesSoundAtTheSidsPitchAtOneLevel) {
    for (uint8_t control : {SID_PULSE, SID_SAW, SID_TRI}) {
        double lowest_note_level = 0;
        for (double note : A_NOTES_HZ) {
            SetUp();
            const uint16_t f = sid_frequency_value(note);
            const double seconds = SETTLE_SECONDS + PERIODS_MEASURED / note;
            const ToneMeasure tone = measure_tone(held_note(f, control, seconds), PC_SOUND_RATE, sid_hz(f),
                                                  size_t(SETTLE_SECONDS * PC_SOUND_RATE), PERIODS_MEASURED);
            SCOPED_TRACE(testing::Message() << note << " Hz, control " << int(control));
            EXPECT_NEAR(cents(tone.hz, sid_hz(f)), 0, 3);
            EXPECT_GT(tone.amplitude, 0.02 * tone.rms);     // heard at all
            EXPECT_GT(tone.amplitude, 0.3 * tone.octave);   // the note, not its octave
            if (lowest_note_level == 0) lowest_note_level = tone.amplitude;
            EXPECT_NEAR(20 * std::log10(tone.amplitude / lowest_note_level), 0, 3) << "dB from A1";
            TearDown();
        }
    }
}

}  // namespace
