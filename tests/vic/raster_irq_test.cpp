// The raster counter as the CPU reads it, the raster compare and the interrupt registers.
#include <climits>

#include "vic_fixture.h"

namespace {

// The raster event of line k fires VicFetch cycles before line k's line event.
uint32_t line_event_time(int line) {
    // From line 0 of a frame: VicAction is line 0's event.
    return VicAction + uint32_t(line) * VIC_CYCLES_PER_LINE;
}

void set_compare(int line) {
    VicTest::poke(VIC_CONTROL_1, uint8_t((VicRegisters[VIC_CONTROL_1] & 0x7F) | ((line >> 1) & 0x80)));
    VicTest::poke(VIC_RASTER, uint8_t(line));
}

}  // namespace

TEST_F(VicTest, RasterInterruptFiresVicFetchCyclesBeforeItsLine) {
    poke(VIC_IRQ_MASK, VIC_IRQ_RASTER);
    start_drawn_frame();
    set_compare(100);
    const uint32_t due = line_event_time(100) - 13;
    EXPECT_EQ(IrqAction, due);
    run_until(due - 1);
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS], 0);
    EXPECT_EQ(cpu_irq_line, 0);
    run_until(due);
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS], VIC_IRQ_REQUESTED | VIC_IRQ_RASTER);
    EXPECT_EQ(cpu_irq_line, 1);
    EXPECT_EQ(IrqAction, due + VIC_CYCLES_PER_FRAME);
}

TEST_F(VicTest, RasterLineZeroWrittenAfterResetFires) {
    poke(VIC_IRQ_MASK, VIC_IRQ_RASTER);
    poke(VIC_RASTER, 0);
    ASSERT_NE(IrqAction, EVENT_OFF);
    run_until(VIC_CYCLES_PER_FRAME);
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS] & VIC_IRQ_RASTER, VIC_IRQ_RASTER);
    EXPECT_EQ(cpu_irq_line, 1);
}

// Right after a reset VicAction is 0: the compare arithmetic must not wrap into the far future.
TEST_F(VicTest, CompareJustAfterResetFiresInTheFirstFrame) {
    set_compare(100);
    EXPECT_EQ(IrqAction, 100 * VIC_CYCLES_PER_LINE - 13);
    // On line 1 after the reset, line 0 has passed: it fires at once, and the next one at its
    // proper time a frame later, though its stamp lay before cycle 0.
    mach_reset();
    finish_line(0);
    set_compare(0);
    EXPECT_EQ(Action, IrqAction);
    EXPECT_LE(int32_t(IrqAction - Cycle), 0);
    step_event();
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS] & VIC_IRQ_RASTER, VIC_IRQ_RASTER);
    EXPECT_EQ(IrqAction, VIC_CYCLES_PER_FRAME - 13);
}

TEST_F(VicTest, CompareLinesPastAndFuture) {
    start_drawn_frame();
    const uint32_t frame = VicAction;
    finish_line(99);   // Rasterline 100 is next
    // The previous line lies in the past and fires after the current instruction.
    set_compare(99);
    EXPECT_EQ(Action, IrqAction);
    EXPECT_LE(int32_t(IrqAction - Cycle), 0);
    step_event();
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS] & VIC_IRQ_RASTER, VIC_IRQ_RASTER);
    EXPECT_EQ(IrqAction, frame + 99 * VIC_CYCLES_PER_LINE - 13 + VIC_CYCLES_PER_FRAME);
    // Two lines back: next frame.
    set_compare(98);
    EXPECT_EQ(IrqAction, frame + 98 * VIC_CYCLES_PER_LINE - 13 + VIC_CYCLES_PER_FRAME);
    // The current line fires VicFetch cycles before its event.
    set_compare(100);
    EXPECT_EQ(IrqAction, frame + 100 * VIC_CYCLES_PER_LINE - 13);
    // Lines past 311 fire at line (compare - 312) of the next frame and then every frame.
    set_compare(400);
    EXPECT_EQ(IrqAction, frame + VIC_CYCLES_PER_FRAME + 88 * VIC_CYCLES_PER_LINE - 13);
    run_until(IrqAction);
    EXPECT_EQ(IrqAction, frame + 2 * VIC_CYCLES_PER_FRAME + 88 * VIC_CYCLES_PER_LINE - 13);
}

