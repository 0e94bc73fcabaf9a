#include <chrono>
#include <cmath>
#include <thread>

#include "pc_fixture.h"

namespace {

using SoundOplTest = PcTest;

void opl_write(int bank, uint8_t reg, uint8_t value) {
    uint16_t port = bank ? 0x38A : 0x388;
    pc_outb(port, reg);
    for (int i = 0; i < 6; i++) pc_inb(0x388);
    pc_outb(uint16_t(port + 1), value);
    for (int i = 0; i < 36; i++) pc_inb(0x388);
}

// Each access to the chip takes about a microsecond on the bus, in both time modes: the 144
// status reads outlast the 80 us timer however fast the host runs them.
TEST_F(SoundOplTest, DetectionSequenceSeesTimerOneExpireOnAnOpl3InBothTimeModes) {
    for (PcTimeMode mode : {PC_TIME_VIRTUAL, PC_TIME_REAL}) {
        SCOPED_TRACE(mode == PC_TIME_REAL ? "real time" : "virtual time");
        pc_init(mode);
        opl_write(0, 4, 0x60);
        opl_write(0, 4, 0x80);
        uint8_t s1 = pc_inb(0x388);
        EXPECT_EQ(s1 & 0xE0, 0);
        opl_write(0, 2, 0xFF);
        opl_write(0, 4, 0x21);
        for (int i = 0; i < 144; i++) pc_inb(0x388);
        uint8_t s2 = pc_inb(0x388);
        EXPECT_EQ(s2 & 0xE0, 0xC0);
        EXPECT_EQ(s1 & 6, 0);   // OPL3
    }
}

// In real time the accesses move the clock ahead of the host only until the host catches up.
TEST_F(SoundOplTest, RealTimeClockIsTheHostsOnceTheAccessesHaveBeenPaidFor) {
    pc_init(PC_TIME_REAL);
    const auto host_start = std::chrono::steady_clock::now();
    const uint64_t start = pc_clock_us();
    for (int i = 0; i < 50000; i++) pc_inb(0x388);
    EXPECT_GE(pc_clock_us() - start, 50000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t host_us = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - host_start).count());
    const uint64_t clock_us = pc_clock_us() - start;
    EXPECT_GE(clock_us + 1000, host_us);   // the host's time, give or take the reading
    EXPECT_LE(clock_us, host_us + 20000);  // (a loaded host may pause between the two)
}

TEST_F(SoundOplTest, TimersCountTheirStepsAndHonourMaskAndReset) {
    opl_write(0, 3, 0xFE);    // timer 2: 2 steps of 320 us
    opl_write(0, 4, 0x02);
    pc_delay_us(600);
    EXPECT_EQ(pc_inb(0x388) & 0xE0, 0);
    pc_delay_us(100);
    EXPECT_EQ(pc_inb(0x388) & 0xE0, 0xA0);
    opl_write(0, 4, 0x80);
    EXPECT_EQ(pc_inb(0x388) & 0xE0, 0);
    opl_write(0, 4, 0x42);    // timer 1 masked; timer 2 keeps running
    pc_delay_us(700);
    EXPECT_EQ(pc_inb(0x388) & 0xE0, 0xA0);
    opl_write(0, 4, 0x80);
    opl_write(0, 2, 0x00);    // timer 1: 256 steps
    opl_write(0, 4, 0x61);    // timer 1 running, both masked: no flag
    pc_delay_us(30000);
    EXPECT_EQ(pc_inb(0x388) & 0xE0, 0);
}

TEST_F(SoundOplTest, RegisterWritesAreKeptPerBank) {
    opl_write(0, 0xA0, 0x22);
    opl_write(1, 0xA0, 0x44);
    EXPECT_EQ(pc_opl_register(0, 0xA0), 0x22);
    EXPECT_EQ(pc_opl_register(1, 0xA0), 0x44);
    const PcOplWrite* log;
    size_t n = pc_opl_log(&log);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(log[1].bank, 1);
    EXPECT_EQ(log[1].reg, 0xA0);
    EXPECT_EQ(log[1].value, 0x44);
}

double rms_of_tone(int bank) {
    pc_sound_enable(true);
    if (bank) opl_write(1, 0x05, 0x01);   // OPL3 mode for the second bank
    opl_write(bank, 0x20, 0x21);
    opl_write(bank, 0x23, 0x21);   // sustained envelope
    opl_write(bank, 0x40, 0x3F);
    opl_write(bank, 0x43, 0x00);
    opl_write(bank, 0x63, 0xF0);
    opl_write(bank, 0x83, 0x0F);
    opl_write(bank, 0xC0, 0x31);
    opl_write(bank, 0xA0, 0x22);
    opl_write(bank, 0xB0, 0x35);          // 440 Hz, key on
    pc_delay_us(100000);
    static int16_t pcm[PC_SOUND_RATE];
    size_t n = pc_sound_read(pcm, PC_SOUND_RATE);
    pc_sound_enable(false);
    double sum = 0;
    for (size_t i = 0; i < n; i++) sum += double(pcm[i]) * pcm[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

TEST_F(SoundOplTest, KeyedNoteGivesSoundInBothBanks) {
    EXPECT_GT(rms_of_tone(0), 500);
    pc_init(PC_TIME_VIRTUAL);
    EXPECT_GT(rms_of_tone(1), 500);
}

TEST_F(SoundOplTest, SilentChipGivesSilence) {
    pc_sound_enable(true);
    pc_delay_us(50000);
    int16_t pcm[4000];
    size_t n = pc_sound_read(pcm, 4000);
    pc_sound_enable(false);
    EXPECT_EQ(n, 2400u);
    for (size_t i = 0; i < n; i++) ASSERT_EQ(pcm[i], 0) << i;
}

}  // namespace
