// The true 1541 drive (-s): its 6502 running the drive ROM over 2 KB of RAM, the two VIAs, a
// GCR disk stream built from the mounted image, the job queue, and the serial-bus coupling that
// runs the drive up to C64 time whenever the C64 touches CIA2 port A.
#pragma once
#include <cstdint>

#include "core/cpu6510.h"

constexpr uint32_t D1541_RAM_SIZE = 0x800;
constexpr uint32_t D1541_ROM_SIZE = 0x4000;
constexpr uint32_t D1541_ROM_BASE = 0xC000;
constexpr int D1541_PAGE_SHIFT = 10;            // page tables in 1 KB pages
constexpr int D1541_PAGE_COUNT = 65;            // 64 pages and the wrap past $FFFF
constexpr uint32_t D1541_RESET_CYCLES = 1016419;   // the ROM's start-up runs inside the reset
constexpr uint16_t D1541_TRAP_RESUME = 0xD6A5;     // where trap $02 $01 continues
constexpr int D1541_JAM_STATUS_FRAMES = 150;
constexpr uint32_t D1541_CLOCK_HZ = 1000000;
constexpr uint32_t D1541_RESYNC_AHEAD = 100 * 19656;   // drive cycles the drive may lag behind
constexpr uint32_t D1541_RESYNC_BEHIND = 10;            // drive cycles it is set behind the C64
constexpr uint32_t D1541_JOB_SCAN_INTERVAL = 10000;
constexpr uint32_t D1541_REBASE_STEP = 1064275;   // drive cycles every drive time drops at the C64's rebase
constexpr int D1541_MAX_HALF_TRACK = 88;
constexpr int D1541_SYNC_READS = 300;
constexpr int D1541_GAP_READS = 3;

// ---- Processor ----
extern CpuRegisters d1541_cpu;   // no interrupt ever sets irq_line
extern uint32_t d1541_cycles;    // 1 MHz drive clock; lowered with the C64's at its rebase
extern uint32_t d1541_target;    // a run stops once the clock has reached this
// Runs at least one instruction, then on until d1541_cycles >= d1541_target. Not re-entered.
void d1541_run();
void d1541_cpu_reset();          // clock 6, I set, D kept, pc from the ROM's $FFFC
uint8_t d1541_pack_status();     // the status byte as PHP pushes it, also stored in p

// ---- Memory, ROM and reset ----
using D1541ReadHandler = uint8_t (*)(uint32_t address);
using D1541WriteHandler = void (*)(uint32_t address, uint8_t value);
struct D1541PageHandlers {
    D1541ReadHandler read[D1541_PAGE_COUNT];     // entry address >> 10
    D1541WriteHandler write[D1541_PAGE_COUNT];
};
extern const D1541PageHandlers d1541_pages;
extern uint8_t d1541_ram[D1541_RAM_SIZE];
constexpr uint16_t D1541_DISK_ID = 0x16;   // RAM $16/$17: the disk's ID, copied from the BAM by every job
extern uint8_t d1541_rom[D1541_ROM_SIZE];
extern int d1541_active;         // 1 once the ROM is loaded; else the drive does not exist
uint8_t d1541_read_byte(uint32_t address);      // through the read table, side effects included
void d1541_write_byte(uint32_t address, uint8_t value);
void d1541_init();               // -s only: loads the drive ROM (R1541IMAGE, 1541roms.c64)
// No drive (d1541_init makes one), the processor, RAM, both VIAs and the disk stream cleared;
// the ROM is kept.
void d1541_power_on();
void d1541_reset();              // at every machine reset: bus state, processor, one second's run

