// Machine-language monitor: a command loop on the PC's text console that runs while the C64 is
// stopped between two instructions, entered and left through the scheduler slot SLOT_MONITOR.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/sched.h"

extern uint32_t mon_slot_time;          // slot SLOT_MONITOR
extern EventHandler mon_slot_handler;   // none when off

// Opens the monitor after the current instruction (F12, unknown traps).
void mon_request_entry();
// A stop the C64 cannot go on from (an unknown trap runs again when left): at the end of input
// the program ends instead of running on.
void mon_request_fault_entry();
extern bool mon_fault_stop;   // the stop being served is such a stop

// The word on a machine's stack page at $0100 + (s AND $FF), its high byte one place on, within
// the page as the stack pointer wraps.
inline uint16_t mon_stack_word(const uint8_t* ram, uint32_t s) {
    return uint16_t(ram[0x100 + (s & 0xFF)] | ram[0x100 + ((s + 1) & 0xFF)] << 8);
}

// ---- Disassembler ----
// One instruction of C64 memory at address as "mnemonic TAB operand [TAB =comment]", no newline;
// returns its length 1-3. Reads go through the memory map, with their side effects.
int dis_instruction(uint32_t address);
// The same into a buffer instead of standard output.
int dis_format(uint32_t address, char* text, size_t size);
// The twins for the 1541: reads through the drive's page tables, its RAM and registers.
int dis_drive_instruction(uint32_t address);
int dis_drive_format(uint32_t address, char* text, size_t size);

// ---- Core: state, stops and run control ----
constexpr int MON_LINE_SIZE = 240;
constexpr uint32_t MON_TIMING_CYCLES = 39312000;   // 2000 PAL frames
constexpr int MON_20SEC_RELOAD = 1000;
constexpr int MON_FRAME_HOOK_X = 104;
constexpr int MON_PC_HOOK_X = 272;

struct MonTime {
    long sec;
    long usec;
};

extern uint32_t mon_breakpoint;        // permanent breakpoint, 0 = none
extern uint32_t mon_temp_breakpoint;   // breakpoint of n/u, 0 = none; cleared when hit
extern int32_t mon_last_address;       // where a, d, f, m continue
extern int32_t mon_number_base;
extern MonTime mon_timing_start, mon_timing_end;

// One stop: the console, the register line, then commands until one lets the emulation run.
void mon_command_loop(const char* message);

// Handlers of SLOT_MONITOR.
void mon_step_event();
void mon_breakpoint_event();
void mon_temp_breakpoint_event();
void mon_timing_event();

// Run control: each arms SLOT_MONITOR (or switches it off) for the way the stop ends.
void mon_single_step();                // step handler one cycle ahead
void mon_resume();                     // temporary, then permanent breakpoint, else off
void mon_run_to(uint32_t address);     // temporary breakpoint at address
void mon_start_timing();               // timing handler MON_TIMING_CYCLES ahead

// A number in mon_number_base from *pos on; *pos moves past it. Absent (nothing converted) gives 0
// and present = false. Values beyond 32 bits saturate.
int32_t mon_parse_number(const char** pos, bool* present);
MonTime mon_time_of_day();

// ---- Frame read-outs (vic_frame_hook) and the % command ----
extern char mon_frame_time_text[40];
extern char mon_20sec_text[40];
extern MonTime mon_frame_prev_time, mon_20sec_prev_time;
extern int32_t mon_20sec_countdown, mon_20sec_min, mon_20sec_avg;
void mon_show_time_per_frame();
void mon_show_program_counter();
void mon_show_time_per_20sec();
void mon_cycle_frame_hook();

// ---- Views ----
void mon_show_registers();
void mon_show_drive_registers();
void mon_memory_dump(int64_t from, int64_t to);
void mon_drive_memory_dump(int64_t from, int64_t to);   // through the drive's page tables
// The address-range commands (a, d, m): the text after the command letter.
void mon_char_view(const char* args);
void mon_list_code(const char* args);
void mon_dump_memory(const char* args);
void mon_list_drive_code(const char* args);   // D and M: the same for the 1541
void mon_dump_drive_memory(const char* args);
void mon_dump_io_header();
void mon_dump_cia1();
void mon_dump_cia2();
void mon_dump_sid();
void mon_dump_vic();
void mon_show_state();
void mon_show_vectors();
void mon_drive_status();
// w and l: line is the command line buffer (MON_LINE_SIZE bytes), args the text after the letter.
void mon_working_dir(char* line, char* args);
void mon_load_file(const char* args);
void mon_help();
