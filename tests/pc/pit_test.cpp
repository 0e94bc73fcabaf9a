/*
 * Checks the virtual timer chip against the clock: tick rates on channel 0, latched reads, channel
 * 2 and port 0x61, and ticks that fall due with interrupts off. Time moves only when a test ends a
 * frame, yields or delays, so the expected values can be computed exactly instead of within a
 * tolerance, apart from the latched count.
 */
#include "pc_fixture.h"

namespace {

using PcPitTest = PcTest;

// Ticks a count gives in a span of the clock: floor(units * 1193182 / (count * units/s)).
uint64_t expected_ticks(uint64_t units, uint64_t count) {
    // The 128-bit products keep long spans from overflowing before the division, which drops the
    // unfinished tick.
    return uint64_t((unsigned __int128)units * 1193182 / ((unsigned __int128)count * PC_UNITS_PER_SECOND));
}

TEST_F(PcPitTest, BiosRateIsAbout18HzAndFramesAdvanceThePalClock) {
    // 500 frames of 19656 cycles at 985248 Hz last 9.975 s; at 18.2065 Hz that is 181.6 ticks, so
    // 181 have completed.
    for (int i = 0; i < 500; i++) pc_frame_end();
    EXPECT_EQ(pc_frame_count(), 500u);
    EXPECT_EQ(pc_clock_us(), 500 * 19656ull * 1000000 / 985248);
    EXPECT_EQ(pc_bios_ticks(), expected_ticks(500 * PC_UNITS_PER_FRAME, 65536));
    EXPECT_EQ(pc_bios_ticks(), 181u);
}

TEST_F(PcPitTest, Count5D37GivesFiftyHertzTicks) {
    pc_outb(0x40, 0x37);
    EXPECT_EQ(pc_pit_channel0_count(), 0);   // waits for the high byte
    pc_outb(0x40, 0x5D);
    EXPECT_EQ(pc_pit_channel0_count(), 0x5D37);
    uint64_t start = pc_clock_units();
    uint32_t ticks = pc_bios_ticks();
    for (int i = 0; i < 5000; i++) pc_frame_end();
    uint32_t counted = pc_bios_ticks() - ticks;
    EXPECT_EQ(counted, expected_ticks(pc_clock_units() - start, 0x5D37));
    EXPECT_EQ(counted, 4987u);   // 99.75 s at 50.001 Hz
}

TEST_F(PcPitTest, YieldJumpsToTheNextTick) {
    pc_outb(0x40, 0x37);
    pc_outb(0x40, 0x5D);
    for (int i = 0; i < 3; i++) {
        uint32_t ticks = pc_bios_ticks();
        while (pc_bios_ticks() == ticks) dpmi_yield();
        EXPECT_EQ(pc_bios_ticks(), ticks + 1);
        // Computed from clock zero for every tick, so rounding never adds up. It relies on the two
        // port writes above leaving the clock at zero. 23863 is 0x5D37.
        unsigned __int128 exact = (unsigned __int128)(i + 1) * 23863 * PC_UNITS_PER_SECOND;
        uint64_t due = uint64_t((exact + 1193181) / 1193182);   // the first unit at or after the tick
        EXPECT_EQ(pc_clock_units(), due);
    }
}

TEST_F(PcPitTest, LatchedCountReadsLowThenHigh) {
    pc_outb(0x43, 0x36);   // channel 0, low/high, mode 3
    pc_outb(0x40, 0x00);
    pc_outb(0x40, 0x10);   // 4096
    pc_delay_us(1000);     // a millisecond: 1193 input clocks
    // Latches channel 0, so both reads return halves of one frozen value; about 2903 of 4096
    // should be left.
    pc_outb(0x43, 0x00);
    uint16_t value = pc_inb(0x40);
    value |= uint16_t(pc_inb(0x40) << 8);
    EXPECT_NEAR(value, 4096 - 1193, 2);
}

TEST_F(PcPitTest, ChannelTwoAndPort61KeepTheirState) {
    pc_outb(0x43, 0xB6);
    pc_outb(0x42, 0x34);
    pc_outb(0x42, 0x12);
    EXPECT_EQ(pc_pit_channel2_count(), 0x1234);
    pc_outb(0x61, 0x4B);
    EXPECT_EQ(pc_inb(0x61), 0x4B);
    EXPECT_EQ(pc_port61(), 0x4B);
    EXPECT_EQ(pc_bios_ticks(), 0u);
}

TEST_F(PcPitTest, TicksAreLostWhileInterruptsAreOff) {
    dpmi_disable_interrupts();
    // Fifty frames last almost a second, in which about 18 ticks fall due.
    for (int i = 0; i < 50; i++) pc_frame_end();
    dpmi_enable_interrupts();
    EXPECT_EQ(pc_bios_ticks(), 1u);   // one request was kept, the others fell on it
}

}  // namespace
