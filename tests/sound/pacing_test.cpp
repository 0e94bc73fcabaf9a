// The SoundBlaster build with speed sync on: the card's playback and the timer tick both pace the
// emulation, and the stream they give must run on without a gap for as long as the C64 runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/sched.h"
#include "machine_runner.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "program_runner.h"
#include "sid/sid.h"
#include "sound/dsp/dsp.h"
#include "vic/vic.h"

namespace {

constexpr double TICK_HZ = 1193182.0 / 23863;      // the BIOS tick at the count the display sets
constexpr int FRAMES_PER_SECOND = 50;
constexpr int SETTLE_SECONDS = 1;                  // the note's attack and the first blocks
constexpr int RUN_SECONDS = 600;
constexpr size_t READ_CHUNK = 4096;

// A KERNAL that holds a triangle on voice 1 (volume 15, sustain 15, about 436 Hz) and then loops.
std::string held_triangle_rom() {
    return kernal_running({
        0xA9, 0x0F, 0x8D, 0x18, 0xD4,   // LDA #$0F : STA $D418
        0xA9, 0x00, 0x8D, 0x05, 0xD4,   // LDA #$00 : STA $D405
        0xA9, 0xF0, 0x8D, 0x06, 0xD4,   // LDA #$F0 : STA $D406
        0xA9, 0x1D, 0x8D, 0x01, 0xD4,   // LDA #$1D : STA $D401
        0xA9, 0x11, 0x8D, 0x04, 0xD4,   // LDA #$11 : STA $D404 (triangle, gate)
        0x4C, 0x19, 0xE1,               // JMP $E119
    });
}

// What the stream shows, sample after sample: its largest step and longest run of one value.
struct StreamWatch {
    bool started = false;
    int16_t last = 0;
    int run = 0, longest_run = 0, largest_step = 0;
    void take(const int16_t* s, size_t n) {
        for (size_t i = 0; i < n; i++) {
            if (started) {
                int step = std::abs(int(s[i]) - last);
                if (step > largest_step) largest_step = step;
                run = s[i] == last ? run + 1 : 1;
                if (run > longest_run) longest_run = run;
            }
            started = true;
            last = s[i];
        }
    }
};

struct SoundPacing : ::testing::Test {
    void TearDown() override {
        sid_backend_shutdown();
        pc_sound_enable(false);
        SyncSpeed = 0;
        SidOff = 0;
        unsetenv("BLASTER");
    }
    void read_into(StreamWatch* watch) {
        int16_t samples[READ_CHUNK];
        size_t n;
        while ((n = pc_sound_read(samples, READ_CHUNK)) > 0) watch->take(samples, n);
    }
};

// Ten minutes of a held note with -v 100, in virtual time: the stream never falls silent or
// jumps further than the note itself does, and the frames keep to the tick.
TEST_F(SoundPacing, HeldNoteWithSpeedSyncPlaysWithoutAGapForTenMinutes) {
    unsetenv("BLASTER");
    machine_boot(held_triangle_rom());
    SidOff = 0;
    SyncSpeed = 100;
    testing::internal::CaptureStdout();
    sid_backend_init();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(SidOff, 0);
    pc_sound_enable(true);

    machine_run_frames(SETTLE_SECONDS * FRAMES_PER_SECOND);
    StreamWatch note;
    read_into(&note);   // the note as it sounds once it is held: its own steps
    machine_run_frames(FRAMES_PER_SECOND);
    note = StreamWatch{};
    read_into(&note);
    ASSERT_GT(note.largest_step, 0) << "no note";

    const uint64_t first_frame = pc_frame_count(), first_us = pc_clock_us();
    StreamWatch run;
    for (int second = 0; second < RUN_SECONDS; second++) {
        machine_run_frames(FRAMES_PER_SECOND);
        read_into(&run);
    }
    const double frames = double(pc_frame_count() - first_frame);
    const double seconds = double(pc_clock_us() - first_us) / 1e6;
    EXPECT_LE(run.longest_run, note.longest_run) << "the stream held one value for " << run.longest_run << " samples, the note for " << note.longest_run;
    EXPECT_LE(run.largest_step, note.largest_step);
    EXPECT_NEAR(frames / seconds / TICK_HZ, 1.0, 0.003) << frames / seconds << " frames a second";
}

}  // namespace
