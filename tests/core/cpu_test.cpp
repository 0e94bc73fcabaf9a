// The C64's 6510 over the memory map and the scheduler.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "board/board.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/sched.h"
#include "display/scr.h"
#include "pc/pc_host.h"
#include "program_runner.h"

namespace {

constexpr uint16_t CODE = 0xC000;         // test code: RAM in every configuration
constexpr uint16_t STOP = 0x0300;         // a trap $02 $00 that ends the run
constexpr uint16_t IRQ_TARGET = 0xC100;   // where the IRQ vector points
constexpr uint16_t NMI_TARGET = 0xC180;
constexpr uint16_t RESET_TARGET = 0xC200;

// State seen by the event and memory-handler spies.
uint16_t seen_pc;
// Both are noted before stop_event redirects the CPU, so they show where the tested instruction
// really ended and what it cost.
uint32_t seen_cycle;
int reads, writes;
uint8_t read_answer;
uint8_t written;
uint16_t pc_during_access;
// When set, spy_write calls it in the middle of the store, which lets a test raise an interrupt
// from inside a register write.
void (*raise_from_handler)();

// An event due after the first instruction: notes PC and Cycle, then sends PC to the stop trap.
void stop_event() {
    seen_pc = cpu_pc;
    seen_cycle = Cycle;
    // The run goes on at the new PC and meets the trap there, which ends cpu_run without adding
    // cycles. The event must switch itself off, or it would stay due.
    cpu_pc = STOP;
    Action = EVENT_OFF;
}

// Raises the line once and disarms itself, so a test sees a single interrupt entry.
void irq_event() {
    cpu_irq();
    Action = EVENT_OFF;
}

void nmi_event() {
    cpu_nmi();
    Action = EVENT_OFF;
}

// Gives the same answer at whatever register it is installed on, and does not remember what
// spy_write stored.
uint8_t spy_read(uint32_t) {
    reads++;
    pc_during_access = cpu_pc;
    return read_answer;
}

void spy_write(uint32_t, uint8_t value) {
    writes++;
    written = value;
    pc_during_access = cpu_pc;
    if (raise_from_handler) raise_from_handler();
}

// Fixture for code run on the real memory map. SetUp fills RAM with zeros, points the three Kernal
// vectors at RAM targets and leaves no event armed. A test then loads code and uses run, which
// goes on until trap $02 $00, or step_at, which lets one instruction finish and records the result
// in seen_pc and seen_cycle. Registers, RAM, ROM arrays, handlers, Cycle and Action are globals,
// so whatever a test changes there outlives it unless SetUp or TearDown puts it back.
struct CpuTest : ::testing::Test {
    uint8_t saved_vectors[6];

    void SetUp() override {
        pc_init(PC_TIME_VIRTUAL);   // the machine reset sets the keyboard LEDs
        mem_io_mirrors = 0;
        mem_build_maps();
        memset(mem_ram, 0, sizeof mem_ram);
        // The vectors live at $FFFA-$FFFF, offset $1FFA in the 8 KB ROM that starts at $E000. The
        // patch goes into the ROM array itself, so the old bytes have to be kept for TearDown.
        memcpy(saved_vectors, mem_kernal_rom + 0x1FFA, 6);
        set_kernal_vector(CPU_NMI_VECTOR, NMI_TARGET);
        set_kernal_vector(CPU_RESET_VECTOR, RESET_TARGET);
        set_kernal_vector(CPU_IRQ_VECTOR, IRQ_TARGET);
        cpu_reset();
        select_config(7);
        cpu_regs = CpuRegisters{};
        cpu_s = 0xFF;
        // Z is held as a result value in which 0 means set; 1 therefore starts the test with Z
        // clear.
        cpu_zero_result = 1;
        Cycle = 0;
        Action = EVENT_OFF;
        reads = writes = 0;
        read_answer = 0;
        raise_from_handler = nullptr;
        load(STOP, {EMULATOR_TRAP_OPCODE, 0x00});
    }

    void TearDown() override {
        // The vectors are put back before mach_reset, so that the reset and later tests work with
        // the real ones.
        memcpy(mem_kernal_rom + 0x1FFA, saved_vectors, 6);
        mem_build_maps();   // drops the spies
        mach_reset();
    }

    // Stores the target low byte first, as the CPU reads vectors: $C100 becomes $00, $C1.
    static void set_kernal_vector(uint16_t vector, uint16_t target) {
        mem_kernal_rom[vector - KERNAL_ROM_BASE] = uint8_t(target);
        mem_kernal_rom[vector - KERNAL_ROM_BASE + 1] = uint8_t(target >> 8);
    }

    // DDR all output, port bits 0-2 as the configuration.
    static void select_config(int config) {
        mem_ram[0] = 0x2F;
        mem_ram[1] = uint8_t(0x30 | config);
        // The two bytes were written straight into RAM, past the port logic, so the map has to be
        // switched by hand. Configuration 7 leaves $37 in the port.
        mem_select_config();
    }

