// The drive's address space in 1 KB pages, its ROM file and its reset.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "drive/1541/d1541.h"
#include "drive/serial/iec.h"

uint8_t d1541_ram[D1541_RAM_SIZE];
uint8_t d1541_rom[D1541_ROM_SIZE];
int d1541_active;

static uint8_t d1541_read_ram(uint32_t address) { return d1541_ram[address]; }
static void d1541_write_ram(uint32_t address, uint8_t value) { d1541_ram[address] = value; }
// $10000-$103FF, reached by absolute indexed operands past $FFFF, is RAM as on a 16-bit bus.
static uint8_t d1541_read_ram_wrap(uint32_t address) { return d1541_ram[address & (D1541_RAM_SIZE - 1)]; }
static void d1541_write_ram_wrap(uint32_t address, uint8_t value) { d1541_ram[address & (D1541_RAM_SIZE - 1)] = value; }
static uint8_t d1541_read_rom(uint32_t address) { return d1541_rom[address - D1541_ROM_BASE]; }
static uint8_t d1541_read_open(uint32_t) { return 0xFF; }
static void d1541_write_ignore(uint32_t, uint8_t) {}

struct D1541PageRange {
    int first, last;   // pages of 1 KB
    D1541ReadHandler read;
    D1541WriteHandler write;
};

// The drive's map: RAM is not repeated above $07FF, each VIA's 16 registers repeat through its
// page, ROM ignores writes.
static constexpr D1541PageRange D1541_MAP[] = {
    {0, 1, d1541_read_ram, d1541_write_ram},              // $0000-$07FF
    {2, 5, d1541_read_open, d1541_write_ignore},          // $0800-$17FF
    {6, 6, d1541_read_via1, d1541_write_via1},            // $1800-$1BFF
    {7, 7, d1541_read_via2, d1541_write_via2},            // $1C00-$1FFF
    {8, 47, d1541_read_open, d1541_write_ignore},         // $2000-$BFFF
    {48, 63, d1541_read_rom, d1541_write_ignore},         // $C000-$FFFF
    {64, 64, d1541_read_ram_wrap, d1541_write_ram_wrap},  // $10000-$103FF
};

static constexpr D1541PageHandlers d1541_build_pages() {
    D1541PageHandlers pages{};
    for (const D1541PageRange& range : D1541_MAP) {
        for (int page = range.first; page <= range.last; page++) {
            pages.read[page] = range.read;
            pages.write[page] = range.write;
        }
    }
    return pages;
}
constexpr D1541PageHandlers d1541_pages = d1541_build_pages();

uint8_t d1541_read_byte(uint32_t address) {
    return d1541_pages.read[address >> D1541_PAGE_SHIFT](address);
}

void d1541_write_byte(uint32_t address, uint8_t value) {
    d1541_pages.write[address >> D1541_PAGE_SHIFT](address, value);
}

void d1541_init() {
    if (!d1541_slow_mode) return;
    static const char DEFAULT_NAME[] = "1541roms.c64";
    FILE* file = app_open_file_or_default(cfg_lookup("R1541IMAGE", nullptr, DEFAULT_NAME), DEFAULT_NAME, "1541 ROM image");
    if (!file) {
        fputs("Can't find 1541 ROM images\n", stdout);
        return;
    }
    size_t n = fread(d1541_rom, 1, sizeof d1541_rom, file);
    fclose(file);
    if (n != sizeof d1541_rom) {
        fputs("Read error: 1541 ROM\n", stdout);
        app_exit(1);
    }
    d1541_active = 1;
}

void d1541_power_on() {
    d1541_active = 0;
    d1541_cpu = CpuRegisters{};
    d1541_cycles = d1541_target = 0;
    memset(d1541_ram, 0, sizeof d1541_ram);
    memset(d1541_via1_regs, 0, sizeof d1541_via1_regs);
    memset(d1541_via2_regs, 0, sizeof d1541_via2_regs);
    d1541_t1_latch = d1541_t1_start = 0;
    d1541_inputs = d1541_bus_output = d1541_last_lines = 0;
    d1541_next_scan = 0;
    d1541_c64_base = d1541_drive_base = 0;
    d1541_idle_frames = 0;
    d1541_hold = 0;
    d1541_hold_line = 0;
    d1541_hold_start = 0;
    d1541_held_output = 0;
    d1541_held_reads = 0;
    d1541_half_track = d1541_stepper_phase = d1541_sector = 0;
    d1541_sync_countdown = d1541_stream_pos = d1541_header_next = 0;
    memset(d1541_gcr_header, 0, sizeof d1541_gcr_header);
    memset(d1541_gcr_data, 0, sizeof d1541_gcr_data);
}

void d1541_reset() {
    if (!d1541_active) return;
    // Until the C64 next changes its lines the drive sees ATN, CLK and DATA held low.
    d1541_bus_output = 0;
    d1541_inputs = 0;
    d1541_last_lines = 0;
    d1541_next_scan = 0;
    d1541_c64_base = d1541_drive_base = 0;
    d1541_idle_frames = 0;
    d1541_hold = 0;
    d1541_cpu_reset();
    // About a second of drive time, so that the ROM's start-up is over before the C64 starts.
    d1541_target = D1541_RESET_CYCLES;
    d1541_run();
}