TEST_F(VicTest, RasterReadsSwitchFifteenCyclesBeforeTheLineEvent) {
    start_drawn_frame();   // line 0 of the frame is next
    Cycle = VicAction - 16;
    EXPECT_EQ(peek(VIC_RASTER), 0x37);
    EXPECT_EQ(peek(VIC_CONTROL_1) & 0x80, 0x80);
    Cycle = VicAction - 15;
    EXPECT_EQ(peek(VIC_RASTER), 0);
    EXPECT_EQ(peek(VIC_CONTROL_1) & 0x80, 0);
    finish_line(255);
    Cycle = VicAction - 15;
    EXPECT_EQ(peek(VIC_RASTER), 0x00);
    EXPECT_EQ(peek(VIC_CONTROL_1) & 0x80, 0x80);
}

// F9 and F10 take both settings to either end of int; their sum is taken modulo 2^32 as the
// cycle stamps are, without overflowing.
TEST_F(VicTest, RasterReadsAtTheEndsOfTheFetchSettings) {
    struct Case {
        int fetch, add;
        int32_t switch_offset;   // cycles from the line event to the switch
    };
    const Case cases[] = {{INT32_MAX, INT32_MAX, 2}, {INT32_MIN, INT32_MIN, 0}, {INT32_MAX, INT32_MIN + 1, 0}};
    for (const Case& c : cases) {
        start_drawn_frame();
        VicFetch = c.fetch;
        VicFetchAdd = c.add;
        Cycle = VicAction + uint32_t(c.switch_offset) - 1;
        EXPECT_EQ(peek(VIC_RASTER), 0x37) << c.fetch << " " << c.add;
        Cycle = VicAction + uint32_t(c.switch_offset);
        EXPECT_EQ(peek(VIC_RASTER), 0) << c.fetch << " " << c.add;
    }
    VicFetch = 13;
    VicFetchAdd = 2;
}

TEST_F(VicTest, AcknowledgingInterruptFlags) {
    struct Case {
        uint8_t opcode;       // the instruction that writes $D019
        uint8_t value;
        uint8_t flags_after;
        uint8_t line_after;
    };
    const Case cases[] = {
        {0xEE, 0x00, 0x00, 0},   // INC $D019 clears every flag
        {0x8D, 0xFF, 0x00, 0},   // STA with all ones acknowledges all
        {0x8D, 0x01, 0x04, 0},   // the raster flag only: the unmasked collision flag stays
        {0x8D, 0x00, 0x85, 1},   // STA 0: an enabled flag still pending sets bit 7 again
    };
    for (const Case& c : cases) {
        poke(VIC_IRQ_MASK, VIC_IRQ_RASTER);
        VicRegisters[VIC_IRQ_FLAGS] = VIC_IRQ_REQUESTED | VIC_IRQ_RASTER | VIC_IRQ_SPRITE_SPRITE;
        cpu_irq_line = 1;
        mem_ram[cpu_pc] = c.opcode;
        poke(VIC_IRQ_FLAGS, c.value);
        EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS], c.flags_after) << int(c.opcode) << " " << int(c.value);
        EXPECT_EQ(cpu_irq_line, c.line_after) << int(c.opcode) << " " << int(c.value);
    }
    EXPECT_EQ(peek(VIC_IRQ_FLAGS), 0xF5);
    EXPECT_EQ(peek(VIC_IRQ_MASK), 0xF1);
}

