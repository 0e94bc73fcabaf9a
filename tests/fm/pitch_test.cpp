// The FM back end on the virtual PC's OPL3, listened to: every note and waveform at the SID's
// pitch and at one level.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// The OPL3 computes a lone steady note itself, and leaves the rest to its core (src/pc/opl.cpp).
// Through the FM back end: its low tone alone at start-up and at full volume, voices keyed off
// with frequencies and each instrument (their operators still turn), a note that comes and goes,
// a mute and an unmute. Rendered once through the core alone and once with the steady path, the
// two streams are the same, sample for sample.
struct FmSteadyPath : FmPitchTest {
    static void frames(int n, std::vector<int16_t>* stream) {
        for (int frame = 0; frame < n; frame++) pc_frame_end();
        int16_t pcm[4096];
        size_t got;
        while ((got = pc_sound_read(pcm, 4096)) > 0) stream->insert(stream->end(), pcm, pcm + got);
    }
    std::vector<int16_t> render(bool steady_path) {
        SetUp();
        pc_opl_allow_steady_path(steady_path);
        std::vector<int16_t> stream;
        frames(15, &stream);
        sid_write(SID_MODE_VOLUME, 15);
        frames(10, &stream);
        for (int v = 1; v < 3; v++) {
            voice_write(v, SID_FREQ_HI, uint8_t(20 + 13 * v));
            voice_write(v, SID_SUSTAIN_RELEASE, 0xF0);
        }
        for (uint8_t waves : {SID_PULSE, SID_SAW, SID_TRI, SID_NOISE}) {
            voice_write(1, SID_CONTROL, waves);
            voice_write(2, SID_CONTROL, waves == SID_NOISE ? SID_PULSE : uint8_t(waves << 1));
            frames(6, &stream);
        }
        sid_hold_note(sid_write, 7493, SID_PULSE);
        frames(10, &stream);
        sid_write(SID_VOICE_REGISTERS * 0 + SID_CONTROL, SID_PULSE);   // gate off: the release dies away
        frames(60, &stream);
        sid_backend_toggle_mute();
        frames(10, &stream);
        sid_backend_toggle_mute();
        frames(30, &stream);
        pc_opl_allow_steady_path(true);
        return stream;
    }
};

TEST_F(FmSteadyPath, SteadyPathGivesWhatTheCoreGivesSampleForSample) {
    const std::vector<int16_t> core = render(false);
    const std::vector<int16_t> steady = render(true);
    ASSERT_EQ(core.size(), steady.size());
    ASSERT_GT(core.size(), size_t(2 * PC_SOUND_RATE));
    int16_t loudest = 0;
    for (size_t i = 0; i < core.size(); i++) {
        ASSERT_EQ(steady[i], core[i]) << "sample " << i;
        loudest = std::max(loudest, core[i]);
    }
    EXPECT_GT(loudest, 1000);   // the low tone at full volume, and the note, were heard
}

}  // namespace
