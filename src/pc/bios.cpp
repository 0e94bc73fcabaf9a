// The BIOS and DOS software interrupts the program calls (INT 10h video, 15h delay,
// 16h keyboard, 1Ah tick count, 21h free disk space), the BIOS timer routine behind
// IRQ0, and the power-on vector table and BIOS data area.
#include <sys/statvfs.h>

#include <cstring>

#include "pc/pc_devices.h"

constexpr uint32_t BIOS_MIDNIGHT_FLAG = 0x470;
constexpr uint32_t BIOS_TICKS_PER_DAY = 0x1800B0;   // what the BIOS counts to before midnight
constexpr uint32_t BIOS_EQUIPMENT_WORD = 0x410;
constexpr uint32_t BIOS_MEMORY_SIZE_KB = 0x413;
constexpr uint16_t CONVENTIONAL_KB = 640;
constexpr uint16_t EQUIPMENT_COLOUR_80 = 0x0021;   // colour 80-column display, one floppy
constexpr uint8_t VECTOR_USER_TICK = 0x1C;          // called by the timer routine
constexpr uint8_t X86_IRET = 0xCF;

constexpr uint16_t DOS_SECTOR_BYTES = 512;
constexpr uint16_t DOS_MAX_SECTORS_PER_CLUSTER = 64;   // DOS's limit: 2 GB a drive
constexpr uint16_t DOS_INVALID_DRIVE = 0xFFFF;
constexpr uint8_t DOS_CURRENT_DRIVE = 3;               // C:

static void set_low_word(uint32_t* reg, uint32_t value) { *reg = (*reg & 0xFFFF0000u) | (value & 0xFFFF); }

// IRQ0: the tick count at 0040:006C, the midnight roll-over, the user tick hook, EOI.
void bios_timer_handler() {
    uint8_t* memory = pc_memory_raw();
    uint32_t ticks;
    memcpy(&ticks, memory + BIOS_TICK_COUNT, 4);
    if (++ticks >= BIOS_TICKS_PER_DAY) {
        ticks = 0;
        memory[BIOS_MIDNIGHT_FLAG] = 1;
    }
    memcpy(memory + BIOS_TICK_COUNT, &ticks, 4);
    pc_dispatch_vector(VECTOR_USER_TICK, false);
    pc_pic_end_of_interrupt();
}

uint32_t pc_bios_ticks() {
    uint32_t ticks;
    memcpy(&ticks, pc_memory_raw() + BIOS_TICK_COUNT, 4);
    return ticks;
}

// INT 15h AH=86h: wait CX:DX microseconds.
static void bios_system_services(BiosRegisters* regs) {
    if (((regs->eax >> 8) & 0xFF) != 0x86) return;
    uint32_t us = (regs->ecx & 0xFFFF) << 16 | (regs->edx & 0xFFFF);
    pc_delay_us(us);
}

// INT 16h AH=00h/10h: take a key (AX = 0 when there is none: this record has no ZF and
// a wait without a bound is not wanted); AH=01h/11h: look at it; AH=02h: shift flags.
static void bios_keyboard_services(BiosRegisters* regs) {
    int key;
    switch ((regs->eax >> 8) & 0xFF) {
    case 0x00:
    case 0x10:
        key = pc_bios_read_key();
        set_low_word(&regs->eax, key < 0 ? 0 : uint32_t(key));
        break;
    case 0x01:
    case 0x11:
        key = pc_bios_peek_key();
        set_low_word(&regs->eax, key < 0 ? 0 : uint32_t(key));
        break;
    case 0x02:
        regs->eax = (regs->eax & 0xFFFFFF00u) | pc_memory_raw()[BIOS_KEYBOARD_FLAGS];
        break;
    }
}

// INT 1Ah AH=00h: CX:DX the tick count, AL the midnight flag (then cleared).
static void bios_time_services(BiosRegisters* regs) {
    if (((regs->eax >> 8) & 0xFF) != 0x00) return;
    uint32_t ticks = pc_bios_ticks();
    uint8_t* memory = pc_memory_raw();
    set_low_word(&regs->ecx, ticks >> 16);
    set_low_word(&regs->edx, ticks);
    regs->eax = (regs->eax & 0xFFFFFF00u) | memory[BIOS_MIDNIGHT_FLAG];
    memory[BIOS_MIDNIGHT_FLAG] = 0;
}