TEST_F(VicTest, PendingCia1InterruptKeepsTheSharedLine) {
    VicRegisters[VIC_IRQ_FLAGS] = VIC_IRQ_REQUESTED | VIC_IRQ_RASTER;
    poke(VIC_IRQ_MASK, VIC_IRQ_RASTER);
    Cia1.regs[CIA_ICR] = CIA_INT_REQUESTED | CIA_INT_TIMER_A;
    cpu_irq_line = 1;
    poke(VIC_IRQ_FLAGS, 0xFF);
    EXPECT_EQ(cpu_irq_line, 1);
    Cia1.regs[CIA_ICR] = 0;
    poke(VIC_IRQ_FLAGS, 0xFF);
    EXPECT_EQ(cpu_irq_line, 0);
}

TEST_F(VicTest, MaskingThePendingFlagDropsTheLine) {
    VicRegisters[VIC_IRQ_FLAGS] = VIC_IRQ_REQUESTED | VIC_IRQ_RASTER;
    poke(VIC_IRQ_MASK, VIC_IRQ_RASTER);
    cpu_irq_line = 1;
    poke(VIC_IRQ_MASK, VIC_IRQ_SPRITE_SPRITE);
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS], VIC_IRQ_RASTER);
    EXPECT_EQ(cpu_irq_line, 0);
    // Enabling a flag already pending raises nothing by itself.
    poke(VIC_IRQ_MASK, VIC_IRQ_RASTER);
    EXPECT_EQ(cpu_irq_line, 0);
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS], VIC_IRQ_RASTER);
}

TEST_F(VicTest, RegisterReadsShowUnusedBitsAndClearCollisions) {
    poke(VIC_BORDER, 0xFE);
    EXPECT_EQ(VicRegisters[VIC_BORDER], 0x0E);
    EXPECT_EQ(peek(VIC_BORDER), 0xFE);
    EXPECT_EQ(vic_border_word, 0x1E1E1E1Eu);
    poke(VIC_CONTROL_2, 0x0B);
    EXPECT_EQ(peek(VIC_CONTROL_2), 0xCB);
    EXPECT_EQ(vic_xscroll, 3);
    EXPECT_EQ(peek(VIC_MEMORY_POINTERS), 0x01);
    EXPECT_EQ(peek(0x13), 0xE0);
    EXPECT_EQ(peek(0x14), 0x01);
    VicRegisters[VIC_SPRITE_SPRITE] = 0x24;
    EXPECT_EQ(peek(VIC_SPRITE_SPRITE), 0x24);
    EXPECT_EQ(peek(VIC_SPRITE_SPRITE), 0x00);
    poke(VIC_SPRITE_COLOUR + 5, 0x17);
    EXPECT_EQ(SpriteRecord[5].colour_word, 0xA7A7A7A7u);
    poke(3, 49);
    EXPECT_EQ(SpriteRecord[1].y_plus_1, 50);
    // ECM with MCM selects the invalid mode.
    poke(VIC_CONTROL_1, 0x5B);
    poke(VIC_CONTROL_2, 0x18);
    EXPECT_EQ(vic_renderer, vic_render_invalid);
}

TEST_F(VicTest, DumpShowsFetchPointersAndMode) {
    Cia2.regs[CIA_DDRA] = 0x03;
    Cia2.regs[CIA_PRA] = 0x01;   // bank 2
    poke(VIC_MEMORY_POINTERS, 0x16);
    poke(VIC_CONTROL_1, 0x3B);
    poke(VIC_CONTROL_2, 0x18);
    testing::internal::CaptureStdout();
    vic_dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VicFetch 13 VicFetchAdd 2\n"
              "Bank $8000 V-Ram $8400 B-Ram $8000 C-Ram $C800\n"
              "Displaymode: Multi-color-bitmap\n");
    poke(VIC_CONTROL_1, 0x7B);
    testing::internal::CaptureStdout();
    vic_dump();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Displaymode: Illegal\n"), std::string::npos);
}
