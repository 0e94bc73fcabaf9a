// VIA1 and the serial bus: the catch-up to C64 time at every CIA2 port-A access, the line
// exchange with the ATN flag and the automatic acknowledge, and timer 1.
#include "d1541_fixture.h"

#include "board/board.h"
#include "cia/cia.h"
#include "core/sched.h"

namespace d1541_test {
namespace {

// CIA2 port A as the KERNAL sets it: bank bits and ATN, CLK and DATA outputs.
constexpr uint8_t DDRA_BUS = 0x3F;
constexpr uint8_t PRA_RELEASED = 0x07;   // bank 0, every line released
constexpr uint8_t PRA_ATN = 0x08;
constexpr uint8_t DD00_CLK_IN = 0x40;
constexpr uint8_t DD00_DATA_IN = 0x80;

// 31250 drive cycles are exactly 30789 C64 cycles.
constexpr uint32_t EXACT_STEP = 31250;

// The first C64 cycle whose catch-up target is at least the given drive cycle; exactly it for
// multiples of EXACT_STEP.
uint32_t c64_cycle_for(uint32_t drive_cycle) {
    return uint32_t((uint64_t(drive_cycle) * PAL_CLOCK_HZ + D1541_CLOCK_HZ - 1) / D1541_CLOCK_HZ);
}

struct SerialBus : D1541Test {
    void SetUp() override {
        D1541Test::SetUp();
        Cia2 = CiaState{};
        cia_reset(&Cia2);
        Cia2.regs[CIA_DDRA] = DDRA_BUS;
        Cia2.regs[CIA_PRA] = PRA_RELEASED;
        d1541_cpu.pc = TEST_RESET;   // a long run of NOPs in ROM
        Cycle = 0;
    }
    void TearDown() override {
        cia_reset(&Cia2);
        Cycle = 0;
        D1541Test::TearDown();
    }
    static void via1(int reg, uint8_t value) { d1541_write_via1(0x1800 + reg, value); }
    static uint8_t via1(int reg) { return d1541_read_via1(0x1800 + reg); }
    static void c64_port_a(uint8_t pra) { cia2_port_a_write(pra); }
};

// The catch-up runs the drive through the cycle the C64's access converts to.
constexpr uint32_t LAG = 1;

TEST_F(SerialBus, ADriveAlreadyPastTheC64RunsNothing) {
    struct Case {
        uint32_t ahead;       // drive cycles past the converted cycle
        int instructions;
    };
    for (Case c : {Case{0, 1}, Case{LAG, 0}, Case{10, 0}}) {
        Cycle = c64_cycle_for(2 * EXACT_STEP);
        d1541_cycles = 2 * EXACT_STEP + c.ahead;
        uint16_t pc = d1541_cpu.pc;
        d1541_bus_read();
        EXPECT_EQ(d1541_cpu.pc, pc + c.instructions) << c.ahead;
        EXPECT_EQ(d1541_cycles, 2 * EXACT_STEP + c.ahead + 2 * c.instructions) << c.ahead;
    }
}

// Both sides reach the bus in the last cycle of LDA $1800 and STA $DD00: a drive read that
// starts on the cycle the C64's write converts to still sees the old line, one that starts a
// cycle later sees the new one, however far the drive had run ahead before the write.
TEST_F(SerialBus, ALineChangeReachesTheDriveReadsThatStartAfterIt) {
    struct Case {
        int start;        // the drive read's start against the write's converted cycle
        uint8_t atn_in;   // what it reads in bit 7
    };
    for (Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 0x80}, Case{2, 0x80}}) {
        code({0xAD, 0x00, 0x18, 0x85, 0x40, 0x4C, 0x05, 0x03});   // LDA $1800, STA $40, JMP *
        d1541_ram[0x40] = 0xFF;
        d1541_inputs = 0x85;
        d1541_last_lines = 0x38;
        Cycle = c64_cycle_for(2 * EXACT_STEP);
        d1541_cycles = 2 * EXACT_STEP + c.start;
        c64_port_a(PRA_RELEASED | PRA_ATN);
        Cycle += 100;
        d1541_bus_read();
        EXPECT_EQ(d1541_ram[0x40] & 0x80, c.atn_in) << c.start;
    }
}