    // Writes RAM itself whatever the map shows there, so bytes can be placed under ROM or I/O
    // without calling a handler.
    static void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) mem_ram[at++] = b;
    }

    // Runs from CODE until the trap $02 $00 that ends the code; returns the cycles spent.
    static uint32_t run(std::initializer_list<uint8_t> code) {
        load(CODE, code);
        mem_ram[CODE + code.size()] = EMULATOR_TRAP_OPCODE;
        mem_ram[CODE + code.size() + 1] = 0;
        return run_from(CODE);
    }

    static uint32_t run_from(uint16_t pc) {
        cpu_pc = pc;
        uint32_t start = Cycle;
        cpu_run();
        // The closing trap costs nothing, so the difference is the cost of the code alone, plus
        // any interrupt entry on the way.
        return Cycle - start;
    }

    // Runs exactly one instruction at pc; seen_pc and seen_cycle tell where it went.
    static void step_at(uint16_t pc) {
        // Every instruction takes at least two cycles, so an event due one cycle from now is
        // reached after exactly one of them.
        Action = Cycle + 1;
        sched_action_handler = stop_event;
        run_from(pc);
    }

    // Depth 1 is the byte pushed last. After an interrupt entry that is the status, with the low
    // byte of the return address at 2 and the high byte at 3. The cast keeps the address within
    // the stack page.
    static uint8_t pushed(int depth) { return mem_ram[0x0100 + uint8_t(cpu_s + depth)]; }

    // N and Z come from two separate values, not from bits of cpu_p, so code that wants a flag
    // must set the matching result.
    static bool flag_z() { return cpu_zero_result == 0; }
    static bool flag_n() { return cpu_sign_result & 0x80; }
    static bool flag_v() { return cpu_p & CPU_FLAG_V; }
};

// ---------------------------------------------------------------------------------------------
// Whole test programs on the C64 instance, in the all-RAM configuration

bool load_test_image(const char* name) {
    std::string path = testdata_path(name);
    if (path.empty()) return false;
    std::string image = read_file(path);
    memcpy(mem_ram, image.data(), std::min(image.size(), sizeof mem_ram));
    // This has to follow the copy, since the image covers this page too.
    mem_ram[STOP] = EMULATOR_TRAP_OPCODE;   // where stop_event sends the run
    mem_ram[STOP + 1] = 0;
    return true;
}

TEST_F(CpuTest, FunctionalTestPassesThroughTheMemoryMap) {
    if (!load_test_image("6502/6502_functional_test.bin"))
        GTEST_SKIP() << "6502 test images not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    select_config(0);
    load(0x3469, {EMULATOR_TRAP_OPCODE, 0x00});   // the success loop
    cpu_p = CPU_FLAG_I;
    Action = 200000000;   // a failing test loops until here
    sched_action_handler = stop_event;
    run_from(0x0400);
    EXPECT_EQ(cpu_pc, 0x3469) << "the test failed at the loop at $" << std::hex << seen_pc;
}

void decimal_test_watch() {
    // Arms the next check first, because stop_event switches the event off and must have the last
    // word. The cycle limit ends a run that never gets to $025B.
    Action = Cycle + 1;
    if (cpu_pc == 0x025B || Cycle > 20000000) stop_event();
}

TEST_F(CpuTest, DecimalTestPassesThroughTheMemoryMap) {
    if (!load_test_image("6502/6502_decimal_test_ac.bin"))
        GTEST_SKIP() << "6502 test images not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    select_config(0);
    // Its end has code right behind it, so an event after every instruction watches for it.
    Action = 1;
    sched_action_handler = decimal_test_watch;
    run_from(0x0200);
    EXPECT_EQ(seen_pc, 0x025B);
    EXPECT_EQ(mem_ram[0x1B], 0);
}

// ---------------------------------------------------------------------------------------------
// Lengths and cycle counts

// Per opcode: length (0: control flow, tested on its own) and cycles, as the data sheet gives them
// without page-crossing penalties, and the undocumented opcodes' own counts.
// clang-format off
const uint8_t EXPECTED_LENGTH[256] = {
//  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    0, 2, 0, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,   // 0
    0, 2, 0, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,   // 1
    0, 2, 0, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,   // 2
    0, 2, 0, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,   // 3
    0, 2, 0, 2, 2, 2, 2, 2, 1, 2, 1, 2, 0, 3, 3, 3,   // 4
    0, 2, 0, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,   // 5
    0, 2, 0, 2, 2, 2, 2, 2, 1, 2, 1, 2, 0, 3, 3, 3,   // 6
    0, 2, 0, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,   // 7
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,   // 8
    0, 2, 0, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,   // 9
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,   // A
    0, 2, 0, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,   // B
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,   // C
    0, 2, 0, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,   // D
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,   // E
    0, 2, 0, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,   // F
};
// Zeros stand at the same opcodes as in the length table, which the test skips, so they are not
// compared with anything.
const uint8_t EXPECTED_CYCLES[256] = {
//  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    0, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,   // 0
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 4, 7, 7,   // 1
    0, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,   // 2
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 4, 7, 7,   // 3
    0, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 0, 4, 6, 6,   // 4
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 4, 7, 7,   // 5
    0, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 0, 4, 6, 6,   // 6
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 4, 7, 7,   // 7
    2, 6, 2, 6, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 3,   // 8
    0, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,   // 9
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,   // A
    0, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 5,   // B
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,   // C
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 4, 7, 7,   // D
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,   // E
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 5, 4, 7, 7,   // F
};
// clang-format on

