// Placeholder until the interpreter lands.
#include "core/cpu.h"
uint8_t cpu_a, cpu_x, cpu_y, cpu_s;
uint16_t cpu_pc;
uint8_t cpu_p, cpu_carry, cpu_zero_result, cpu_sign_result;
uint32_t cpu_ir;
uint8_t cpu_irq_line;
void cpu_run() {}
void cpu_reset() {}
void cpu_irq() {}
void cpu_nmi() {}
void cpu_pack_status() {}
// Constant result: bits 4 and 5 set, N, V, D, I, Z and C clear, whatever cpu_p holds.
uint8_t cpu_packed_status() { return 0x30; }
