#include "cia_fixture.h"
#include "vic/vic.h"

using CiaInterrupts = CiaTest;

// The latch is filled before the start bit is set, so the first period already uses it. The
// one-shot bit stays clear, so the timer reloads and a test can wait for a second underflow.
static void start_timer_a(CiaState* cia, uint16_t latch) {
    cia_write(cia, CIA_TA_LO, latch & 0xFF);
    cia_write(cia, CIA_TA_HI, latch >> 8);
    cia_write(cia, CIA_CRA, 0x01);
}

TEST_F(CiaInterrupts, Cia1EnabledUnderflowRaisesTheIrqLineAndEntersTheHandler) {
    // Bit 7 set means that the other one bits are added to the mask; with bit 7 clear they are
    // removed.
    cia_write(&Cia1, CIA_ICR, 0x81);
    start_timer_a(&Cia1, 50);
    cia_run_until(Cia1.timer_a_action);
    EXPECT_EQ(Cia1.regs[CIA_ICR], 0x81);
    EXPECT_EQ(cpu_irq_line, 1);
    EXPECT_TRUE(cia1_irq_active());
    EXPECT_EQ(cpu_pc, CIA_TEST_IRQ_HANDLER);

    // Reading ICR returns the flags once and drops the line (the VIC-II requests nothing here).
    EXPECT_EQ(cia_read(&Cia1, CIA_ICR), 0x81);
    EXPECT_EQ(cia_read(&Cia1, CIA_ICR), 0x00);
    EXPECT_EQ(cpu_irq_line, 0);
    EXPECT_FALSE(cia1_irq_active());
}

TEST_F(CiaInterrupts, ReadingCia1IcrKeepsTheLineWhileTheVicStillRequests) {
    cpu_p = CPU_FLAG_I;
    VicRegisters[VIC_IRQ_FLAGS] = VIC_IRQ_REQUESTED | VIC_IRQ_RASTER;
    cia_write(&Cia1, CIA_ICR, 0x81);
    start_timer_a(&Cia1, 50);
    cia_run_until(Cia1.timer_a_action);
    EXPECT_EQ(cia_read(&Cia1, CIA_ICR), 0x81);
    EXPECT_FALSE(cia1_irq_active());
    EXPECT_EQ(cpu_irq_line, 1) << "the VIC-II's request holds the shared line";
    VicRegisters[VIC_IRQ_FLAGS] = 0;
}

TEST_F(CiaInterrupts, DisabledSourceSetsItsFlagOnly) {
    start_timer_a(&Cia1, 50);
    cia_run_until(Cia1.timer_a_action);
    EXPECT_EQ(Cia1.regs[CIA_ICR], CIA_INT_TIMER_A);
    EXPECT_EQ(cpu_irq_line, 0);
    EXPECT_EQ(cpu_pc, CIA_TEST_PC);

    // Enabling it now raises nothing; the next event of an enabled source does.
    cia_write(&Cia1, CIA_ICR, 0x81);
    EXPECT_EQ(Cia1.regs[CIA_ICR], CIA_INT_TIMER_A);
    EXPECT_EQ(cpu_irq_line, 0);
    cia_run_until(Cia1.timer_a_action);
    EXPECT_EQ(Cia1.regs[CIA_ICR], 0x81);
    EXPECT_EQ(cpu_irq_line, 1);
}

TEST_F(CiaInterrupts, IrqWaitsWhileTheInterruptFlagIsSet) {
    cpu_p = 0x04;
    cia_write(&Cia1, CIA_ICR, 0x81);
    start_timer_a(&Cia1, 50);
    cia_run_until(Cia1.timer_a_action);
    EXPECT_EQ(cpu_irq_line, 1);
    EXPECT_EQ(cpu_pc, CIA_TEST_PC);
}

TEST_F(CiaInterrupts, MaskingTheLastEnabledFlagClearsBit7AndTheCia1LineOnly) {
    cpu_p = 0x04;
    for (CiaState* cia : {&Cia1, &Cia2}) {
        cia_write(cia, CIA_ICR, 0x83);
        start_timer_a(cia, 50);
        cia_run_until(cia->timer_a_action);
        cia_write(cia, CIA_ICR, 0x02);   // timer B off: timer A still requests
        EXPECT_EQ(cia->regs[CIA_ICR], 0x81);
        cia_write(cia, CIA_ICR, 0x01);
        EXPECT_EQ(cia->regs[CIA_ICR], 0x01);
        EXPECT_EQ(cia->Mask, 0u);
    }
    // CIA2 never touches the IRQ line; CIA1's masking recomputed it.
    EXPECT_EQ(cpu_irq_line, 0);
    // The line is raised by hand, so a CIA2 mask write that recomputed it would drop it.
    cpu_irq_line = 1;
    cia_write(&Cia2, CIA_ICR, 0x7F);
    EXPECT_EQ(cpu_irq_line, 1);
}

TEST_F(CiaInterrupts, Cia2EntersTheNmiOnceUntilIcrIsRead) {
    cia_write(&Cia2, CIA_ICR, 0x83);
    // With latches of 40 and 90, timer A underflows twice before timer B does once.
    start_timer_a(&Cia2, 40);
    cia_write(&Cia2, CIA_TB_LO, 90);
    cia_write(&Cia2, CIA_TB_HI, 0);
    cia_write(&Cia2, CIA_CRB, 0x01);
    cia_run_until(Cia2.timer_a_action);
    EXPECT_EQ(cpu_pc, CIA_TEST_NMI_HANDLER);
    EXPECT_EQ(cpu_irq_line, 0);

    // The PC is put back by hand so that a second NMI entry would be seen.
    cpu_pc = CIA_TEST_PC;
    cia_run_until(Cia2.timer_b_action);   // timer A again and timer B: flags only
    EXPECT_EQ(Cia2.regs[CIA_ICR], 0x83);
    EXPECT_EQ(cpu_pc, CIA_TEST_PC);

    // Reading clears the flags and bit 7, which lets the next underflow enter the NMI again.
    EXPECT_EQ(cia_read(&Cia2, CIA_ICR), 0x83);
    cia_run_until(Cia2.timer_a_action);
    EXPECT_EQ(cpu_pc, CIA_TEST_NMI_HANDLER);
}