TEST_F(CpuTest, EveryStraightLineOpcodeStepsItsLengthAndCostsItsCycles) {
    // Pointer and code bytes are loaded again for each opcode, because some of these instructions
    // change the byte at $10 that later ones use as a pointer.
    for (int opcode = 0; opcode < 256; opcode++) {
        if (EXPECTED_LENGTH[opcode] == 0) continue;
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << opcode);
        // Operands that reach plain RAM: zero page $10, absolute $2010, pointers to $3000.
        load(0x0010, {0x00, 0x30});
        load(CODE, {uint8_t(opcode), 0x10, 0x20});
        // With both index registers 0, the indexed modes reach the same addresses as the plain
        // ones and no page is crossed.
        cpu_x = cpu_y = 0;
        cpu_s = 0xF0;
        cpu_p = 0;
        Cycle = 0x100;
        // Three bytes are loaded whatever the length; only the first instruction runs, so spare
        // operand bytes are never executed.
        step_at(CODE);
        EXPECT_EQ(seen_pc, CODE + EXPECTED_LENGTH[opcode]);
        EXPECT_EQ(seen_cycle - 0x100, EXPECTED_CYCLES[opcode]);
    }
}

TEST_F(CpuTest, BranchCostsDependOnThePageOfTheBranchOpcode) {
    struct Case { uint16_t at; uint8_t offset; bool taken; uint16_t target; uint32_t cycles; };
    // An untaken branch costs 2 cycles, a taken one 3, and 4 if the target lies on another page
    // than the opcode. At $10FE with offset 5 the next instruction is at $1100 and the target at
    // $1105: those two share a page, but the opcode does not.
    const Case cases[] = {
        {0x10FD, 0x02, true, 0x1101, 4},
        {0x1100, 0x03, true, 0x1105, 3},
        {0x10FE, 0x05, true, 0x1105, 4},   // the opcode lies in page $10
        {0x1180, 0xF0, true, 0x1172, 3},
        {0x1102, 0xF0, true, 0x10F4, 4},
        {0x1100, 0x03, false, 0x1102, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "branch at $" << std::hex << c.at);
        load(c.at, {0xD0, c.offset});   // BNE
        // BNE is taken while Z is clear, that is, while this value is not 0.
        cpu_zero_result = c.taken ? 1 : 0;
        Cycle = 0;
        step_at(c.at);
        EXPECT_EQ(seen_pc, c.target);
        EXPECT_EQ(seen_cycle, c.cycles);
    }
}

// ---------------------------------------------------------------------------------------------
// Arithmetic and flags

TEST_F(CpuTest, DecimalAdditionAndSubtraction) {
    struct Case { uint8_t opcode, a, m, carry_in, a_out, carry_out; bool z; };
    // Z follows the decimal result: $99 + $01 gives $00 with Z set, though the binary sum is $9A.
    // For subtraction a carry of 0 is a borrow, so $46 - $12 with carry 0 gives $33, and $21 - $34
    // goes below zero to $87 with carry 0.
    const Case cases[] = {
        {0x69, 0x09, 0x01, 0, 0x10, 0, false},
        {0x69, 0x99, 0x01, 0, 0x00, 1, true},
        {0x69, 0x50, 0x50, 0, 0x00, 1, true},
        {0x69, 0xD0, 0xD0, 0, 0x00, 1, true},   // not BCD
        {0x69, 0x58, 0x46, 1, 0x05, 1, false},
        {0xE9, 0x10, 0x01, 1, 0x09, 1, false},
        {0xE9, 0x00, 0x01, 1, 0x99, 0, false},
        {0xE9, 0x10, 0x09, 1, 0x01, 1, false},   // digit borrow
        {0xE9, 0x00, 0x90, 1, 0x10, 0, false},
        {0xE9, 0x46, 0x12, 0, 0x33, 1, false},
        {0xE9, 0x32, 0x02, 1, 0x30, 1, false},
        {0xE9, 0x21, 0x34, 1, 0x87, 0, false},
        {0xEB, 0x10, 0x09, 1, 0x01, 1, false},   // the undocumented SBC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "$" << int(c.opcode) << " a=$" << int(c.a)
                                        << " m=$" << int(c.m) << " c=" << int(c.carry_in));
        cpu_p = CPU_FLAG_D;
        cpu_a = c.a;
        // Carry has its own variable, so the assignment to cpu_p does not set it.
        cpu_carry = c.carry_in;
        run({c.opcode, c.m});
        EXPECT_EQ(cpu_a, c.a_out);
        EXPECT_EQ(cpu_carry, c.carry_out);
        EXPECT_EQ(flag_z(), c.z);
    }
}

TEST_F(CpuTest, DecimalAdditionTakesOverflowFromTheBinarySum) {
    cpu_p = CPU_FLAG_D;
    cpu_a = 0x50;
    run({0x69, 0x50});
    // $50 + $50 is $A0 in binary, negative from two positive numbers, so V is set even though A
    // ends as $00.
    EXPECT_TRUE(flag_v());
}

