// The cycle counter and the event in force; the board keeps the slot table behind them.
#include "core/sched.h"

// Keeps the earliest of seven pending events in Action and sched_action_handler, and holds time
// stamps down by subtracting a common step. Slot times are kept outside the scheduler, so a
// changed slot counts only after sched_next_event. sched_rebase does not shift Action, which is
// therefore stale until that call.
uint32_t Cycle;
uint32_t Action;
EventHandler sched_action_handler;