// INT 21h AH=36h: free space of the working directory's file system, in the 16-bit
// fields DOS has: AX sectors per cluster, BX free clusters, CX bytes per sector, DX
// total clusters. The cluster grows until the free count fits, up to DOS's 32 KiB.
static void dos_free_space(BiosRegisters* regs) {
    uint8_t drive = regs->edx & 0xFF;
    struct statvfs fs;
    if ((drive != 0 && drive != DOS_CURRENT_DRIVE) || statvfs(".", &fs) != 0) {
        set_low_word(&regs->eax, DOS_INVALID_DRIVE);
        return;
    }
    uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    uint64_t free_bytes = uint64_t(fs.f_bavail) * unit;
    uint64_t total_bytes = uint64_t(fs.f_blocks) * unit;
    uint64_t sectors = unit / DOS_SECTOR_BYTES;
    if (sectors < 1) sectors = 1;
    if (sectors > DOS_MAX_SECTORS_PER_CLUSTER) sectors = DOS_MAX_SECTORS_PER_CLUSTER;
    while (sectors < DOS_MAX_SECTORS_PER_CLUSTER && free_bytes / (sectors * DOS_SECTOR_BYTES) > 0xFFFF)
        sectors *= 2;
    uint64_t cluster_bytes = sectors * DOS_SECTOR_BYTES;
    uint64_t free_clusters = free_bytes / cluster_bytes;
    uint64_t total_clusters = total_bytes / cluster_bytes;
    set_low_word(&regs->eax, uint32_t(sectors));
    set_low_word(&regs->ebx, uint32_t(free_clusters > 0xFFFF ? 0xFFFF : free_clusters));
    set_low_word(&regs->ecx, DOS_SECTOR_BYTES);
    set_low_word(&regs->edx, uint32_t(total_clusters > 0xFFFF ? 0xFFFF : total_clusters));
}

static void dos_services(BiosRegisters* regs) {
    if (((regs->eax >> 8) & 0xFF) == 0x36) dos_free_space(regs);
}

void pc_int86(uint8_t interrupt, BiosRegisters* regs) {
    pc_service();
    if (!regs) return;
    switch (interrupt) {
    case 0x10: video_int10(regs); break;
    case 0x15: bios_system_services(regs); break;
    case 0x16: bios_keyboard_services(regs); break;
    case 0x1A: bios_time_services(regs); break;
    case 0x21: dos_services(regs); break;
    }
    pc_service();
}

static void set_vector(uint8_t vector, uint16_t segment, uint16_t offset) {
    mem_raw_set_word(vector * 4u, offset);
    mem_raw_set_word(vector * 4u + 2, segment);
}

// Every vector names a routine of the PC's own: the timer, the extender's keyboard
// handler, an EOI-and-return for the other IRQ lines, a plain return for the rest.
void bios_reset() {
    uint8_t* memory = pc_memory_raw();
    for (int vector = 0; vector < 256; vector++) set_vector(uint8_t(vector), BIOS_SEGMENT, BIOS_IRET_OFFSET);
    for (int vector = 0x0A; vector <= 0x0F; vector++) set_vector(uint8_t(vector), BIOS_SEGMENT, BIOS_IRQ_DEFAULT_OFFSET);
    set_vector(0x08, BIOS_SEGMENT, BIOS_TIMER_OFFSET);
    set_vector(0x09, EXTENDER_SEGMENT, EXTENDER_KEYBOARD_OFFSET);
    static const uint16_t OWN_ENTRIES[] = {BIOS_TIMER_OFFSET, BIOS_KEYBOARD_OFFSET, BIOS_IRQ_DEFAULT_OFFSET,
                                           BIOS_IRET_OFFSET};
    for (uint16_t offset : OWN_ENTRIES) memory[BIOS_SEGMENT * 16u + offset] = X86_IRET;
    mem_raw_set_word(BIOS_EQUIPMENT_WORD, EQUIPMENT_COLOUR_80);
    mem_raw_set_word(BIOS_MEMORY_SIZE_KB, CONVENTIONAL_KB);
}