TEST_F(CpuTest, IncrementThenSubtractIsDecimalToo) {
    cpu_p = CPU_FLAG_D;
    cpu_a = 0x10;
    cpu_carry = 1;
    mem_ram[0x20] = 0x08;
    run({0xE7, 0x20});   // INC $20 then SBC $20
    EXPECT_EQ(mem_ram[0x20], 0x09);
    // The increment itself is binary, $08 to $09; the subtraction is decimal, $10 - $09 = $01,
    // where binary would give $07.
    EXPECT_EQ(cpu_a, 0x01);
    EXPECT_EQ(cpu_carry, 1);
}

TEST_F(CpuTest, BinaryAdditionAndSubtractionSetOverflow) {
    cpu_a = 0x7F;
    run({0x69, 0x01});
    EXPECT_EQ(cpu_a, 0x80);
    EXPECT_TRUE(flag_v());
    EXPECT_TRUE(flag_n());
    cpu_a = 0x80;
    // Carry 1 means no borrow going in, so exactly 1 is taken off: $80 - 1 = $7F crosses the sign
    // boundary and sets V.
    cpu_carry = 1;
    run({0xE9, 0x01});
    EXPECT_EQ(cpu_a, 0x7F);
    EXPECT_TRUE(flag_v());
    EXPECT_EQ(cpu_carry, 1);
}

TEST_F(CpuTest, CompareSetsZeroCarryAndSign) {
    cpu_a = 0x40;
    run({0xC9, 0x40});
    EXPECT_TRUE(flag_z());
    EXPECT_EQ(cpu_carry, 1);
    EXPECT_FALSE(flag_n());
    cpu_a = 0x3F;
    run({0xC9, 0x40});
    EXPECT_FALSE(flag_z());
    EXPECT_EQ(cpu_carry, 0);
    // $3F - $40 is $FF: bit 7 gives N, and the borrow clears the carry.
    EXPECT_TRUE(flag_n());
}

TEST_F(CpuTest, BitTestsAAndMForZeroAndTakesNAndVFromM) {
    // $C0 AND $01 is 0, which sets Z, while N and V copy bits 7 and 6 of $C0. Z and N thus come
    // from different values and cannot share one result.
    mem_ram[0x20] = 0xC0;
    cpu_a = 0x01;
    // BIT $20; BEQ +2; LDX #1; (target) ...
    run({0x24, 0x20, 0xF0, 0x02, 0xA2, 0x01});
    EXPECT_EQ(cpu_x, 0) << "BEQ after BIT branches when A AND M is 0";
    EXPECT_TRUE(flag_n());
    EXPECT_TRUE(flag_v());
}

TEST_F(CpuTest, PushedStatusBitsAndPull) {
    cpu_carry = 1;
    cpu_zero_result = 0;
    run({0x08});   // PHP
    // Carry and Z make $03; a PHP adds bits 4 and 5, which gives $33.
    EXPECT_EQ(pushed(1), 0x33);
    // Replaces the byte just pushed, so that the next PLP pulls a chosen status.
    mem_ram[0x0100 + cpu_s + 1] = 0x00;
    run({0x28, 0x08});   // PLP of $00, PHP
    EXPECT_EQ(pushed(1), 0x30);
    EXPECT_EQ(cpu_carry, 0);
    EXPECT_FALSE(flag_z());
    EXPECT_FALSE(flag_n());
    // $C3 has N and Z set together, which no single result byte could express; both must survive
    // the pull and the packing.
    mem_ram[0x0100 + cpu_s + 1] = 0xC3;
    run({0x28});
    EXPECT_EQ(cpu_packed_status(), 0xF3);
}

// ---------------------------------------------------------------------------------------------
// Addressing through the map

TEST_F(CpuTest, JumpIndirectTakesItsHighByteFromTheSamePage) {
    load(0x10FF, {0x34});
    load(0x1000, {0x12});
    load(0x1100, {0x56});
    // The pointer sits at the end of a page: the low byte comes from $10FF and the high byte from
    // $1000. Reading on to $1100 would give $5634.
    load(0x2000, {0x6C, 0xFF, 0x10});
    step_at(0x2000);
    EXPECT_EQ(seen_pc, 0x1234);
}

TEST_F(CpuTest, IndexedAddressesWrapThroughTheMapTail) {
    mem_ram[0x0010] = 0x5A;
    for (int config = 0; config < 8; config++) {
        SCOPED_TRACE(config);
        select_config(config);
        cpu_x = 0x20;
        // $FFF0 + $20 is $10010, which has to land on $0010 in all eight configurations.
        run({0xBD, 0xF0, 0xFF});   // LDA $FFF0,X
        EXPECT_EQ(cpu_a, 0x5A);
    }
    select_config(7);
    cpu_a = 0x30;
    cpu_y = 2;
    // $FFFF + 2 wraps to $0001, so an absolute indexed store must reach the port and switch the
    // map just as a zero-page store does.
    run({0x99, 0xFF, 0xFF});   // STA $FFFF,Y: the port
    EXPECT_EQ(mem_ram[1], 0x30);
    EXPECT_EQ(mem_current_map, mem_maps[0]);
}

