// The interpreter's machine hooks, on a second instance shaped like the disk drive's processor:
// its own RAM and clock, CLV setting V, a zero-page store hook, its own trap handling and a run
// that ends at a target cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/cpu6510.h"

namespace {

uint8_t hook_ram[0x10000];
CpuRegisters hook_regs;
uint32_t hook_cycles;
uint32_t hook_target;
int hook_zp_stores;   // stores to $00-$04 through zero-page addressing
int hook_traps;
uint8_t hook_stored_a;      // A and PC as the last zero-page hook saw them
uint16_t hook_stored_pc;

struct HookMachine {
    static constexpr bool CLV_SETS_V = true;

    static CpuRegisters& regs() { return hook_regs; }
    static uint32_t& clock() { return hook_cycles; }
    static uint32_t due() { return hook_target; }
    // No storage the interpreter may read straight: every access goes through the slow calls.
    static const uint8_t* code(uint16_t) { return nullptr; }
    static uint32_t fetch(uint16_t pc) {
        return hook_ram[pc] | uint32_t(hook_ram[uint16_t(pc + 1)]) << 8 | uint32_t(hook_ram[uint16_t(pc + 2)]) << 16;
    }
    static const uint8_t* read_direct(uint32_t) { return nullptr; }
    static uint8_t* write_direct(uint32_t) { return nullptr; }
    static uint8_t read(uint32_t address) { return hook_ram[address & 0xFFFF]; }
    static void write(uint32_t address, uint8_t value) { hook_ram[address & 0xFFFF] = value; }
    template <class F> static void modify(uint32_t address, F change) {
        hook_ram[address & 0xFFFF] = change(hook_ram[address & 0xFFFF]);
    }
    static uint8_t zp_read(uint8_t address) { return hook_ram[address]; }
    // Stores to $00-$04 ask for the hook, which sees the registers as they are then.
    static bool zp_write(uint8_t address, uint8_t value) {
        hook_ram[address] = value;
        return address <= 4;
    }
    static void zp_stored(uint16_t address) {
        hook_zp_stores++;
        hook_stored_a = hook_regs.a;
        hook_stored_pc = hook_regs.pc;
        (void)address;
    }
    static uint8_t* ram() { return hook_ram; }
    static bool ram_store(uint16_t address, uint8_t value) {
        hook_ram[address] = value;
        return address <= 4;
    }
    static uint16_t vector(uint16_t address) {
        return uint16_t(hook_ram[address] | hook_ram[uint16_t(address + 1)] << 8);
    }
    // Runs once the clock has reached the target: the run ends.
    static bool next() { return false; }
    // 0 stops; any other number steps past the $02 only, as the drive does.
    static bool trap(uint8_t number) {
        if (number == 0) return false;
        hook_traps++;
        hook_regs.pc = uint16_t(hook_regs.pc + 1);
        hook_cycles += CPU_TRAP_CYCLES;
        return true;
    }
    static bool jam() { return false; }
};

struct CpuMachineHooks : ::testing::Test {
    void SetUp() override {
        memset(hook_ram, 0, sizeof hook_ram);
        hook_regs = CpuRegisters{};
        hook_regs.s = 0xFF;
        hook_cycles = 0;
        hook_target = 1000;
        hook_zp_stores = hook_traps = 0;
    }
    static void run(uint16_t pc, std::initializer_list<uint8_t> code) {
        uint16_t at = pc;
        for (uint8_t b : code) hook_ram[at++] = b;
        hook_ram[at] = EMULATOR_TRAP_OPCODE;   // followed by 0: stop
        hook_regs.pc = pc;
        cpu6510_run<HookMachine>();
    }
};

TEST_F(CpuMachineHooks, ClearOverflowSetsItOnThisMachine) {
    run(0x0300, {0xB8, 0x50, 0xFE});   // CLV; BVC * falls through at once
    EXPECT_EQ(hook_regs.pc, 0x0303);
    EXPECT_EQ(hook_cycles, 4u);
}

TEST_F(CpuMachineHooks, ZeroPageStoresReachTheHookAbsoluteOnesDoNot) {
    hook_regs.x = 0x06;
    run(0x0300, {0xA9, 0x5A, 0x85, 0x02, 0x8D, 0x02, 0x00, 0x95, 0xFB, 0xE6, 0x04, 0x87, 0x03});
    EXPECT_EQ(hook_zp_stores, 4) << "STA $02, STA $FB,X (wraps to $01), INC $04 and $87 $03";
    // The hook sees the registers of the instruction that stored: A loaded before, PC at its opcode.
    EXPECT_EQ(hook_stored_a, 0x5A);
    EXPECT_EQ(hook_stored_pc, 0x030B);
}

TEST_F(CpuMachineHooks, RunEndsAtTheTargetAfterAtLeastOneInstruction) {
    hook_cycles = 50;
    hook_target = 10;
    run(0x0300, {0xEA, 0xEA});
    EXPECT_EQ(hook_regs.pc, 0x0301);
    EXPECT_EQ(hook_cycles, 52u);
}

TEST_F(CpuMachineHooks, TrapNumbersAreTheMachinesOwn) {
    run(0x0300, {0x02, 0xEA, 0xEA});   // steps one byte: $EA then runs as an opcode
    EXPECT_EQ(hook_traps, 1);
    EXPECT_EQ(hook_regs.pc, 0x0303);
    EXPECT_EQ(hook_cycles, 3u + 2 + 2);
}

}  // namespace
