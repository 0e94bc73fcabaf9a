#include "cia_fixture.h"

using CiaTimeOfDay = CiaTest;

// Hours go first and tenths last, since the hours write halts the clock and the tenths write lets
// it run again.
static void set_clock(CiaState* cia, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t tenths) {
    cia_write(cia, CIA_TOD_HOURS, hours);
    cia_write(cia, CIA_TOD_MINUTES, minutes);
    cia_write(cia, CIA_TOD_SECONDS, seconds);
    cia_write(cia, CIA_TOD_TENTHS, tenths);
}

// Looks at regs directly, because an hours read through cia_read would latch the time.
static uint32_t clock_word(const CiaState* cia) {
    return uint32_t(cia->regs[CIA_TOD_HOURS]) << 24 | cia->regs[CIA_TOD_MINUTES] << 16 |
           cia->regs[CIA_TOD_SECONDS] << 8 | cia->regs[CIA_TOD_TENTHS];
}

static void ticks(CiaState* cia, int frames) {
    for (int i = 0; i < frames; i++) cia_tod_tick(cia);
}

TEST_F(CiaTimeOfDay, TenthsStepEveryFiveFramesOrSixWithCra7) {
    Cia1.tod_divider = 0;
    ticks(&Cia1, 4);
    EXPECT_EQ(Cia1.regs[CIA_TOD_TENTHS], 0);
    ticks(&Cia1, 1);
    EXPECT_EQ(Cia1.regs[CIA_TOD_TENTHS], 1);
    ticks(&Cia1, 10);
    EXPECT_EQ(Cia1.regs[CIA_TOD_TENTHS], 3);

    Cia2.tod_divider = 0;
    cia_write(&Cia2, CIA_CRA, CIA_CRA_TOD_50HZ);
    ticks(&Cia2, 5);
    EXPECT_EQ(Cia2.regs[CIA_TOD_TENTHS], 0);
    // With limit 6, the 5 + 7 = 12 ticks make two steps.
    ticks(&Cia2, 7);
    EXPECT_EQ(Cia2.regs[CIA_TOD_TENTHS], 2);
}

TEST_F(CiaTimeOfDay, DividerPastTheLimitAfterACraChangeStillSteps) {
    Cia1.tod_divider = 0;
    cia_write(&Cia1, CIA_CRA, CIA_CRA_TOD_50HZ);
    ticks(&Cia1, 5);   // divider 5, limit 6
    cia_write(&Cia1, CIA_CRA, 0);
    // A test for equality with the limit would miss this step, as 6 is already past 5.
    ticks(&Cia1, 1);   // divider 6 passes the limit 5
    EXPECT_EQ(Cia1.regs[CIA_TOD_TENTHS], 1);
    EXPECT_EQ(Cia1.tod_divider, 0u);
}

TEST_F(CiaTimeOfDay, BcdRollOvers) {
    struct Case { uint32_t before, after; };
    const Case cases[] = {
        {0x09595909, 0x10000000},
        {0x11595909, 0x80000000},   // 11 AM to 00 PM
        {0x91595909, 0x00000000},   // 11 PM to 00 AM
        {0x00005909, 0x00010000},
        {0x00000008, 0x00000009},
        {0x00000909, 0x00001000},
        {0x00590009, 0x00590100},
        // Hours a program wrote past eleven step as BCD with the PM bit, up to the wrap.
        {0x19595909, 0x20000000},
        {0x1F595909, 0x20000000},
        {0x99595909, 0xA0000000},
        {0x9F595909, 0xA0000000},
        {0x31595909, 0x80000000},   // $32 is past eleven in the low five bits
    };
    for (const Case& c : cases) {
        set_clock(&Cia1, c.before >> 24, c.before >> 16 & 0xFF, c.before >> 8 & 0xFF, c.before & 0xFF);
        Cia1.tod_divider = 4;
        cia_tod_tick(&Cia1);
        EXPECT_EQ(clock_word(&Cia1), c.after) << std::hex << c.before;
    }
}