TEST_F(CpuTest, ZeroPagePointersWrapInZeroPage) {
    mem_ram[0x00FF] = 0x00;
    mem_ram[0x0000] = 0x40;   // the DDR byte is the pointer's high byte
    mem_ram[0x4003] = 0x77;
    mem_ram[0x4000] = 0x66;
    cpu_y = 3;
    // The pointer's low byte is at $FF and its high byte at $00, giving $4000; adding Y makes
    // $4003. The second read comes to the same pointer by $FE + 1.
    run({0xB1, 0xFF});   // LDA ($FF),Y
    EXPECT_EQ(cpu_a, 0x77);
    cpu_x = 1;
    run({0xA1, 0xFE});   // LDA ($FE,X)
    EXPECT_EQ(cpu_a, 0x66);
}

TEST_F(CpuTest, ZeroPageStoreToThePortSwitchesTheMap) {
    cpu_a = 0x25;
    run({0x85, 0x01});   // STA $01
    EXPECT_EQ(mem_ram[1], 0x35) << "bit 4 is forced";
    // The low three port bits pick the configuration, but the map index is not the same number: 5
    // uses map 4 and 6 uses map 5.
    EXPECT_EQ(mem_current_map, mem_maps[4]);   // configuration 5
    run({0xE6, 0x01});   // INC $01
    EXPECT_EQ(mem_ram[1], 0x36);
    EXPECT_EQ(mem_current_map, mem_maps[5]);
}

// The port and the DDR are registers at any address form: an absolute store reaches them too.
TEST_F(CpuTest, AbsoluteStoreToThePortSwitchesTheMap) {
    cpu_a = 0x25;
    run({0x8D, 0x01, 0x00});   // STA $0001
    EXPECT_EQ(mem_ram[1], 0x35) << "bit 4 is forced";
    EXPECT_EQ(mem_current_map, mem_maps[4]);   // configuration 5
    cpu_a = 0x28;
    run({0x8D, 0x00, 0x00});   // STA $0000: DDR bits 0 and 2 inputs, which read as 1
    EXPECT_EQ(mem_ram[0], 0x28);
    EXPECT_EQ(mem_current_map, mem_maps[6]);   // configuration 7
}

// Reads and stores of RAM and ROM follow the configuration the program itself switches to.
TEST_F(CpuTest, AbsoluteAccessesFollowTheMapTheProgramSwitches) {
    mem_basic_rom[0] = 0xB0;
    mem_ram[0xA000] = 0x0A;
    cpu_a = 0x5C;
    // The store goes to RAM although a read at that address would see ROM; the later LDX proves
    // that the byte arrived.
    run({0x8D, 0x01, 0xA0, 0xAD, 0x00, 0xA0});   // STA $A001 (RAM below BASIC); LDA $A000
    EXPECT_EQ(mem_ram[0xA001], 0x5C);
    EXPECT_EQ(cpu_a, 0xB0) << "configuration 7 reads BASIC";
    cpu_a = 0x36;
    // The switch happens in the middle of the run, so the very next instruction must already use
    // the new map.
    run({0x85, 0x01, 0xAD, 0x00, 0xA0, 0xAE, 0x01, 0xA0});   // STA $01; LDA $A000; LDX $A001
    EXPECT_EQ(cpu_a, 0x0A) << "configuration 6 reads the RAM at $A000";
    EXPECT_EQ(cpu_x, 0x5C);
    cpu_a = 0x37;
    run({0x85, 0x01, 0xAD, 0x00, 0xA0});
    EXPECT_EQ(cpu_a, 0xB0) << "back in configuration 7";
}

TEST_F(CpuTest, ProgramCounterWrapsAtTheTopOfMemory) {
    select_config(0);
    mem_ram[0xFFFF] = 0xEA;
    step_at(0xFFFF);
    EXPECT_EQ(seen_pc, 0x0000);
    // RTS adds 1 to the pulled address, so $FFFF on the stack leads to $0000.
    load(0x01F0, {0xFF, 0xFF});
    cpu_s = 0xEF;
    load(CODE, {0x60});   // RTS
    step_at(CODE);
    EXPECT_EQ(seen_pc, 0x0000);
}

TEST_F(CpuTest, OperandBytesAfterRamComeFromRamUnderIo) {
    mem_read_handlers[ACCESS_VIC] = spy_read;
    mem_ram[0xCFFF] = 0xA9;   // LDA #
    mem_ram[0xD000] = 0x42;
    step_at(0xCFFF);
    EXPECT_EQ(cpu_a, 0x42);
    // The operand lies at $D000, where a data read would call the VIC handler. An instruction that
    // begins in RAM takes its following bytes from RAM as well.
    EXPECT_EQ(reads, 0);
}

TEST_F(CpuTest, OperandBytesPastTheKernalComeThroughTheMap) {
    mem_kernal_rom[0x1FFF] = 0xA9;   // LDA # at $FFFF
    mem_ram[0] = 0x2F;
    // The instruction crosses the end of the ROM, so its operand cannot be taken from the byte
    // behind the ROM array and must be looked up at $0000.
    step_at(0xFFFF);
    EXPECT_EQ(cpu_a, 0x2F) << "the operand is the DDR at $0000";
    EXPECT_EQ(seen_pc, 0x0001);
}

