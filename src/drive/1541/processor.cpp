// The drive's 6502: the shared interpreter bound to the drive's registers, its 1 MHz clock and
// its page tables. It has no interrupts and no events; a run ends when the clock reaches the
// target, and zero-page stores into the job queue make the job queue look at once.
#include <cstdio>

#include "display/scr.h"
#include "drive/1541/d1541.h"

CpuRegisters d1541_cpu;
uint32_t d1541_cycles;
uint32_t d1541_target;

constexpr uint8_t JOB_QUEUE_END = 0x04;   // job codes live at $00-$04
constexpr uint16_t LAST_CODE_BYTE = 0xFFFC;   // the last pc with four bytes of ROM from it

// Set by a zero-page store to the job codes; the scan runs once the instruction has finished,
// so an execute job it starts begins exactly at its buffer.
static uint8_t d1541_scan_due;
// $93's byte for an address above RAM, stored through the write table once the clock is stored.
static uint8_t d1541_waiting_store;

struct D1541Machine {
    static constexpr bool CLV_SETS_V = true;   // the byte-ready signal is not emulated

    [[gnu::always_inline]] static CpuRegisters& regs() { return d1541_cpu; }
    [[gnu::always_inline]] static uint32_t& clock() { return d1541_cycles; }
    [[gnu::always_inline]] static uint32_t due() { return d1541_scan_due ? 0 : d1541_target; }

    // ROM and RAM answer without side effects, so code there is read straight from storage;
    // anywhere else all three bytes go through the read table (pc + 2 past $FFFF reaches the
    // wrap page).
    [[gnu::always_inline]] static const uint8_t* code(uint16_t pc) {
        if (pc >= D1541_ROM_BASE && pc <= LAST_CODE_BYTE) [[likely]] return d1541_rom + (pc - D1541_ROM_BASE);
        return pc <= D1541_RAM_SIZE - 4 ? d1541_ram + pc : nullptr;
    }
    static uint32_t fetch(uint16_t pc) {
        return read(pc) | uint32_t(read(pc + 1u)) << 8 | uint32_t(read(pc + 2u)) << 16;
    }

    // RAM, the wrap page past $FFFF and ROM reads are storage; the VIAs and the open and ignored
    // areas go through the page tables.
    [[gnu::always_inline]] static const uint8_t* read_direct(uint32_t address) {
        if (address >= D1541_ROM_BASE && address < 0x10000) return d1541_rom + (address - D1541_ROM_BASE);
        return write_direct(address);
    }
    [[gnu::always_inline]] static uint8_t* write_direct(uint32_t address) {
        if (address < D1541_RAM_SIZE) return d1541_ram + address;
        return address >= 0x10000 ? d1541_ram + (address & (D1541_RAM_SIZE - 1)) : nullptr;
    }
    static uint8_t read(uint32_t address) { return d1541_read_byte(address); }
    static void write(uint32_t address, uint8_t value) { d1541_write_byte(address, value); }
    template <class F> static void modify(uint32_t address, F change) {
        int page = address >> D1541_PAGE_SHIFT;
        d1541_pages.write[page](address, change(d1541_pages.read[page](address)));
    }

    [[gnu::always_inline]] static uint8_t zp_read(uint8_t address) { return d1541_ram[address]; }
    [[gnu::always_inline]] static bool zp_write(uint8_t address, uint8_t value) { return ram_store(address, value); }
    [[gnu::always_inline]] static uint8_t* ram() { return d1541_ram; }
    // $93 stores into RAM directly; above the 2 KB of RAM it goes through the write table, so
    // nothing lands outside the drive's memory.
    [[gnu::always_inline]] static bool ram_store(uint16_t address, uint8_t value) {
        if (address >= D1541_RAM_SIZE) {
            d1541_waiting_store = value;
            return true;
        }
        d1541_ram[address] = value;
        return address <= JOB_QUEUE_END;
    }
    static void zp_stored(uint16_t address) {
        if (address >= D1541_RAM_SIZE) d1541_write_byte(address, d1541_waiting_store);
        else d1541_scan_due = 1;
    }

    static uint16_t vector(uint16_t address) {
        uint32_t offset = address - D1541_ROM_BASE;
        return uint16_t(d1541_rom[offset] | d1541_rom[offset + 1] << 8);
    }

    static bool next() {
        if (d1541_scan_due) {
            d1541_scan_due = 0;
            d1541_scan_jobs();
        }
        return d1541_target > d1541_cycles;
    }

    // $02 0 stops the drive where it stands; $02 1 resumes the DOS; any other number is
    // reported and its number byte runs next as an opcode.
    static bool trap(uint8_t number) {
        if (number == 0) return false;
        if (number == 1) {
            d1541_cpu.pc = D1541_TRAP_RESUME;
        } else {
            printf("1541: Illegal emulator trap %d at $%04X\n", number, d1541_cpu.pc);
            d1541_cpu.pc = uint16_t(d1541_cpu.pc + 1);
        }
        d1541_cycles += CPU_TRAP_CYCLES;
        return true;
    }

    // A JAM restarts the processor from the reset vector. The clock runs on (the restart takes
    // the reset sequence's cycles), so a JAM that repeats still lets the run reach its target.
    static bool jam() {
        char text[40];
        snprintf(text, sizeof text, "1541: JAM inst at %04X", d1541_cpu.pc);
        scr_show_status(text, D1541_JAM_STATUS_FRAMES);
        cpu6510_reset_registers<D1541Machine>();
        d1541_cycles += CPU_INTERRUPT_CYCLES;
        return true;
    }
};

void d1541_run() { cpu6510_run<D1541Machine>(); }

void d1541_cpu_reset() {
    cpu6510_reset_registers<D1541Machine>();
    d1541_cycles = 6;
}

uint8_t d1541_pack_status() {
    d1541_cpu.p = cpu6510_pack_status(d1541_cpu);
    return d1541_cpu.p;
}
