// The C64's 6510: registers and the interpreter's entry points. The board defines them
// (board/cpu.cpp), binding the interpreter template to the C64's memory map, slots and traps.
#pragma once
#include <cstdint>

#include "core/cpu6510.h"

constexpr int JAM_STATUS_FRAMES = 150;

// The registers live in one record; the names below are the registers themselves.
extern CpuRegisters cpu_regs;
inline uint8_t& cpu_a = cpu_regs.a;
inline uint8_t& cpu_x = cpu_regs.x;
inline uint8_t& cpu_y = cpu_regs.y;
inline uint8_t& cpu_s = cpu_regs.s;
inline uint16_t& cpu_pc = cpu_regs.pc;
inline uint8_t& cpu_p = cpu_regs.p;                       // live bits: V (6), D (3), I (2)
inline uint8_t& cpu_carry = cpu_regs.carry;               // 0 or 1
inline uint8_t& cpu_zero_result = cpu_regs.zero_result;   // Z is set when this is 0
inline uint8_t& cpu_sign_result = cpu_regs.sign_result;   // N is bit 7 of this
inline uint32_t& cpu_ir = cpu_regs.ir;                    // opcode and the two bytes after it
inline uint8_t& cpu_irq_line = cpu_regs.irq_line;         // 1 while an IRQ is pending

void cpu_run();          // returns only for the trap $02 $00
void cpu_reset();        // machine reset, I set, PC from $FFFC
void cpu_irq();          // raise the IRQ line; enters when I is clear
void cpu_nmi();          // enter the NMI
void cpu_pack_status();  // packed status byte into cpu_p
uint8_t cpu_packed_status();