TEST_F(CpuTest, OpcodeInIoIsFetchedThroughTheHandlers) {
    for (int r = 0; r < 3; r++) mem_read_handlers[ACCESS_VIC + r] = spy_read;
    read_answer = 0xEA;
    step_at(0xD000);
    // Opcode and two operand bytes are fetched together, so three registers are read even though
    // NOP uses only the first byte.
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(seen_pc, 0xD001);
}

TEST_F(CpuTest, ReadModifyWriteOnIoReadsOnceAndWritesOnce) {
    mem_read_handlers[ACCESS_VIC + 0x19] = spy_read;
    mem_write_handlers[ACCESS_VIC + 0x19] = spy_write;
    read_answer = 0xF1;
    run({0xEE, 0x19, 0xD0});   // INC $D019
    // One read and one write with the finished value, $F1 + 1 = $F2. Registers may react to each
    // access, so the number of accesses is part of the behavior.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(written, 0xF2);
    EXPECT_EQ(pc_during_access, CODE) << "PC points at the opcode while its accesses run";
}

// ---------------------------------------------------------------------------------------------
// Interrupts

TEST_F(CpuTest, PendingIrqIsTakenByCliWithItsSevenCycles) {
    cpu_p = CPU_FLAG_I;
    Action = 1;
    sched_action_handler = irq_event;   // raised after the NOP, while I is set
    load(IRQ_TARGET, {EMULATOR_TRAP_OPCODE, 0x00});
    uint32_t cycles = run({0xEA, 0x58, 0xEA});   // NOP; CLI; NOP
    // Entering the interrupt does not release the line.
    EXPECT_EQ(cpu_irq_line, 1);
    EXPECT_EQ(cycles, 2u + 2 + 7);
    EXPECT_EQ(cpu_pc, IRQ_TARGET);
    EXPECT_EQ(pushed(3), 0xC0);
    EXPECT_EQ(pushed(2), 0x02);
    EXPECT_EQ(pushed(1) & (CPU_FLAG_B | CPU_FLAG_U | CPU_FLAG_I), CPU_FLAG_U);
    EXPECT_TRUE(cpu_p & CPU_FLAG_I);
}

// An IRQ pending while I is set enters right after the PLP or RTI that pulls a status with I
// clear, with the address of the instruction that would have come next.
TEST_F(CpuTest, PendingIrqIsTakenByPlpAndRtiThatClearI) {
    constexpr uint16_t BACK = 0xC040;
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> code;
        std::initializer_list<uint8_t> stack;   // from $01FD: status, then RTI's return address
        uint16_t back;
        uint32_t cycles;
    };
    const Case cases[] = {
        {"PLP", {0x28, 0xEA}, {0x00}, CODE + 1, 4 + 7},
        {"RTI", {0x40}, {0x00, uint8_t(BACK), BACK >> 8}, BACK, 6 + 7},
    };
    load(IRQ_TARGET, {EMULATOR_TRAP_OPCODE, 0x00});
    load(BACK, {0xEA, EMULATOR_TRAP_OPCODE, 0x00});   // NOP; the end of a run without the IRQ
    for (const Case& c : cases) {
        cpu_p = CPU_FLAG_I;
        cpu_s = 0xFC;
        load(0x01FD, c.stack);
        cpu_irq();   // pending: I is set
        uint32_t cycles = run(c.code);
        EXPECT_EQ(cpu_pc, IRQ_TARGET) << c.name;
        EXPECT_EQ(cycles, c.cycles) << c.name;
        EXPECT_EQ(pushed(3) << 8 | pushed(2), c.back) << c.name;
        EXPECT_TRUE(cpu_p & CPU_FLAG_I) << c.name;
    }
}

TEST_F(CpuTest, IrqFromAnEventEntersAtOnce) {
    Action = 2;
    sched_action_handler = irq_event;
    load(IRQ_TARGET, {EMULATOR_TRAP_OPCODE, 0x00});
    uint32_t cycles = run({0xEA, 0xEA});
    // The event is due at cycle 2, exactly when the first NOP ends, and the second NOP does not
    // run.
    EXPECT_EQ(cycles, 2u + 7);
    EXPECT_EQ(cpu_pc, IRQ_TARGET);
    EXPECT_EQ(pushed(2), 0x01);
}

TEST_F(CpuTest, NmiEntersWhateverIAndPushesBitFourClear) {
    cpu_p = CPU_FLAG_I | CPU_FLAG_D;
    Action = 2;
    sched_action_handler = nmi_event;
    load(NMI_TARGET, {EMULATOR_TRAP_OPCODE, 0x00});
    run({0xEA, 0xEA});
    EXPECT_EQ(cpu_pc, NMI_TARGET);
    EXPECT_EQ(pushed(1) & (CPU_FLAG_B | CPU_FLAG_U), CPU_FLAG_U);
    EXPECT_EQ(cpu_irq_line, 0);
    EXPECT_TRUE(cpu_p & CPU_FLAG_D) << "D is left as it is";
}

