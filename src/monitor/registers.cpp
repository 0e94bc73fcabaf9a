// The register lines: the C64's, which opens every stop (and the r command), and the 1541's (R).
#include <cstdio>

#include "cia/cia.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "drive/1541/d1541.h"
#include "monitor/mon.h"
#include "vic/vic.h"

// pc_label is "PC" or "15"; ram holds the stack page; the status byte is packed already.
static void print_register_line(const char* pc_label, const CpuRegisters& r, const uint8_t* ram, uint32_t cycle) {
    printf("%s=$%04X A=$%02X X=$%02X Y=$%02X S=$%02X P=$%02X ", pc_label, r.pc, r.a, r.x, r.y, r.s, r.p);
    // I comes before D.
    static const struct { uint8_t bit; char letter; } FLAGS[8] = {
        {0x80, 'N'}, {0x40, 'O'}, {0x20, '*'}, {0x10, 'B'}, {0x04, 'I'}, {0x08, 'D'}, {0x02, 'Z'}, {0x01, 'C'},
    };
    for (const auto& flag : FLAGS) printf("%c", (r.p & flag.bit) ? flag.letter : '-');
    if (r.s <= 0xFD) {
        printf(" [$%04X", mon_stack_word(ram, r.s + 1u));
        if (r.s <= 0xFB) printf(",$%04X", mon_stack_word(ram, r.s + 3u));
        printf("] ");
    }
    printf(" Cycle(%d)\n", int(cycle));
    printf("$%04X: ", r.pc);
}

void mon_show_registers() {
    cpu_pack_status();
    print_register_line("PC", cpu_regs, mem_ram, Cycle);

    // Disassembling reads through the memory map; these four registers clear when read.
    uint8_t icr1 = Cia1.regs[CIA_ICR], icr2 = Cia2.regs[CIA_ICR];
    uint8_t sprite_sprite = VicRegisters[VIC_SPRITE_SPRITE];
    uint8_t sprite_background = VicRegisters[VIC_SPRITE_BACKGROUND];
    dis_instruction(cpu_pc);
    printf("\n");
    Cia1.regs[CIA_ICR] = icr1;
    Cia2.regs[CIA_ICR] = icr2;
    VicRegisters[VIC_SPRITE_SPRITE] = sprite_sprite;
    VicRegisters[VIC_SPRITE_BACKGROUND] = sprite_background;
}

// Reads through the drive's pages have their side effects; nothing is saved or restored.
void mon_show_drive_registers() {
    d1541_pack_status();
    print_register_line("15", d1541_cpu, d1541_ram, d1541_cycles);
    dis_drive_instruction(d1541_cpu.pc);
    printf("\n");
}
