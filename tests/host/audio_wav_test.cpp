#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "pc/pc.h"

namespace {

// A file that cannot be opened gives an empty vector, which the size check in expect_header then
// reports.
std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        // An int, because a char could not tell the byte 0xFF from EOF.
        int c;
        while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
        fclose(f);
    }
    return bytes;
}

// Assembles up to four bytes, lowest first, whatever the byte order of the machine. The caller
// must keep at + bytes within the vector.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

// The size is asserted first, since the lines after it read fixed offsets within the 44 header
// bytes. For 5 samples the file has 54 bytes, the RIFF size is 46 (the file without its first 8
// bytes) and the data size is 10.
void expect_header(const std::vector<uint8_t>& b, uint32_t samples) {
    ASSERT_EQ(b.size(), 44u + 2 * samples);
    EXPECT_EQ(memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(le(b, 4, 4), 36 + 2 * samples);
    EXPECT_EQ(memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le(b, 16, 4), 16u);
    EXPECT_EQ(le(b, 20, 2), 1u);      // PCM
    EXPECT_EQ(le(b, 22, 2), 1u);      // mono
    EXPECT_EQ(le(b, 24, 4), uint32_t(PC_SOUND_RATE));
    EXPECT_EQ(le(b, 28, 4), uint32_t(PC_SOUND_RATE) * 2);
    EXPECT_EQ(le(b, 32, 2), 2u);
    EXPECT_EQ(le(b, 34, 2), 16u);
    EXPECT_EQ(memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(le(b, 40, 4), 2 * samples);
}

TEST(AudioWavTest, WriterGivesHeaderAndSamples) {
    std::string path = std::string(PALOMIR_BINARY_DIR) + "/audio_wav_writer.wav";
    ASSERT_TRUE(host_wav_open(path.c_str()));
    int16_t samples[3] = {1, -2, 0x1234};
    // Two calls, to show that the second appends and that the sizes in the header cover both.
    host_wav_write(samples, 3);
    host_wav_write(samples, 2);
    host_wav_close();
    std::vector<uint8_t> b = read_file(path);
    expect_header(b, 5);
    EXPECT_EQ(le(b, 44, 2), 1u);
    EXPECT_EQ(le(b, 46, 2), 0xFFFEu);
    EXPECT_EQ(le(b, 48, 2), 0x1234u);
    remove(path.c_str());
}

constexpr uint32_t SHORT_WHOLE_SAMPLES = 10;

// Writes twice that many samples into a file that may grow one byte past them.
void write_past_the_size_limit(const std::string& path) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {44 + 2 * SHORT_WHOLE_SAMPLES + 1, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || !host_wav_open(path.c_str())) exit(2);
    int16_t samples[2 * SHORT_WHOLE_SAMPLES];
    for (uint32_t i = 0; i < 2 * SHORT_WHOLE_SAMPLES; i++) samples[i] = int16_t(0x0101 * (i + 1));
    host_wav_write(samples, 2 * SHORT_WHOLE_SAMPLES);
    host_wav_close();
    exit(0);
}

// A write cut short after an odd number of bytes (here by the file-size limit) leaves half a
// sample; the close drops it, so the file is the header and whole samples, as the header says.
// (The limit also cuts the error stream the death test reads, so its message is not matched.)
TEST(AudioWavDeathTest, HalfSampleOfAShortWriteGoesAtTheClose) {
    std::string path = std::string(PALOMIR_BINARY_DIR) + "/audio_wav_short.wav";
    remove(path.c_str());
    EXPECT_EXIT(write_past_the_size_limit(path), ::testing::ExitedWithCode(0), "");
    std::vector<uint8_t> b = read_file(path);
    expect_header(b, SHORT_WHOLE_SAMPLES);
    EXPECT_EQ(le(b, 44 + 2 * (SHORT_WHOLE_SAMPLES - 1), 2), 0x0101u * SHORT_WHOLE_SAMPLES);
    remove(path.c_str());
}

TEST(AudioWavTest, UnwritableFileIsRefused) {
    std::string error;
    EXPECT_FALSE(host_audio_start("/nonexistent-dir/x.wav", &error));
    EXPECT_NE(error.find("PALOMIR_AUDIO_OUT"), std::string::npos);
}

// Ends the child through exit, so that handlers registered for process exit still run.
void exit_now(int status) { exit(status); }

// A headless run with a speaker tone: the file holds every sample of the run's clock.
TEST(AudioWavDeathTest, HeadlessRunWritesEverythingPlayed) {
    std::string path = std::string(PALOMIR_BINARY_DIR) + "/audio_wav_run.wav";
    // A file left by an earlier run must not pass for this one's.
    remove(path.c_str());
    // The settings are changed in the child alone. If the run does not end by itself within 500
    // frames, about 10 s of emulated time, status 2 fails the test.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("PALOMIR_TIME");
            unsetenv("PALOMIR_KEYS");
            unsetenv("PALOMIR_SCREENSHOT");
            setenv("PALOMIR_HOST", "headless", 1);
            setenv("PALOMIR_RUN_SECONDS", "1", 1);
            setenv("PALOMIR_AUDIO_OUT", path.c_str(), 1);
            host_start();
            pc_set_exit_handler(exit_now);
            pc_outb(0x43, 0xB6);
            pc_outb(0x42, 0xA9);
            pc_outb(0x42, 0x04);    // 1193: about 1 kHz
            pc_outb(0x61, 3);
            for (int frame = 0; frame < 500; frame++) pc_frame_end();
            exit(2);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<uint8_t> b = read_file(path);
    // The run ends at the first frame end at or after 1 s: 51 frames of 19656 cycles.
    uint64_t end_units = 51ull * 19656 * 31250;
    // A second is 985248 x 31250 = 30789000000 units, so the clock stops at about 1.0175 s.
    // Rounding up counts the sample at time 0 and those strictly before the end.
    uint32_t samples = uint32_t((end_units * PC_SOUND_RATE + 30789000000ull - 1) / 30789000000ull);   // before the end
    expect_header(b, samples);
    int crossings = 0;
    for (size_t i = 46; i + 1 < b.size(); i += 2)
        crossings += (int16_t(le(b, i, 2)) > 0) != (int16_t(le(b, i - 2, 2)) > 0);
    // A square wave changes sign twice a period, and 1193182 / 1193 is 1000.15 Hz, so about 2035
    // changes are expected.
    EXPECT_NEAR(crossings, 2 * 1000.15 * samples / PC_SOUND_RATE, 10);
    remove(path.c_str());
}

}  // namespace