TEST_F(SerialBus, ADriveFarBehindOrAheadJumpsToTenCyclesBeforeTheC64) {
    // Three seconds without a bus access: only the last 10 cycles are run.
    d1541_cycles = 1000;
    Cycle = 3 * PAL_CLOCK_HZ;
    d1541_bus_read();
    EXPECT_EQ(d1541_cycles, 3000000u + LAG);
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET + 5);
    // More than 10 cycles ahead (the C64 was reset): back to 10 before it.
    d1541_cycles = D1541_RESET_CYCLES;
    Cycle = c64_cycle_for(EXACT_STEP);
    d1541_cpu.pc = TEST_RESET;
    d1541_bus_read();
    EXPECT_EQ(d1541_cycles, EXACT_STEP + LAG);
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET + 5);
    // Behind by less than the resync window: every elapsed cycle is run.
    d1541_cycles = EXACT_STEP + LAG - 1000;
    d1541_cpu.pc = TEST_RESET;
    d1541_bus_read();
    EXPECT_EQ(d1541_cycles, EXACT_STEP + LAG);
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET + 500);
}

TEST_F(SerialBus, AWriteThatLeavesTheLinesAloneDoesNotRunTheDrive) {
    c64_port_a(PRA_RELEASED);
    uint32_t clock = d1541_cycles;
    Cycle += 5000;
    c64_port_a(PRA_RELEASED & ~3);   // another VIC bank only
    EXPECT_EQ(d1541_cycles, clock);
    // A direction write reaches the drive only with the next port-A write.
    Cia2.regs[CIA_PRA] = PRA_RELEASED | PRA_ATN;
    cia2_ddra_write(DDRA_BUS);
    EXPECT_EQ(d1541_last_lines, 0x38);
    c64_port_a(PRA_RELEASED | PRA_ATN);
    EXPECT_EQ(d1541_last_lines, 0x30);
    EXPECT_NE(d1541_cycles, clock);
}

TEST_F(SerialBus, AssertingAtnRaisesThePendingFlagReleasingDoesNot) {
    c64_port_a(PRA_RELEASED);
    EXPECT_EQ(d1541_ram[0x7C], 0);
    c64_port_a(PRA_RELEASED | PRA_ATN);
    EXPECT_EQ(d1541_ram[0x7C], 1);
    d1541_ram[0x7C] = 0;
    c64_port_a(PRA_RELEASED);
    EXPECT_EQ(d1541_ram[0x7C], 0);
}

TEST_F(SerialBus, TheAcknowledgeFollowsAtnWithoutADriveWrite) {
    c64_port_a(PRA_RELEASED);
    via1(2, 0x1A);
    via1(0, 0x00);
    EXPECT_EQ(via1(0), 0x00);
    EXPECT_EQ(d1541_bus_output, 0);
    c64_port_a(PRA_RELEASED | PRA_ATN);
    EXPECT_EQ(via1(0), 0x80);
    EXPECT_EQ(d1541_bus_output, D1541_PULLS_DATA);
    EXPECT_EQ(cia2_port_a_read() & (DD00_CLK_IN | DD00_DATA_IN), DD00_CLK_IN);
    c64_port_a(PRA_RELEASED);
    EXPECT_EQ(d1541_bus_output, 0);
    EXPECT_EQ(cia2_port_a_read() & (DD00_CLK_IN | DD00_DATA_IN), DD00_CLK_IN | DD00_DATA_IN);
}