TEST_F(CpuTest, IrqRaisedByARegisterWriteEntersAfterTheStore) {
    mem_write_handlers[ACCESS_CIA1 + 0x8] = spy_write;
    raise_from_handler = cpu_irq;
    load(IRQ_TARGET, {EMULATOR_TRAP_OPCODE, 0x00});
    // No event is armed, so the CPU has to notice a line raised by the store itself. The store
    // finishes first, 4 cycles, then the entry takes 7.
    uint32_t cycles = run({0x8D, 0x08, 0xDC, 0xEA});   // STA $DC08; NOP
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(cycles, 4u + 7);
    EXPECT_EQ(cpu_pc, IRQ_TARGET);
    EXPECT_EQ(pushed(3), 0xC0);
    EXPECT_EQ(pushed(2), 0x03) << "the pushed address is the instruction after the store";
}

TEST_F(CpuTest, BreakPushesBitFourSetAndSetsI) {
    load(IRQ_TARGET, {EMULATOR_TRAP_OPCODE, 0x00});
    uint32_t cycles = run({0x00, 0xEA});
    EXPECT_EQ(cycles, 7u);
    EXPECT_EQ(cpu_pc, IRQ_TARGET);
    EXPECT_EQ(pushed(3), 0xC0);
    // The return address is the opcode plus 2, so the byte after BRK is skipped on return.
    EXPECT_EQ(pushed(2), 0x02);
    // BRK shares the vector with the IRQ; bit 4 in the pushed status is what tells a handler the
    // two apart.
    EXPECT_EQ(pushed(1) & (CPU_FLAG_B | CPU_FLAG_U), CPU_FLAG_B | CPU_FLAG_U);
    EXPECT_TRUE(cpu_p & CPU_FLAG_I);
}

TEST_F(CpuTest, ResetKeepsDSetsIAndLoadsTheKernalVector) {
    cpu_p = CPU_FLAG_D | CPU_FLAG_V;
    cpu_irq_line = 1;
    cpu_reset();
    // V is dropped while D stays, so a reset does not simply load a fixed status.
    EXPECT_EQ(cpu_p, CPU_FLAG_D | CPU_FLAG_I);
    EXPECT_EQ(cpu_pc, RESET_TARGET);
    EXPECT_EQ(cpu_irq_line, 0);
}

// ---------------------------------------------------------------------------------------------
// Trap and JAM

TEST_F(CpuTest, TrapZeroLeavesWithPcAtTheTrapAndNoCycles) {
    // With no code, the trap stands at CODE itself. The cycle counts in the other tests rely on
    // its costing nothing.
    EXPECT_EQ(run({}), 0u);
    EXPECT_EQ(cpu_pc, CODE);
}

TEST_F(CpuTest, NumberedTrapCostsThreeCyclesAndChecksEvents) {
    Cycle = 0;
    load(0x0200, {EMULATOR_TRAP_OPCODE, 0x11});
    step_at(0x0200);
    // A trap with a number other than 0 lets the run go on, so the event armed for cycle 1 is seen
    // right after its 3 cycles.
    EXPECT_EQ(seen_cycle, 3u);
}

TEST_F(CpuTest, JamResetsThroughTheKernalVectorKeepingRam) {
    cpu_p = CPU_FLAG_D;
    select_config(0);
    load(RESET_TARGET, {EMULATOR_TRAP_OPCODE, 0x00});
    // $12 halts a real 6510; here it shows a message with the address and resets the machine. The
    // reset has to bring back configuration 7, as the run started without the Kernal mapped, and
    // the trap at RESET_TARGET then ends it.
    run({0x12});
    EXPECT_STREQ(scr_status_text, "JAM inst at C000");
    EXPECT_EQ(scr_status_frames, 150);
    EXPECT_EQ(cpu_pc, RESET_TARGET);
    EXPECT_EQ(mem_ram[CODE], 0x12);
    EXPECT_EQ(cpu_p & (CPU_FLAG_D | CPU_FLAG_I), CPU_FLAG_D | CPU_FLAG_I);
    EXPECT_EQ(mem_config(), 7);
}

// ---------------------------------------------------------------------------------------------
// Undocumented opcodes

TEST_F(CpuTest, StoreAOrXSetsFlagsAndTakesTwoCycles) {
    cpu_a = 0xF0;
    cpu_x = 0x3C;
    EXPECT_EQ(run({0x87, 0x20}), 2u);
    // The stored value is A AND X: $F0 AND $3C = $30. An OR would give $FC.
    EXPECT_EQ(mem_ram[0x20], 0x30);
    EXPECT_FALSE(flag_z());
    EXPECT_FALSE(flag_n());
}

TEST_F(CpuTest, SubtractFromAAndXIntoX) {
    cpu_a = cpu_x = 0xFF;
    run({0xCB, 0x00});
    EXPECT_EQ(cpu_x, 0xFF);
    // The flags do not describe the new X: with $FF in it, Z is set. They come out as if the new X
    // had been compared with A AND X, so $FE gives N set and carry 0.
    EXPECT_TRUE(flag_z());
    EXPECT_EQ(cpu_carry, 1);
    cpu_a = cpu_x = 0xFF;
    run({0xCB, 0x01});
    EXPECT_EQ(cpu_x, 0xFE);
    EXPECT_TRUE(flag_n());
    EXPECT_FALSE(flag_z());
    EXPECT_EQ(cpu_carry, 0);
}

