// The real programs listened to through PALOMIR_AUDIO_OUT: a tone typed into BASIC is found in
// the WAV at the SID's pitch in each sound back end and both time modes, and the SoundBlaster's
// stream runs on without a break from block to block.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pc/pc_host.h"
#include "program_runner.h"
#include "sound_analysis.h"

namespace {

constexpr uint16_t TONE_FREQUENCY = 7424;   // poke54273,29 with the low byte left 0: 436 Hz
constexpr double TONE_PERIODS = 64;
constexpr double WINDOW_STEP_SECONDS = 0.1;
// The exit resets the card while the last frame's block is still queued: that frame is silent,
// and the recording then takes the 40 ms fade of that stop.
constexpr long LAST_FRAME_SAMPLES = PC_SOUND_RATE / 25 + PC_SOUND_RATE / 25;

// Volume 15, sustain 15 on voice 1, the frequency's high byte, then the control byte.
std::string tone_keys(int control) {
    return "poke54296,15:poke54278,240:poke54275,8:poke54273,29:poke54276," + std::to_string(control) + "~";
}

struct SoundRun {
    ProgramResult result;
    std::vector<int16_t> samples;
};

SoundRun run_with_sound(const char* deliverable, const std::string& rom, const std::vector<std::string>& env,
                        const std::vector<std::string>& args, const std::string& input = "") {
    const std::string dir = make_temp_dir();
    ProgramRun run;
    run.program = program_path(deliverable);
    run.argv0 = "c64";
    run.args = args;
    run.directory = dir;
    run.timeout_seconds = 90;
    run.input = input;
    // Every configuration key is given, so the machine's own /etc/default/c64 is never read.
    run.env = program_settings(rom);
    run.env.insert(run.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_AUDIO_OUT=sound.wav"});
    run.env.insert(run.env.end(), env.begin(), env.end());
    SoundRun out;
    out.result = run_program(run);
    out.samples = read_wav_samples(dir + "/sound.wav");
    remove_tree(dir);
    return out;
}

// The strongest stretch of the tone between two times (seconds): on a loaded host a real-time
// run may drop a moment of sound, so each window is looked at and the clearest one counts.
ToneMeasure clearest_tone(const std::vector<int16_t>& samples, double from, double until, double hz) {
    ToneMeasure best;
    const size_t length = size_t(TONE_PERIODS * PC_SOUND_RATE / hz);
    const size_t step = size_t(WINDOW_STEP_SECONDS * PC_SOUND_RATE);
    const size_t end = std::min(samples.size(), size_t(until * PC_SOUND_RATE));
    for (size_t first = size_t(from * PC_SOUND_RATE); first + length <= end; first += step) {
        ToneMeasure tone = measure_tone(samples, PC_SOUND_RATE, hz, first, TONE_PERIODS);
        if (tone.amplitude > best.amplitude) best = tone;
    }
    return best;
}

struct ToneCase {
    const char* deliverable;
    const char* time;
    const char* seconds;    // the SoundBlaster paces the C64 to its own speed: boot and typing take 4 s
    double from;            // where the tone is surely playing
};

struct SoundProgram : ::testing::TestWithParam<ToneCase> {};

// A triangle on voice 1, heard where the program's clock has it: the FM build's chip detection
// sees its timer run out in real time too, and every back end plays the SID's pitch.
TEST_P(SoundProgram, TypedToneIsHeardAtTheSidsPitch) {
    const ToneCase& c = GetParam();
    const std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    const SoundRun run = run_with_sound(c.deliverable, rom,
                                        {std::string("PALOMIR_TIME=") + c.time,
                                         std::string("PALOMIR_RUN_SECONDS=") + c.seconds},
                                        {"-k", tone_keys(17)});
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    EXPECT_EQ(run.result.out.find("No opl2 or opl3 present"), std::string::npos) << run.result.out;
    const double hz = sid_hz(TONE_FREQUENCY);
    const ToneMeasure tone = clearest_tone(run.samples, c.from, 1e9, hz);
    EXPECT_GT(tone.amplitude, 1000) << "no tone near " << hz << " Hz";
    EXPECT_GT(tone.amplitude, 0.3 * tone.octave);
    EXPECT_NEAR(cents(tone.hz, hz), 0, 3);
}

INSTANTIATE_TEST_SUITE_P(
    BackEndsAndTimeModes, SoundProgram,
    ::testing::Values(ToneCase{"emu-fm-vesa", "real", "3", 1.0}, ToneCase{"emu-spk-vesa", "real", "3", 1.0},
                      ToneCase{"emu-sb-vesa", "real", "7", 5.0}, ToneCase{"emu-fm-vga", "virtual", "6", 5.0},
                      ToneCase{"emu-spk-vga", "virtual", "6", 5.0}, ToneCase{"emu-sb-vga", "virtual", "6", 5.0}),
    [](const ::testing::TestParamInfo<ToneCase>& info) {
        std::string name = std::string(info.param.deliverable) + "_" + info.param.time;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

struct MutedVolume : ::testing::TestWithParam<const char*> {};

// The program sets the volume while F11 has the sound off; after F11 again its tone is heard.
TEST_P(MutedVolume, VolumeWrittenWhileMutedIsHeardAfterUnmuting) {
    const std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    const SoundRun run = run_with_sound(GetParam(), rom, {"PALOMIR_RUN_SECONDS=7", "PALOMIR_KEYS=0.5:F11 5:F11"},
                                        {"-k", tone_keys(17)});
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    const double hz = sid_hz(TONE_FREQUENCY);
    const ToneMeasure muted = clearest_tone(run.samples, 4.0, 5.0, hz);
    const ToneMeasure unmuted = clearest_tone(run.samples, 5.5, 1e9, hz);
    EXPECT_LT(muted.amplitude, 10);
    EXPECT_GT(unmuted.amplitude, 1000);
    EXPECT_NEAR(cents(unmuted.hz, hz), 0, 3);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, MutedVolume, ::testing::Values("emu-sb-vesa", "emu-fm-vesa", "emu-spk-vesa"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// At the READY prompt the SoundBlaster plays one block a frame of the same silence level: the
// stream is that level throughout once the first block has started, up to the exit.
TEST(SoundBlasterProgram, IdleReadyScreenPlaysOneSteadyLevel) {
    const std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    const SoundRun run = run_with_sound("emu-sb-vesa", rom, {"PALOMIR_RUN_SECONDS=4"}, {});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_GT(run.samples.size(), size_t(3 * PC_SOUND_RATE));
    const size_t first = size_t(PC_SOUND_RATE / 10);
    for (size_t i = first; i < run.samples.size() - LAST_FRAME_SAMPLES; i++)
        ASSERT_EQ(run.samples[i], run.samples[first]) << "sample " << i << " of " << run.samples.size();
}

// The card's stream starts and stops at the start, at F11 (both ways), at Pause, at the monitor
// and at the exit: none of these is heard as a pop, a step of more than 1/16 of full scale, even
// at volume 15 where the chip's silence is far from 0. The program's own volume write keeps its
// click, as on the chip.
TEST(SoundBlasterProgram, StartStopsOfTheStreamDoNotPopButTheVolumeWriteClicks) {
    const std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder";
    constexpr int POP = 32768 / 16;
    constexpr double EVENT_SECONDS[] = {5, 6, 7, 8};   // F11, F11, Pause, F12 (the monitor)
    const SoundRun run = run_with_sound("emu-sb-vesa", rom,
                                        {"PALOMIR_RUN_SECONDS=9", "PALOMIR_KEYS=5:F11 6:F11 7:Pause 8:F12"},
                                        {"-k", "poke54296,15~"}, "\nc\n");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_GT(run.samples.size(), size_t(8.5 * PC_SOUND_RATE));
    std::vector<size_t> steps;
    for (size_t i = 1; i < run.samples.size(); i++)
        if (std::abs(run.samples[i] - run.samples[i - 1]) > POP) steps.push_back(i);
    ASSERT_EQ(steps.size(), 1u) << "first at sample " << steps[0] << ", " << steps.size() << " in all";
    EXPECT_LT(double(steps[0]) / PC_SOUND_RATE, EVENT_SECONDS[0]) << "not the program's own volume write";
    // Each event did stop the stream: the level left the chip's silence of about 8128 for 0.
    for (double at : EVENT_SECONDS) {
        const size_t from = size_t(at * PC_SOUND_RATE), until = size_t((at + 0.5) * PC_SOUND_RATE);
        EXPECT_LT(*std::min_element(run.samples.begin() + long(from), run.samples.begin() + long(until)), 4000)
            << "no stop at " << at << " s";
    }
}

// The exit stops the card while a tone plays at volume 15: the recording takes the whole fade of
// that stop and ends at rest, so a player reaching its end hears no pop there.
TEST(SoundBlasterProgram, RecordingEndsAtRestAfterTheExitsFade) {
    const std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    constexpr int POP = 32768 / 16;
    const SoundRun run = run_with_sound("emu-sb-vesa", rom, {"PALOMIR_RUN_SECONDS=5"}, {"-k", tone_keys(17)});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_GT(run.samples.size(), size_t(4.5 * PC_SOUND_RATE));
    EXPECT_GT(*std::max_element(run.samples.end() - PC_SOUND_RATE / 2, run.samples.end()), 4000) << "no tone before the exit";
    EXPECT_LT(std::abs(run.samples.back()), POP / 16) << "the file ends at " << run.samples.back();
}

// A held square (pulse width $800) has two levels; none of the stream's samples at the block
// edges falls anywhere else.
TEST(SoundBlasterProgram, HeldSquareKeepsItsTwoLevelsAcrossTheBlocks) {
    const std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    const SoundRun run = run_with_sound("emu-sb-vesa", rom, {"PALOMIR_RUN_SECONDS=7"}, {"-k", tone_keys(65)});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_GT(run.samples.size(), size_t(6 * PC_SOUND_RATE));
    const std::set<int16_t> levels(run.samples.begin() + 5 * PC_SOUND_RATE, run.samples.end() - LAST_FRAME_SAMPLES);
    EXPECT_EQ(levels.size(), 2u);
}

}  // namespace
