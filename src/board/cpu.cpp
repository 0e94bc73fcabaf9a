// The C64's 6510: the interpreter bound to the memory map, the scheduler and the C64's traps.
#include "core/cpu.h"

#include <cstdio>

#include "board/board.h"
#include "core/mem.h"
#include "core/sched.h"
#include "display/scr.h"
#include "drive/serial/iec.h"

CpuRegisters cpu_regs;

// 1 while an instruction executes, so that interrupts raised by memory handlers wait for its end.
static uint8_t cpu_in_instruction;

// Interrupt entries raised during an instruction, made once it has finished.
enum : uint8_t { CPU_DUE_IRQ = 1, CPU_DUE_NMI = 2 };
static uint8_t cpu_entries_due;

static void cpu_end_of_instruction();

// Three bytes from one storage area; operand bytes past the area's end come through the map.
static uint32_t cpu_fetch_from(const uint8_t* storage, uint32_t offset, uint32_t size, uint16_t pc) {
    if (offset + 2 < size)
        return storage[offset] | uint32_t(storage[offset + 1]) << 8 | uint32_t(storage[offset + 2]) << 16;
    uint32_t ir = storage[offset];
    ir |= uint32_t(offset + 1 < size ? storage[offset + 1] : mem_read(uint16_t(pc + 1))) << 8;
    ir |= uint32_t(mem_read(uint16_t(pc + 2))) << 16;
    return ir;
}

// The C64 as the interpreter's machine.
struct C64Machine {
    static constexpr bool CLV_SETS_V = false;

    [[gnu::always_inline]] static CpuRegisters& regs() { return cpu_regs; }
    [[gnu::always_inline]] static uint32_t& clock() { return Cycle; }
    // Interrupt entries raised during an instruction are made right after it.
    [[gnu::always_inline]] static uint32_t due() { return cpu_entries_due ? 0 : Action; }

    // Four bytes of one page of storage; the last three bytes of a page take the fetch below,
    // which reads operand bytes past the end of a ROM through the map.
    [[gnu::always_inline]] static const uint8_t* code(uint16_t pc) {
        const uint8_t* page = mem_read_pages[pc >> 8];
        return page && (pc & 0xFF) <= 0xFC ? page + (pc & 0xFF) : nullptr;
    }

    // Code in RAM, KERNAL and BASIC is read from storage, also where its operand bytes lie in
    // another area; anywhere else all three bytes go through the handlers, side effects included.
    static uint32_t fetch(uint16_t pc) {
        AccessType token = mem_current_map[pc];
        if (token == ACCESS_RAM) return cpu_fetch_from(mem_ram, pc, sizeof mem_ram, pc);
        if (token == ACCESS_KERNAL)
            return cpu_fetch_from(mem_kernal_rom, pc - KERNAL_ROM_BASE, sizeof mem_kernal_rom, pc);
        if (token == ACCESS_BASIC)
            return cpu_fetch_from(mem_basic_rom, pc - BASIC_ROM_BASE, sizeof mem_basic_rom, pc);
        uint32_t ir = mem_read(pc);
        ir |= uint32_t(mem_read(uint16_t(pc + 1))) << 8;
        ir |= uint32_t(mem_read(uint16_t(pc + 2))) << 16;
        return ir;
    }

    // The RAM and ROM handlers, inline: the same bytes mem_read and mem_write reach.
    [[gnu::always_inline]] static const uint8_t* read_direct(uint32_t address) {
        const uint8_t* page = mem_read_pages[address >> 8];
        return page ? page + (address & 0xFF) : nullptr;
    }
    [[gnu::always_inline]] static uint8_t* write_direct(uint32_t address) {
        uint8_t* page = mem_write_pages[address >> 8];
        return page ? page + (address & 0xFF) : nullptr;
    }

    static uint8_t read(uint32_t address) { return mem_read(address); }
    static void write(uint32_t address, uint8_t value) { mem_write(address, value); }

    template <class F> [[gnu::always_inline]] static void modify(uint32_t address, F change) {
        AccessType token = mem_current_map[address];
        uint8_t value = mem_read_handlers[token](address);
        mem_write_handlers[token](address, change(value));
    }

    // Zero page and the stack are RAM whatever the map; a store to $00 or $01 is a port write.
    [[gnu::always_inline]] static uint8_t zp_read(uint8_t address) { return mem_ram[address]; }
    [[gnu::always_inline]] static bool zp_write(uint8_t address, uint8_t value) { return ram_store(address, value); }
    [[gnu::always_inline]] static uint8_t* ram() { return mem_ram; }
    [[gnu::always_inline]] static bool ram_store(uint16_t address, uint8_t value) {
        if (address > 1) [[likely]] {
            mem_ram[address] = value;
            return false;
        }
        mem_ram[address] = address == 1 ? uint8_t(value | 0x10) : value;
        mem_select_config();
        return false;
    }
    static void zp_stored(uint16_t) {}

    // A vector comes from RAM where the map shows RAM, else from the KERNAL image.
    static uint16_t vector(uint16_t address) {
        if (mem_current_map[address] == ACCESS_RAM)
            return uint16_t(mem_ram[address] | mem_ram[address + 1] << 8);
        uint32_t offset = address - KERNAL_ROM_BASE;
        return uint16_t(mem_kernal_rom[offset] | mem_kernal_rom[offset + 1] << 8);
    }

    static bool next() {
        cpu_end_of_instruction();
        return true;
    }

    static bool trap(uint8_t number) {
        if (number == 0) return false;   // PC stays at the trap, no cycles
        iec_dispatch_trap(number);
        Cycle += CPU_TRAP_CYCLES;
        return true;
    }

    static bool jam() {
        char text[32];
        snprintf(text, sizeof text, "JAM inst at %04X", cpu_pc);
        scr_show_status(text, JAM_STATUS_FRAMES);
        cpu_reset();
        return true;
    }
};

// The interrupt entries that memory handlers raised, then the due events. Events run between
// instructions, so the interrupts they raise enter at once.
static void cpu_end_of_instruction() {
    if (cpu_entries_due) {
        uint8_t due = cpu_entries_due;
        cpu_entries_due = 0;
        if (due & CPU_DUE_NMI) cpu6510_interrupt<C64Machine>(CPU_NMI_VECTOR);
        if ((due & CPU_DUE_IRQ) && cpu_irq_line && !(cpu_p & CPU_FLAG_I))
            cpu6510_interrupt<C64Machine>(CPU_IRQ_VECTOR);
    }
    cpu_in_instruction = 0;
    while (Cycle >= Action) sched_action_handler();
    cpu_in_instruction = 1;
}

void cpu_run() {
    cpu_in_instruction = 1;
    cpu6510_run<C64Machine>();
    cpu_in_instruction = 0;
}

void cpu_reset() {
    cpu_entries_due = 0;
    cpu_irq_line = 0;
    mach_reset();
    cpu6510_reset_registers<C64Machine>();
}

void cpu_irq() {
    cpu_irq_line = 1;
    if (cpu_p & CPU_FLAG_I) return;   // pending until CLI, PLP or RTI clears I
    if (cpu_in_instruction) cpu_entries_due |= CPU_DUE_IRQ;
    else cpu6510_interrupt<C64Machine>(CPU_IRQ_VECTOR);
}

void cpu_nmi() {
    if (cpu_in_instruction) cpu_entries_due |= CPU_DUE_NMI;
    else cpu6510_interrupt<C64Machine>(CPU_NMI_VECTOR);
}

uint8_t cpu_packed_status() { return cpu6510_pack_status(cpu_regs); }

void cpu_pack_status() { cpu_p = cpu_packed_status(); }