TEST_F(CpuTest, AndLsrReadsTheZeroPageByteAndLeavesA) {
    cpu_a = 0xFF;
    mem_ram[0x10] = 0x03;
    // The operand is used as a zero-page address. $FF AND $03 shifted right moves a 1 into the
    // carry; taken as an immediate $10 it would leave the carry 0. The result shows only in the
    // flags.
    run({0x4B, 0x10});
    EXPECT_EQ(cpu_a, 0xFF);
    EXPECT_EQ(cpu_carry, 1);
    EXPECT_FALSE(flag_z());
    EXPECT_FALSE(flag_n());
}

TEST_F(CpuTest, AndIntoAAndXUsesTheCycleCounterBeforeTheInstruction) {
    cpu_a = 0xFF;
    Cycle = 0x123456A6;
    run({0xAB, 0xFF});
    // The low byte of Cycle acts as a mask, $FF AND $FF AND $A6. Read after the two cycles of the
    // instruction it would be $A8.
    EXPECT_EQ(cpu_a, 0xA6);
    EXPECT_EQ(cpu_x, 0xA6);
}

TEST_F(CpuTest, StoreXAndHighBytePlusOne) {
    cpu_x = 0xFF;
    cpu_y = 0x10;
    run({0x9E, 0xF0, 0x12});
    // The value is X AND the operand's high byte plus 1, $12 + 1 = $13. It uses the high byte
    // before Y is added; the address $1300 itself would lead to $14.
    EXPECT_EQ(mem_ram[0x1300], 0x13);
    mem_ram[0xFF10] = 0x55;
    run({0x9E, 0x00, 0xFF});
    // The high byte plus 1 wraps in eight bits, $FF + 1 = $00, so 0 replaces the $55.
    EXPECT_EQ(mem_ram[0xFF10], 0x00);
}

TEST_F(CpuTest, StoreThroughPointerGoesToRamUnderIo) {
    mem_write_handlers[ACCESS_VIC + 0x20] = spy_write;
    load(0x0030, {0x10, 0xD0});
    cpu_a = 0x0F;
    cpu_x = 0x3C;
    cpu_y = 0x10;
    // The pointer $D010 plus Y is $D020, and A AND X is $0C. It goes straight to RAM without
    // calling the register handler.
    EXPECT_EQ(run({0x93, 0x30}), 6u);
    EXPECT_EQ(mem_ram[0xD020], 0x0C);
    EXPECT_EQ(writes, 0);
    load(0x0030, {0xF0, 0xFF});
    cpu_a = 0x25;
    cpu_x = 0xFF;
    cpu_y = 0x11;
    run({0x93, 0x30});   // $FFF0 + $11 wraps to the port at $0001
    EXPECT_EQ(mem_ram[1], 0x35);
    // Going straight to RAM has one exception: at $0001 the port rules still apply, so $25 becomes
    // $35 and the map changes.
    EXPECT_EQ(mem_current_map, mem_maps[4]);
}

TEST_F(CpuTest, ShiftThenOrWritesRamUnderBasicAndReadsTheRomBack) {
    uint8_t saved = mem_basic_rom[0];
    mem_basic_rom[0] = 0x81;
    mem_ram[0xA000] = 0x00;
    cpu_a = 0x10;
    // The shift reads $81 from ROM and writes $02 to the RAM below. The OR then reads through the
    // map again and gets $81, so A is $10 OR $81 = $91, not $12.
    run({0x0F, 0x00, 0xA0});   // ASL $A000 (the ROM byte), ORA with the ROM byte
    EXPECT_EQ(mem_ram[0xA000], 0x02);
    EXPECT_EQ(cpu_carry, 1);
    EXPECT_EQ(cpu_a, 0x91);
    // The ROM array is shared by all tests, so the patched byte is put back.
    mem_basic_rom[0] = saved;
}

TEST_F(CpuTest, DecrementThenCompareOnARegisterReadsItTwice) {
    mem_read_handlers[ACCESS_CIA1 + 0x4] = spy_read;
    mem_write_handlers[ACCESS_CIA1 + 0x4] = spy_write;
    read_answer = 0x41;
    cpu_a = 0x41;
    run({0xCF, 0x04, 0xDC});
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(written, 0x40);
    // The second read answers $41 again, equal to A. Comparing with the written $40 would leave Z
    // clear.
    EXPECT_TRUE(flag_z()) << "compared with the byte read back";
}

TEST_F(CpuTest, LoadAAndXAndTheNops) {
    mem_ram[0x2010] = 0x84;
    run({0xAF, 0x10, 0x20});   // LAX $2010
    EXPECT_EQ(cpu_a, 0x84);
    EXPECT_EQ(cpu_x, 0x84);
    EXPECT_TRUE(flag_n());
    mem_read_handlers[ACCESS_CIA1] = spy_read;
    // These opcodes only skip their operands. A read would matter at $DC00, where registers can
    // react to being read.
    run({0x0C, 0x00, 0xDC, 0x1C, 0x00, 0xDC, 0x04, 0x00});   // NOPs read nothing
    EXPECT_EQ(reads, 0);
}

}  // namespace
