/*
 * Checks the two interval timers and the serial port that timer A clocks. A running timer is held
 * as the absolute cycle of its next underflow, in timer_a_action or timer_b_action, and a stopped
 * one as a stored count with the slot at EVENT_OFF. The tests set latches and control registers,
 * then either move Cycle by hand to see what a read gives at that moment, or call cia_run_until to
 * let due events happen.
 */
#include "cia_fixture.h"

using CiaTimers = CiaTest;

// Timer 0 is A and 1 is B, whose register pair follows directly. The high byte goes last, because
// that write also loads the count of a stopped timer.
static void set_latch(CiaState* cia, int timer, uint16_t latch) {
    cia_write(cia, CIA_TA_LO + 2 * timer, latch & 0xFF);
    cia_write(cia, CIA_TA_LO + 2 * timer + 1, latch >> 8);
}

TEST_F(CiaTimers, ForceLoadAndStartGivesFirstUnderflowThenLatchPlusOnePeriods) {
    set_latch(&Cia1, 0, 0x4025);
    cia_write(&Cia1, CIA_CRA, 0x11);
    // $4025 is 16421. The first underflow comes 7 cycles after a start with force load, 16421 + 7
    // = 16428, and later ones every 16421 + 1 cycles.
    uint32_t first = CIA_TEST_START + 16428;
    EXPECT_EQ(Cia1.timer_a_action, first);
    EXPECT_EQ(Action <= first, true);   // the scheduler saw the slot
    cia_run_until(first - 1);
    EXPECT_EQ(Cia1.regs[CIA_ICR] & CIA_INT_TIMER_A, 0);
    cia_run_until(first);
    EXPECT_EQ(Cia1.regs[CIA_ICR] & CIA_INT_TIMER_A, CIA_INT_TIMER_A);
    EXPECT_EQ(Cia1.timer_a_action, first + 16422);
    cia_run_until(first + 3 * 16422);
    EXPECT_EQ(Cia1.timer_a_action, first + 4 * 16422);
}

TEST_F(CiaTimers, ZeroCountAndZeroLatchRunFullPeriods) {
    cia_write(&Cia1, CIA_CRA, 0x01);
    // A count of 0 stands for 65536, so 65536 + 6 here, one more with force load, and 65536 + 1
    // for each reload.
    EXPECT_EQ(Cia1.timer_a_action, CIA_TEST_START + 65542);
    cia_write(&Cia2, CIA_CRB, 0x11);
    EXPECT_EQ(Cia2.timer_b_action, CIA_TEST_START + 65543);
    cia_run_until(CIA_TEST_START + 65542);
    EXPECT_EQ(Cia1.timer_a_action, CIA_TEST_START + 65542 + 65537);
}

TEST_F(CiaTimers, ReadsCountDownFromTheStartAndWrapJustBeforeTheEvent) {
    constexpr uint16_t N = 1000;
    set_latch(&Cia1, 0, N);
    cia_write(&Cia1, CIA_CRA, 0x01);   // count was loaded by the latch-high write while stopped
    EXPECT_EQ(Cia1.timer_a_action, CIA_TEST_START + N + 6);
    for (uint32_t k : {0u, 2u, 10u, 500u}) {
        Cycle = CIA_TEST_START + k;
        // A read gives the distance to the event less 4: at k = 10 that is 1006 - 10 - 4 = 992.
        EXPECT_EQ(cia_read_timer(&Cia1, 0), uint16_t(N + 2 - k)) << "k = " << k;
    }
    // Instructions starting one to three cycles before the underflow event see $FFFF-$FFFD.
    const uint16_t before_event[] = {0, 0xFFFD, 0xFFFE, 0xFFFF};
    // The same rule drops below zero here and wraps in 16 bits: one cycle before the event, 1 - 4
    // = -3 reads as $FFFD.
    for (uint32_t d = 1; d <= 3; d++) {
        Cycle = Cia1.timer_a_action - d;
        EXPECT_EQ(cia_read_timer(&Cia1, 0), before_event[d]) << "d = " << d;
    }
}