// ---- VIA1 and the serial bus ----
// D1541BusOutput: bit 7 the drive pulls DATA, bit 6 it pulls CLK.
constexpr uint8_t D1541_PULLS_DATA = 0x80;
constexpr uint8_t D1541_PULLS_CLK = 0x40;
extern uint8_t d1541_via1_regs[16];
extern uint32_t d1541_t1_latch;      // timer-1 period
extern uint32_t d1541_t1_start;      // drive clock when timer 1 was last started
extern uint8_t d1541_inputs;         // the C64's lines as the drive sees them: 7 ATN, 2 CLK, 0 DATA released
extern uint8_t d1541_bus_output;     // D1541BusOutput
extern uint8_t d1541_last_lines;     // C64IecOutputs bits $38 of the last change
extern uint32_t d1541_next_scan;     // drive clock after which a catch-up scans the job queue
// A short pulse the KERNAL waits for: 1 once the C64's change makes the drive's next pull of
// line d1541_hold_line (D1541_PULLS_CLK at a talk turnaround, D1541_PULLS_DATA for the EOI
// acknowledge) one, 2 while that pull, from drive clock d1541_hold_start on, is held for the C64;
// 3 while a talker's bit, the lines d1541_held_output from d1541_hold_start on, is shown to
// the C64's next reads, d1541_held_reads of them so far.
extern int d1541_hold;
extern uint8_t d1541_hold_line;
extern uint32_t d1541_hold_start;
extern uint8_t d1541_held_output;
extern int d1541_held_reads;
// The C64's time converts to drive time from here: C64 cycle d1541_c64_base is drive cycle
// d1541_drive_base. Both 0 from the drive reset on, since the C64's clock restarts at 0 then.
extern uint32_t d1541_c64_base;
extern uint32_t d1541_drive_base;
// CIA2 port A: catches the drive up and returns the lines it pulls (0 without a drive).
uint8_t d1541_bus_read();
// CIA2 port A write with (NOT PRA) AND DDRA: bit 3 ATN, 4 CLK, 5 DATA, 1 = released.
void d1541_bus_write(uint8_t lines);
void d1541_catch_up();
// At every frame end: while the drive is busy, and for a second after, it runs on to C64 time
// without a bus access, so its ROM can finish what it does between commands.
void d1541_frame_end();
extern int d1541_idle_frames;        // frame ends since the drive was last busy, up to 50
// The C64's rebase, before it lowers Cycle: the drive's times drop with it, the conversion unchanged.
void d1541_rebase();
uint8_t d1541_read_via1(uint32_t address);
void d1541_write_via1(uint32_t address, uint8_t value);

// ---- VIA2, the head and the disk stream ----
extern uint8_t d1541_via2_regs[16];
extern int d1541_half_track;         // head position; the track is half of it
extern int d1541_stepper_phase;      // last (NOT ORB) AND DDRB of port B; bits 0-1 the phase
extern int d1541_sector;             // sector of the header block the stream gave last, 0-21
extern int d1541_sync_countdown;     // port B reads left before the next SYNC
extern int d1541_stream_pos;         // port A reads since the last SYNC
extern int d1541_header_next;        // 1: the block after the last SYNC is a header
extern uint8_t d1541_gcr_header[10];
extern uint8_t d1541_gcr_data[325];
void d1541_gcr_encode(const uint8_t* in, uint8_t* out);   // four bytes to five
uint8_t d1541_read_via2(uint32_t address);
void d1541_write_via2(uint32_t address, uint8_t value);
bool d1541_motor_or_led_on();        // port B drives the motor or the LED pin high

// ---- Job queue ----
enum : uint8_t {
    D1541_JOB_READ = 0x80,
    D1541_JOB_WRITE = 0x90,
    D1541_JOB_VERIFY = 0xA0,
    D1541_JOB_SEEK = 0xB0,
    D1541_JOB_BUMP = 0xC0,
    D1541_JOB_EXECUTE = 0xD0,
    D1541_JOB_EXECUTE_SEEK = 0xE0,   // positions the head first
};
enum : uint8_t {
    D1541_RESULT_OK = 1,
    D1541_RESULT_NO_BLOCK = 4,
    D1541_RESULT_WRITE_ERROR = 7,    // also VERIFY's difference
    D1541_RESULT_WRITE_PROTECT = 8,
    D1541_RESULT_NOT_READY = 15,
};
void d1541_scan_jobs();
// The image has left the drive, maybe for another: raises the DOS's disk-change flag at $1C.
constexpr uint16_t D1541_DISK_CHANGE_FLAG = 0x1C;
void d1541_disk_changed();
// One job on the slot whose buffer starts at drive address buffer ($0300-$0700).
uint8_t d1541_do_job(uint8_t code, uint8_t track, uint8_t sector, uint16_t buffer);
bool d1541_job_pending();            // a job code with bit 7 set in a slot