namespace {

// Where the device's ring runs dry the last sample is held: the card's silence is a DC level, and
// a drop to 0 there would be a click.
TEST(AudioRing, RunningDryHoldsTheLastSample) {
    constexpr int16_t LEVEL = 8128;
    std::vector<int16_t> pushed(PC_SOUND_RATE / 10, LEVEL);   // enough to start playing
    host_audio_ring_push(pushed.data(), pushed.size());
    std::vector<int16_t> out(pushed.size() + 512, 0);
    host_audio_ring_drain(out.data(), uint32_t(out.size()));
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], LEVEL) << "sample " << i;
    // Still dry, buffering up again: the level stays.
    host_audio_ring_drain(out.data(), 512);
    EXPECT_EQ(out[0], LEVEL);
    EXPECT_EQ(out[511], LEVEL);
}

// Dry and buffering up, the ring keeps back a few samples until it holds enough to play; once
// the stream has ended they are played, however few: the end of the sound is heard, not cut.
TEST(AudioRing, EndedStreamPlaysItsLastFewSamples) {
    constexpr int16_t LEVEL = 8128, REST = 0;
    std::vector<int16_t> start(PC_SOUND_RATE / 10, LEVEL);
    host_audio_ring_push(start.data(), start.size());
    std::vector<int16_t> out(start.size() + 512, 1);
    host_audio_ring_drain(out.data(), uint32_t(out.size()));   // played out and dry
    const std::vector<int16_t> tail(100, REST);
    host_audio_ring_push(tail.data(), tail.size());
    host_audio_ring_drain(out.data(), 512);
    EXPECT_EQ(out[0], LEVEL) << "played before the ring had filled up";
    host_audio_ring_end();
    host_audio_ring_drain(out.data(), 512);
    for (int i = 0; i < 512; i++) ASSERT_EQ(out[i], REST) << "sample " << i;
}

}  // namespace