TEST_F(SerialBus, PortBShowsTheLinesTheC64HoldsLowAndTheDrivesOutputs) {
    struct Case {
        uint8_t ddrb, orb, pra;
        uint8_t port_b, output;
    };
    const Case cases[] = {
        {0x00, 0x00, PRA_RELEASED, 0x1A, 0xC0},            // inputs count as high: both lines pulled
        {0x1A, 0x08, PRA_RELEASED, 0x08, 0x40},            // CLK OUT high pulls CLK
        {0x1A, 0x02, PRA_RELEASED, 0x02, 0x80},            // DATA OUT high pulls DATA
        {0x1A, 0x10, 0x07 | 0x10, 0x14, 0x00},             // the C64 holds CLK low: CLK IN reads 1
        {0x1A, 0x10, 0x07 | 0x20, 0x11, 0x00},             // the C64 holds DATA low: DATA IN reads 1
        {0x1A, 0x12, 0x07 | 0x20, 0x12, 0x80},             // ... but not while the drive pulls it
        {0x1A, 0x10, PRA_RELEASED | PRA_ATN, 0x90, 0x00},  // PB4 high: no acknowledge
    };
    for (const Case& c : cases) {
        c64_port_a(c.pra);
        via1(2, c.ddrb);
        via1(0, c.orb);
        EXPECT_EQ(via1(0), c.port_b) << int(c.ddrb) << " " << int(c.orb) << " " << int(c.pra);
        EXPECT_EQ(d1541_bus_output, c.output) << int(c.ddrb) << " " << int(c.orb) << " " << int(c.pra);
    }
}

TEST_F(SerialBus, TheC64ReadsTheLinesTheDrivePulls) {
    via1(2, 0x1A);
    via1(0, 0x0A);   // CLK and DATA pulled
    EXPECT_EQ(cia2_port_a_read() & (DD00_CLK_IN | DD00_DATA_IN), 0);
    d1541_active = 0;   // no drive: nothing pulled
    EXPECT_EQ(d1541_bus_read(), 0);
    EXPECT_EQ(cia2_port_a_read() & (DD00_CLK_IN | DD00_DATA_IN), DD00_CLK_IN | DD00_DATA_IN);
}

// A talker's bit: when the DOS lets go of CLK while the C64 holds no line, the C64's next three
// reads show the lines as they were then, though the drive has gone on; code in the drive's
// RAM (a fast loader) is seen as it is at once.
TEST_F(SerialBus, ABitTheDosMarksValidIsShownToTheC64sNextThreeReads) {
    for (uint16_t pc : {TEST_RESET, uint16_t(0x0300)}) {
        d1541_last_lines = 0x38;   // the C64 holds no line
        d1541_inputs = 0x85;
        via1(2, 0x1A);
        d1541_cpu.pc = pc;
        via1(0, 0x0A);   // CLK and DATA pulled
        via1(0, 0x02);   // CLK let go: the bit, DATA pulled, is valid
        via1(0, 0x08);   // CLK pulled again, DATA let go
        d1541_cpu.pc = TEST_RESET;
        const uint8_t bit = pc == TEST_RESET ? D1541_PULLS_DATA : D1541_PULLS_CLK;
        for (int read = 0; read < 3; read++) EXPECT_EQ(d1541_bus_read(), bit) << std::hex << pc << " read " << read;
        EXPECT_EQ(d1541_bus_read(), D1541_PULLS_CLK) << std::hex << pc;
    }
}

TEST_F(SerialBus, Timer1CountsDownFromItsLatchAndFlagsTheEnd) {
    d1541_cycles = 5000;
    via1(4, 0xE8);
    via1(5, 0x03);   // latch 1000
    d1541_cycles = 5300;
    EXPECT_EQ(via1(4), 0xBC);
    EXPECT_EQ(via1(5), 0x02);
    d1541_cycles = 6000;
    EXPECT_EQ(via1(13) & 0x40, 0);
    d1541_cycles = 6001;
    EXPECT_EQ(via1(13) & 0x40, 0x40);
    d1541_cycles = 5500;   // the flag stays until written
    EXPECT_EQ(via1(13) & 0x40, 0x40);
    via1(13, 0x40);
    EXPECT_EQ(via1(13) & 0x40, 0);
    // A latch of 0 reads 0 instead of dividing by it.
    via1(4, 0x00);
    via1(5, 0x00);
    EXPECT_EQ(via1(4), 0);
    EXPECT_EQ(via1(5), 0);
}