TEST_F(CiaTimeOfDay, HoursWriteStopsTheClockUntilTheTenthsWrite) {
    cia_write(&Cia1, CIA_TOD_HOURS, 0x03);
    cia_write(&Cia1, CIA_TOD_SECONDS, 0x42);
    ticks(&Cia1, 20);
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_SECONDS), 0x42);
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_TENTHS), 0);
    cia_write(&Cia1, CIA_TOD_TENTHS, 0x05);
    Cia1.tod_divider = 0;
    ticks(&Cia1, 5);
    EXPECT_EQ(Cia1.regs[CIA_TOD_TENTHS], 6);
}

TEST_F(CiaTimeOfDay, WritesAreMaskedAndGoToTheAlarmWithCrb7) {
    set_clock(&Cia1, 0xFF, 0xFF, 0xFF, 0xFF);
    // Hours keep bit 7 and the low five bits, minutes and seconds seven bits, tenths four.
    EXPECT_EQ(clock_word(&Cia1), 0x9F7F7F0Fu);
    cia_write(&Cia1, CIA_CRB, CIA_CRB_WRITE_ALARM);
    set_clock(&Cia1, 0x01, 0x02, 0x03, 0x04);
    EXPECT_EQ(clock_word(&Cia1), 0x9F7F7F0Fu);
    // Alarm is indexed in register order: tenths at 0, hours at 3.
    EXPECT_EQ(Cia1.Alarm[0], 0x04);
    EXPECT_EQ(Cia1.Alarm[3], 0x01);
}

TEST_F(CiaTimeOfDay, ReadLatchHoldsFromTheHoursReadUntilTheTenthsRead) {
    set_clock(&Cia1, 0x01, 0x02, 0x03, 0x04);
    Cia1.tod_divider = 0;
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_HOURS), 0x01);
    ticks(&Cia1, 50);   // one second later
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_SECONDS), 0x03);
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_MINUTES), 0x02);
    // A further hours read refreshes all four.
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_HOURS), 0x01);
    // The second hours read latched 04.4 seconds; these ticks move the live clock to 04.5, which
    // shows only after the tenths read.
    ticks(&Cia1, 5);
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_SECONDS), 0x04);
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_TENTHS), 0x04);
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_TENTHS), 0x05);   // released: live
    EXPECT_EQ(cia_read(&Cia1, CIA_TOD_SECONDS), 0x04);
}

TEST_F(CiaTimeOfDay, AlarmFlagWhenTheClockReachesTheAlarm) {
    cia_write(&Cia1, CIA_ICR, 0x84);
    cia_write(&Cia1, CIA_CRB, CIA_CRB_WRITE_ALARM);
    set_clock(&Cia1, 0x00, 0x00, 0x01, 0x02);
    cia_write(&Cia1, CIA_CRB, 0);
    // Two tenths before the alarm, so the first five ticks reach .1 and the next five .2.
    set_clock(&Cia1, 0x00, 0x00, 0x01, 0x00);
    Cia1.tod_divider = 0;
    ticks(&Cia1, 5);
    EXPECT_EQ(Cia1.regs[CIA_ICR], 0);
    ticks(&Cia1, 5);
    EXPECT_EQ(Cia1.regs[CIA_ICR], 0x84);
    EXPECT_EQ(cpu_irq_line, 1);
}

TEST_F(CiaTimeOfDay, WritingTenthsEqualToTheAlarmRaisesItAtOnce) {
    cia_write(&Cia2, CIA_CRB, CIA_CRB_WRITE_ALARM);
    set_clock(&Cia2, 0x85, 0x30, 0x00, 0x07);
    cia_write(&Cia2, CIA_CRB, 0);
    cia_write(&Cia2, CIA_TOD_HOURS, 0x85);
    cia_write(&Cia2, CIA_TOD_MINUTES, 0x30);
    // Matching hours and minutes alone raise nothing; the comparison that counts comes with the
    // tenths write.
    EXPECT_EQ(Cia2.regs[CIA_ICR], 0);
    cia_write(&Cia2, CIA_TOD_TENTHS, 0x07);
    EXPECT_EQ(Cia2.regs[CIA_ICR], CIA_INT_ALARM);
}
