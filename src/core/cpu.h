// The C64's 6510: registers and the interpreter's entry points.
#pragma once
#include <cstdint>

constexpr uint8_t EMULATOR_TRAP_OPCODE = 0x02;

extern uint8_t cpu_a, cpu_x, cpu_y, cpu_s;
extern uint16_t cpu_pc;
extern uint8_t cpu_p;             // live bits: V (6), D (3), I (2)
extern uint8_t cpu_carry;         // 0 or 1
extern uint8_t cpu_zero_result;   // Z is set when this is 0
extern uint8_t cpu_sign_result;   // N is bit 7 of this
extern uint32_t cpu_ir;           // opcode and the two bytes after it
extern uint8_t cpu_irq_line;      // 1 while an IRQ is pending

void cpu_run();          // returns only for the trap $02 $00
void cpu_reset();        // machine reset, I set, PC from $FFFC
void cpu_irq();          // raise the IRQ line
void cpu_nmi();          // enter the NMI
void cpu_pack_status();  // packed status byte into cpu_p
uint8_t cpu_packed_status();