TEST_F(SerialBus, TheClockJumpMovesTimer1) {
    d1541_cycles = 2000000;
    via1(4, 0xE8);
    via1(5, 0x03);   // latch 1000 from clock 2000000
    Cycle = c64_cycle_for(EXACT_STEP);
    d1541_bus_read();   // jumps back 10 cycles before the target and runs them
    ASSERT_EQ(d1541_cycles, EXACT_STEP + LAG);
    EXPECT_EQ(via1(4) | via1(5) << 8, 990);
    EXPECT_EQ(via1(13) & 0x40, 0);
}

TEST_F(SerialBus, PeriodicScansGoOnAfterTheC64sRebase) {
    d1541_cycles = 5000000 - 2;
    Cycle = c64_cycle_for(5000000);
    d1541_bus_read();   // the first catch-up scans at once
    ASSERT_EQ(d1541_next_scan, 5000000u + LAG + D1541_JOB_SCAN_INTERVAL);
    // A job left without the hook; the C64's clock drops by the rebase step.
    d1541_ram[0] = 0x81;
    Cycle -= CYCLE_REBASE_STEP;
    d1541_bus_read();
    uint32_t after_jump = d1541_cycles;
    Cycle = c64_cycle_for(after_jump + D1541_JOB_SCAN_INTERVAL + 100);
    d1541_bus_read();
    EXPECT_EQ(d1541_ram[0], D1541_RESULT_NOT_READY);
}

// A rebase lowers the C64's clock and the drive's by their steps; what the drive does across it
// is what it does without one, cycle for cycle, timer 1 included.
TEST_F(SerialBus, TheC64sRebaseChangesNothingTheDriveDoes) {
    struct Seen {
        uint16_t pc;
        int timer;
        uint8_t flags;
    };
    auto run = [&](bool rebase) {
        d1541_cpu.pc = TEST_RESET;
        d1541_cycles = 0;
        d1541_c64_base = d1541_drive_base = 0;
        d1541_via1_regs[13] = 0;
        Cycle = CYCLE_REBASE_LIMIT - 1234;
        d1541_bus_read();   // jumps to the C64 and runs along with it from here
        d1541_cpu.pc = TEST_RESET;
        via1(4, 0x10);
        via1(5, 0x27);      // latch 10000
        Cycle += 1237;      // past the limit
        d1541_bus_read();
        if (rebase) sched_rebase();
        for (int i = 0; i < 5; i++) {
            Cycle += 1001;
            d1541_bus_read();
        }
        return Seen{d1541_cpu.pc, via1(4) | via1(5) << 8, uint8_t(via1(13) & 0x40)};
    };
    Seen plain = run(false);
    Seen rebased = run(true);
    EXPECT_EQ(rebased.pc, plain.pc);
    EXPECT_EQ(rebased.timer, plain.timer);
    EXPECT_EQ(rebased.flags, plain.flags);
    EXPECT_EQ(plain.pc, TEST_RESET + (d1541_cycles - d1541_t1_start) / 2);
}

TEST_F(SerialBus, WithoutTheRomFileTheDriveStaysOutOfTheMachine) {
    d1541_active = 0;
    d1541_cycles = 1234;
    d1541_reset();
    EXPECT_EQ(d1541_cycles, 1234u);
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET);
    c64_port_a(PRA_RELEASED | PRA_ATN);
    EXPECT_EQ(d1541_ram[0x7C], 0);
    EXPECT_EQ(d1541_last_lines, 0);
}

TEST_F(SerialBus, TheDriveResetRunsTheRomForASecond) {
    d1541_inputs = 0x85;
    d1541_bus_output = 0xC0;
    d1541_last_lines = 0x38;
    rom_poke(TEST_RESET, {0x4C, 0x00, 0xC0});   // JMP $C000
    d1541_reset();
    EXPECT_GE(d1541_cycles, D1541_RESET_CYCLES);
    EXPECT_LT(d1541_cycles, D1541_RESET_CYCLES + 3);
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET);
    EXPECT_EQ(d1541_inputs, 0);
    EXPECT_EQ(d1541_bus_output, 0);
    EXPECT_EQ(d1541_last_lines, 0);
}

}  // namespace
}  // namespace d1541_test
