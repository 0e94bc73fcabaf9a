// Emulated time: the cycle counter and the seven-slot event scheduler.
#pragma once
#include <cstdint>

constexpr uint32_t EVENT_OFF = 0xFFFFFFFF;
constexpr uint32_t CYCLE_REBASE_LIMIT = 0x0FFFFFFF;
constexpr uint32_t CYCLE_REBASE_STEP = 0xFFFFF;
constexpr uint32_t PAL_CLOCK_HZ = 985248;
constexpr uint32_t CYCLES_PER_LINE = 63;
constexpr uint32_t LINES_PER_FRAME = 312;
constexpr uint32_t CYCLES_PER_FRAME = CYCLES_PER_LINE * LINES_PER_FRAME;   // 19,656

using EventHandler = void (*)();

enum EventSlotId {
    SLOT_VIC_LINE = 1,
    SLOT_VIC_IRQ,
    SLOT_CIA1_TA,
    SLOT_CIA1_TB,
    SLOT_CIA2_TA,
    SLOT_CIA2_TB,
    SLOT_MONITOR,
};

extern uint32_t Cycle;    // cycles since the last machine reset, less the rebase steps
extern uint32_t Action;   // when sched_action_handler is due
extern EventHandler sched_action_handler;

// The slot table lives on the board (board/slots.cpp), which knows every chip's slot:
// recomputes Action and sched_action_handler from the seven slots; ties go to the earlier slot.
void sched_next_event();
// Once per frame: keeps Cycle below the rebase limit by shifting every time stamp.
void sched_rebase();
