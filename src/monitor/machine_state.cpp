// The machine-state read-outs: the I/O register images, scheduler, CIA and VIC state (i),
// the interrupt vectors (v) and the drive's status line (@).
#include <cstdio>

#include "cia/cia.h"
#include "core/mem.h"
#include "drive/1541/d1541.h"
#include "drive/serial/iec.h"
#include "monitor/mon.h"
#include "sid/sid.h"
#include "vic/vic.h"

static void dump_bytes(const char* label, const uint8_t* bytes, int count) {
    printf("%s", label);
    for (int i = 0; i < count; i++) printf("%02X ", bytes[i]);
    printf("\n");
}

void mon_dump_io_header() { printf("....: 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n"); }
void mon_dump_cia1() { dump_bytes("CIA1:", Cia1.regs, 16); }
void mon_dump_cia2() { dump_bytes("CIA2:", Cia2.regs, 16); }

void mon_dump_sid() {
    dump_bytes("SID1:", sid_regs, 16);
    dump_bytes("SID2:", sid_regs + 16, 16);
}

void mon_dump_vic() {
    dump_bytes("VIC0:", VicRegisters, 16);
    dump_bytes("VIC1:", VicRegisters + 16, 16);
    dump_bytes("VIC2:", VicRegisters + 32, 15);
}

static void show_cia(const char* name, const CiaState& cia) {
    printf("%s: Mask $%02X Alarm: %c%c %02X %02X %02X %02X\n", name, unsigned(cia.Mask),
           cia.tod_latched ? 'B' : '-', cia.tod_stopped ? 'S' : '-', cia.Alarm[0], cia.Alarm[1], cia.Alarm[2],
           cia.Alarm[3]);
    // A stopped timer's action is EVENT_OFF, which shows as -1.
    printf("  TimerA=%8d Latch=%8d Action=%8d\n", int(cia.TimerA), cia.regs[CIA_TA_LO] + 256 * cia.regs[CIA_TA_HI],
           int(cia.timer_a_action));
    printf("  TimerB=%8d Latch=%8d Action=%8d\n", int(cia.TimerB), cia.regs[CIA_TB_LO] + 256 * cia.regs[CIA_TB_HI],
           int(cia.timer_b_action));
}

void mon_show_state() {
    mon_dump_io_header();
    mon_dump_cia1();
    mon_dump_cia2();
    mon_dump_sid();
    mon_dump_vic();

    // The monitor's own slot lies in the past while it is open; Action should show the next chip event.
    mon_slot_time = EVENT_OFF;
    sched_next_event();

    // The processor port as the pins see it: inputs read as 1.
    uint8_t port = uint8_t(mem_ram[1] | ~mem_ram[0]);
    printf("Config %s %s %s\n", (port & 4) ? "-" : "charen", (port & 2) ? "-" : "hiram", (port & 1) ? "-" : "lowram");
    printf("Cycle=%d Action=%d Next in=%d\n", int(Cycle), int(Action), int(Action - Cycle));
    show_cia("Cia1", Cia1);
    show_cia("Cia2", Cia2);
    printf("Vic: ");
    printf("  Action=%d IrqAction=%d\n", int(VicAction), int(IrqAction));
    printf("  Rasterline=%d ($%03X) IrqRasterline=%d ($%03X)\n", Rasterline, unsigned(Rasterline), IrqRasterline,
           unsigned(IrqRasterline));
    vic_dump();
    printf("  Updates: %d\tRefreshes: %d\tSyncSpeed: %d\n", Updates, Refreshes, SyncSpeed);
}

// A hardware vector from the image the current map shows at its address.
static unsigned hardware_vector(uint32_t address) {
    if (mem_current_map[address] == ACCESS_RAM) return mem_ram[address] | mem_ram[address + 1] << 8;
    uint32_t offset = address - KERNAL_ROM_BASE;
    return mem_kernal_rom[offset] | mem_kernal_rom[offset + 1] << 8;
}

static unsigned read_word(uint32_t address) { return mem_read(address) | mem_read(address + 1) << 8; }

void mon_show_vectors() {
    unsigned irq = read_word(0x0314), brk = read_word(0x0316), nmi = read_word(0x0318);
    printf("Irq/Brk vector $%04X ($314: $%04X,$316: $%04X)\n", hardware_vector(0xFFFE), irq, brk);
    printf("Nmi     vector $%04X ($318: $%04X)\n", hardware_vector(0xFFFA), nmi);
}

// Commodore's DOS builds its error message at drive RAM $02D5 and keeps the low byte of the
// address of its last character at $0249 (the error channel's end), where the C64 reads it from.
constexpr uint16_t DOS_ERROR_BUFFER = 0x02D5;
constexpr uint16_t DOS_ERROR_END = 0x0249;
constexpr uint16_t DOS_ERROR_PAGE_END = 0x02FF;

// With the true drive the message is the one its DOS holds for channel 15 (a byte that is no
// printable character, as another drive ROM may leave there, shows as "."); the traps' DOS keeps
// its own message.
void mon_drive_status() {
    if (!d1541_active) {
        printf("1541: %s\n", cbm_message);
        return;
    }
    uint16_t last = uint16_t(0x0200 | d1541_ram[DOS_ERROR_END]);
    printf("1541: ");
    for (uint16_t a = DOS_ERROR_BUFFER; a <= last && a <= DOS_ERROR_PAGE_END; a++) {
        uint8_t c = d1541_ram[a];
        putchar(c >= 0x20 && c < 0x7F ? c : '.');
    }
    printf("\r\n");
}