TEST_F(CiaTimers, OneShotStopsAfterFirstUnderflowWithTheLatchReloaded) {
    set_latch(&Cia1, 1, 300);
    // Start, one-shot and force load together; the underflow clears the start bit itself.
    cia_write(&Cia1, CIA_CRB, 0x19);
    cia_run_until(CIA_TEST_START + 300 + 7);
    EXPECT_EQ(Cia1.timer_b_action, EVENT_OFF);
    EXPECT_EQ(Cia1.regs[CIA_CRB] & CIA_CR_START, 0);
    EXPECT_EQ(Cia1.regs[CIA_ICR], CIA_INT_TIMER_B);
    EXPECT_EQ(cia_read_timer(&Cia1, 1), 300);
    EXPECT_EQ(cia_read(&Cia1, CIA_CRB), 0x08);   // force load reads 0
}

TEST_F(CiaTimers, StoppingKeepsTheDistanceAndRestartCountsFromIt) {
    set_latch(&Cia1, 0, 5000);
    cia_write(&Cia1, CIA_CRA, 0x01);
    Cycle = CIA_TEST_START + 100;
    uint16_t running = cia_read_timer(&Cia1, 0);
    cia_write(&Cia1, CIA_CRA, 0x00);
    EXPECT_EQ(Cia1.timer_a_action, EVENT_OFF);
    // Stopping stores the full distance, 5006 - 100 = 4906, while the running read gave 4902.
    EXPECT_EQ(cia_read_timer(&Cia1, 0), running + 4);
    Cycle = CIA_TEST_START + 200;
    cia_write(&Cia1, CIA_CRA, 0x01);
    EXPECT_EQ(Cia1.timer_a_action, CIA_TEST_START + 200 + running + 4 + 6);
}

TEST_F(CiaTimers, StoppingRightAfterAZeroStartKeepsACountAboveFFFF) {
    cia_write(&Cia1, CIA_CRA, 0x01);
    Cycle = CIA_TEST_START + 3;
    cia_write(&Cia1, CIA_CRA, 0x00);
    // The distance is 65542 - 3 = 65539, or $10003, so the stored count needs more than 16 bits.
    // Cut to 3, the restart below would underflow after 9 cycles.
    EXPECT_EQ(Cia1.TimerA, 65539u);
    EXPECT_EQ(cia_read(&Cia1, CIA_TA_HI), 0x00);   // bits 8-15 of $10003
    EXPECT_EQ(cia_read(&Cia1, CIA_TA_LO), 0x03);
    cia_write(&Cia1, CIA_CRA, 0x01);
    EXPECT_EQ(Cia1.timer_a_action, Cycle + 65539 + 6);
}

TEST_F(CiaTimers, StartWhileRunningRestartsFromTheStoredCount) {
    set_latch(&Cia1, 0, 2000);
    cia_write(&Cia1, CIA_CRA, 0x01);
    Cycle = CIA_TEST_START + 1500;
    cia_write(&Cia1, CIA_CRA, 0x01);
    // The remaining 506 cycles are dropped; the count stored at the first start is used again.
    EXPECT_EQ(Cia1.timer_a_action, CIA_TEST_START + 1500 + 2000 + 6);
}

TEST_F(CiaTimers, LatchWriteWhileRunningTakesEffectAtTheNextUnderflow) {
    set_latch(&Cia1, 0, 100);
    cia_write(&Cia1, CIA_CRA, 0x01);
    uint32_t first = Cia1.timer_a_action;
    Cycle = CIA_TEST_START + 50;
    uint16_t before = cia_read_timer(&Cia1, 0);
    set_latch(&Cia1, 0, 700);
    EXPECT_EQ(cia_read_timer(&Cia1, 0), before);
    EXPECT_EQ(Cia1.timer_a_action, first);
    cia_run_until(first);
    // The running count was left alone, so only this reload picks up 700, for a period of 701.
    EXPECT_EQ(Cia1.timer_a_action, first + 701);
    EXPECT_EQ(Cia1.TimerA, 700u);
}

