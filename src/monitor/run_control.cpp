// Entering and leaving the monitor through SLOT_MONITOR: the request, single step,
// breakpoints polled once per instruction, and the timing run.
#include <cstdio>

#include "core/cpu.h"
#include "monitor/mon.h"
#include "pc/pc.h"

uint32_t mon_slot_time = EVENT_OFF;
EventHandler mon_slot_handler;

uint32_t mon_breakpoint;
uint32_t mon_temp_breakpoint;
MonTime mon_timing_start, mon_timing_end;

static void arm(EventHandler handler) {
    mon_slot_time = Cycle + 1;
    mon_slot_handler = handler;
    sched_next_event();
}

MonTime mon_time_of_day() {
    uint64_t us = pc_time_us();
    return MonTime{long(us / 1000000), long(us % 1000000)};
}

bool mon_fault_stop;

void mon_request_entry() {
    mon_fault_stop = false;
    arm(mon_step_event);
}

void mon_request_fault_entry() {
    mon_fault_stop = true;
    arm(mon_step_event);
}

void mon_step_event() { mon_command_loop(nullptr); }

// Due one cycle ahead, so the scheduler calls it after each instruction until the PC matches.
void mon_breakpoint_event() {
    if (cpu_pc == mon_breakpoint) mon_command_loop("Breakpoint");
    else arm(mon_breakpoint_event);
}

void mon_temp_breakpoint_event() {
    if (cpu_pc == mon_temp_breakpoint) {
        mon_temp_breakpoint = 0;
        mon_command_loop("Breakpoint (tempory)");
    } else if (cpu_pc == mon_breakpoint) {
        mon_command_loop("Breakpoint");
    } else {
        arm(mon_temp_breakpoint_event);
    }
}

static long time_ms(const MonTime& t) { return t.sec * 1000 + t.usec / 1000; }

void mon_timing_event() {
    mon_timing_end = mon_time_of_day();
    char text[1024];
    double seconds = double(time_ms(mon_timing_end) - time_ms(mon_timing_start)) / 1000.0;
    snprintf(text, sizeof text, "Timing: Time=%.2fs for %ld Cycles (C64=%.2fs)", seconds,
             long(MON_TIMING_CYCLES), double(MON_TIMING_CYCLES) / PAL_CLOCK_HZ);
    mon_command_loop(text);
}

// The run commands below return to the emulation; the command loop then leaves the stop.
void mon_single_step() { arm(mon_step_event); }

void mon_resume() {
    if (mon_temp_breakpoint != 0) {
        arm(mon_temp_breakpoint_event);
    } else if (mon_breakpoint != 0) {
        arm(mon_breakpoint_event);
    } else {
        mon_slot_time = EVENT_OFF;
        mon_slot_handler = nullptr;
        sched_next_event();
    }
}

void mon_run_to(uint32_t address) {
    mon_temp_breakpoint = address & 0xFFFF;
    arm(mon_temp_breakpoint_event);
}

void mon_start_timing() {
    mon_slot_time = Cycle + MON_TIMING_CYCLES;
    mon_slot_handler = mon_timing_event;
    sched_next_event();
}
