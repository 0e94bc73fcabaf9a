// A 6510 on 64 KiB of flat RAM with no memory map, no I/O and no events: the interpreter's
// test bench. A run ends when PC reaches cpu_flat_stop_pc, when the clock reaches
// cpu_flat_cycle_limit, or at a trap or JAM opcode (PC then at the opcode).
#pragma once
#include <cstdint>

#include "core/cpu6510.h"

inline uint8_t cpu_flat_ram[0x10000];
inline CpuRegisters cpu_flat_regs;
inline uint32_t cpu_flat_cycles;
inline uint16_t cpu_flat_stop_pc;
inline uint32_t cpu_flat_cycle_limit = 0xFFFFFFFF;

struct CpuFlatMachine {
    static constexpr bool CLV_SETS_V = false;

    [[gnu::always_inline]] static CpuRegisters& regs() { return cpu_flat_regs; }
    [[gnu::always_inline]] static uint32_t& clock() { return cpu_flat_cycles; }
    static constexpr uint32_t due() { return 0; }   // the stop address is checked after every instruction
    [[gnu::always_inline]] static const uint8_t* code(uint16_t pc) { return pc <= 0xFFFC ? cpu_flat_ram + pc : nullptr; }
    static uint32_t fetch(uint16_t pc) {
        return cpu_flat_ram[pc] | uint32_t(cpu_flat_ram[uint16_t(pc + 1)]) << 8 |
               uint32_t(cpu_flat_ram[uint16_t(pc + 2)]) << 16;
    }
    [[gnu::always_inline]] static const uint8_t* read_direct(uint32_t address) { return cpu_flat_ram + (address & 0xFFFF); }
    [[gnu::always_inline]] static uint8_t* write_direct(uint32_t address) { return cpu_flat_ram + (address & 0xFFFF); }
    static uint8_t read(uint32_t address) { return cpu_flat_ram[address & 0xFFFF]; }
    static void write(uint32_t address, uint8_t value) { cpu_flat_ram[address & 0xFFFF] = value; }
    template <class F> static void modify(uint32_t address, F change) {
        uint8_t& cell = cpu_flat_ram[address & 0xFFFF];
        cell = change(cell);
    }
    [[gnu::always_inline]] static uint8_t zp_read(uint8_t address) { return cpu_flat_ram[address]; }
    [[gnu::always_inline]] static bool zp_write(uint8_t address, uint8_t value) {
        cpu_flat_ram[address] = value;
        return false;
    }
    [[gnu::always_inline]] static uint8_t* ram() { return cpu_flat_ram; }
    [[gnu::always_inline]] static bool ram_store(uint16_t address, uint8_t value) {
        cpu_flat_ram[address] = value;
        return false;
    }
    static void zp_stored(uint16_t) {}
    static uint16_t vector(uint16_t address) {
        return uint16_t(cpu_flat_ram[address] | cpu_flat_ram[uint16_t(address + 1)] << 8);
    }
    static bool next() {
        return cpu_flat_regs.pc != cpu_flat_stop_pc && cpu_flat_cycles < cpu_flat_cycle_limit;
    }
    static bool trap(uint8_t) { return false; }
    static bool jam() { return false; }
};

// Runs from the current PC until one of the ends above.
inline void cpu_flat_run() { cpu6510_run<CpuFlatMachine>(); }