TEST_F(CiaTimers, TimerBCountingTimerAUnderflowsNeverRuns) {
    set_latch(&Cia1, 1, 10);
    cia_write(&Cia1, CIA_CRB, 0x41);
    EXPECT_EQ(Cia1.timer_b_action, EVENT_OFF);
    cia_run_until(CIA_TEST_START + 200000);
    EXPECT_EQ(Cia1.regs[CIA_ICR] & CIA_INT_TIMER_B, 0);
    cia_write(&Cia1, CIA_CRB, 0x40);
    // With no event scheduled there is no distance to work out, so the stored count must survive
    // the stop.
    EXPECT_EQ(Cia1.TimerB, 10u);
    // Bits 6-5 = 01 or 11 count the clock like mode 00.
    cia_write(&Cia1, CIA_CRB, 0x61);
    EXPECT_EQ(Cia1.timer_b_action, Cycle + 10 + 6);
}

TEST_F(CiaTimers, SerialBytesTakeSixteenTimerAUnderflowsEach) {
    set_latch(&Cia1, 0, 9);
    cia_write(&Cia1, CIA_CRA, 0x01);
    uint32_t first = Cia1.timer_a_action;
    // Underflows are numbered from 1 and lie 10 cycles apart, the latch 9 plus one.
    auto underflow = [&](int n) { return first + uint32_t(n - 1) * 10; };
    cia_write(&Cia1, CIA_SDR, 0xAA);
    cia_write(&Cia1, CIA_SDR, 0x55);
    cia_run_until(underflow(8));
    cia_write(&Cia1, CIA_SDR, 0x11);   // the first byte still shifts: the pending flag is set already
    cia_run_until(underflow(31));
    // The first byte ended at underflow 16 without a flag, because another byte was waiting. The
    // flag comes when nothing is left to send.
    EXPECT_EQ(Cia1.regs[CIA_ICR] & CIA_INT_SERIAL, 0);
    cia_run_until(underflow(32));
    EXPECT_EQ(Cia1.regs[CIA_ICR] & CIA_INT_SERIAL, CIA_INT_SERIAL);
    EXPECT_EQ(cia_read(&Cia1, CIA_SDR), 0x11);

    // A write while the second byte shifts adds a third byte.
    cia_icr_read(&Cia1);
    cia_write(&Cia1, CIA_SDR, 0x01);
    cia_write(&Cia1, CIA_SDR, 0x02);
    // The second byte began at 32 + 16, so the waiting place is free again and a third byte fits,
    // ending at 32 + 48.
    cia_run_until(underflow(32 + 20));
    cia_write(&Cia1, CIA_SDR, 0x03);
    cia_run_until(underflow(32 + 47));
    EXPECT_EQ(Cia1.regs[CIA_ICR] & CIA_INT_SERIAL, 0);
    cia_run_until(underflow(32 + 48));
    EXPECT_EQ(Cia1.regs[CIA_ICR] & CIA_INT_SERIAL, CIA_INT_SERIAL);
}

TEST_F(CiaTimers, ResetStopsBothTimersWithoutTouchingTheSerialCount) {
    cia_write(&Cia2, CIA_CRA, 0x01);
    cia_write(&Cia2, CIA_SDR, 0x01);
    Cia2.tod_divider = 3;
    cia_reset(&Cia2);
    EXPECT_EQ(Cia2.timer_a_action, EVENT_OFF);
    EXPECT_EQ(Cia2.regs[CIA_CRA], 0);
    // The byte written above still has its 16 underflows to go after the reset.
    EXPECT_EQ(Cia2.shift_count, 16u);
    EXPECT_EQ(Cia2.tod_divider, 3u);
}
