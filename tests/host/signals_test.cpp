// SIGINT, SIGTERM, SIGHUP and SIGPIPE end a headless run through the exit path, as its time
// limit does: both output files whole, and the status 128 + the signal's number. A SIGKILL, which nothing
// can catch, leaves a WAV file whose header is at most a second behind what it holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>

#include <string>

#include "pc/pc_host.h"
#include "png_read.h"
#include "program_runner.h"

namespace {

constexpr uint32_t WAV_HEADER_SIZE = 44;
constexpr uint32_t WAV_PUMP_CHUNK = 4096;   // samples the host moves at once

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

struct SignalRun : ::testing::Test {
    std::string dir = make_temp_dir();
    void TearDown() override { remove_tree(dir); }

    // Headless in real time, so the sound written is as long as the run; a ROM whose reset
    // vector points at an endless loop, so only the signal ends the run.
    ProgramResult run(int signal, int after_ms, const std::function<void(ProgramRun&)>& change = {}) {
        write_file(dir + "/romimage.c64", kernal_running({0x4C, 0x00, 0xE1}));   // JMP $E100
        ProgramRun r;
        r.program = program_path();
        r.argv0 = "c64";
        r.directory = dir;
        r.env = program_settings();
        r.env.insert(r.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_TIME=real", "PALOMIR_AUDIO_OUT=out.wav",
                                   "PALOMIR_SCREENSHOT=shot.png"});
        r.signal = signal;
        r.signal_after_ms = after_ms;
        r.timeout_seconds = 20;
        if (change) change(r);
        return run_program(r);
    }
};

struct EndingSignal : SignalRun, ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, EndsThroughTheExitPathWithBothFilesWhole) {
    int signal = GetParam();
    ProgramResult r = run(signal, 1000);
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_EQ(r.err, "");
    std::string wav = read_file(dir + "/out.wav");
    ASSERT_GT(wav.size(), size_t(WAV_HEADER_SIZE));
    EXPECT_EQ(le32(wav, 40), wav.size() - WAV_HEADER_SIZE);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_GT(wav.size() - WAV_HEADER_SIZE, 2u * PC_SOUND_RATE / 2) << "less than half a second of sound";
    // The screen the run ended on, the VESA picture with its band, not the text screen.
    DecodedPng png = decode_png(read_file(dir + "/shot.png"));
    ASSERT_TRUE(png.ok) << png.why;
    EXPECT_EQ(png.width, 640u + 32);
    EXPECT_EQ(png.height, 480u + 32);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Int" : info.param == SIGTERM ? "Term" : "Hup");
                         });

// The reader of the standard output has gone when the monitor writes a long dump: the write
// fails, and the run ends through the exit path with both files whole.
TEST_F(SignalRun, AGoneReaderOfTheOutputEndsTheRunThroughTheExitPath) {
    ProgramResult r = run(0, 0, [](ProgramRun& p) {
        p.env.push_back("PALOMIR_KEYS=0.5:F12");
        p.input = "m 0000 ffff\nm 0000 ffff\n";
        p.prepare = [] {
            int ends[2];
            if (pipe(ends) != 0 || dup2(ends[1], 1) != 1) return false;
            close(ends[0]);
            close(ends[1]);
            return signal(SIGPIPE, SIG_DFL) != SIG_ERR;
        };
    });
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    std::string wav = read_file(dir + "/out.wav");
    ASSERT_GT(wav.size(), size_t(WAV_HEADER_SIZE));
    EXPECT_EQ(le32(wav, 40), wav.size() - WAV_HEADER_SIZE);
    EXPECT_TRUE(decode_png(read_file(dir + "/shot.png")).ok);
}

TEST_F(SignalRun, KilledRunLeavesAWavHeaderAtMostASecondBehind) {
    ProgramResult r = run(SIGKILL, 2500);
    EXPECT_EQ(r.status, -1);
    // A run that never reaches its end leaves the file it was writing beside the target.
    std::string wav = read_file(dir + "/out.wav.part");
    ASSERT_GT(wav.size(), size_t(WAV_HEADER_SIZE));
    uint32_t in_file = uint32_t(wav.size() - WAV_HEADER_SIZE) / 2;
    uint32_t in_header = le32(wav, 40) / 2;
    EXPECT_GE(in_header, uint32_t(PC_SOUND_RATE)) << in_file << " samples in the file";
    EXPECT_LE(in_header, in_file);
    EXPECT_LE(in_file - in_header, uint32_t(PC_SOUND_RATE) + WAV_PUMP_CHUNK);
    EXPECT_EQ(le32(wav, 4), 36 + 2 * in_header);
}

}  // namespace
