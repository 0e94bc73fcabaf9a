// The C64 register line that opens every stop (and the r command).
#include <cstdio>

#include "cia/cia.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "monitor/mon.h"
#include "vic/vic.h"

static uint32_t stack_word(uint32_t s) {
    return mem_ram[0x100 + (s & 0xFF)] | mem_ram[0x100 + ((s + 1) & 0xFF)] << 8;
}

void mon_show_registers() {
    cpu_pack_status();
    printf("PC=$%04X A=$%02X X=$%02X Y=$%02X S=$%02X P=$%02X ", cpu_pc, cpu_a, cpu_x, cpu_y, cpu_s, cpu_p);
    // I comes before D.
    static const struct { uint8_t bit; char letter; } FLAGS[8] = {
        {0x80, 'N'}, {0x40, 'O'}, {0x20, '*'}, {0x10, 'B'}, {0x04, 'I'}, {0x08, 'D'}, {0x02, 'Z'}, {0x01, 'C'},
    };
    for (const auto& flag : FLAGS) printf("%c", (cpu_p & flag.bit) ? flag.letter : '-');
    if (cpu_s <= 0xFD) {
        printf(" [$%04X", stack_word(cpu_s + 1u));
        if (cpu_s <= 0xFB) printf(",$%04X", stack_word(cpu_s + 3u));
        printf("] ");
    }
    printf(" Cycle(%d)\n", int(Cycle));

    // Disassembling reads through the memory map; these four registers clear when read.
    uint8_t icr1 = Cia1.regs[CIA_ICR], icr2 = Cia2.regs[CIA_ICR];
    uint8_t sprite_sprite = VicRegisters[VIC_SPRITE_SPRITE];
    uint8_t sprite_background = VicRegisters[VIC_SPRITE_BACKGROUND];
    printf("$%04X: ", cpu_pc);
    dis_instruction(cpu_pc);
    printf("\n");
    Cia1.regs[CIA_ICR] = icr1;
    Cia2.regs[CIA_ICR] = icr2;
    VicRegisters[VIC_SPRITE_SPRITE] = sprite_sprite;
    VicRegisters[VIC_SPRITE_BACKGROUND] = sprite_background;
}
