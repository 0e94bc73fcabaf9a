// The seven event slots of the scheduler and the once-per-frame rebase of every time stamp.
#include "cia/cia.h"
#include "core/sched.h"
#include "drive/1541/d1541.h"
#include "monitor/mon.h"
#include "sid/sid.h"
#include "vic/vic.h"

// Picks the earliest pending event and keeps the 32-bit times from growing without bound.
// sched_next_event scans the slots into Action and sched_action_handler, so it has to run again
// after a slot changes, as the CIA timer code does. sched_rebase lowers Cycle and the pending
// times by one shared step, which leaves the distances between them, and so their order,
// unchanged.
void sched_next_event() {
    // A later slot wins only when strictly earlier; EVENT_OFF never beats the line slot.
    uint32_t best = VicAction;
    EventHandler handler = vic_line_handler;
    if (best > IrqAction) { best = IrqAction; handler = vic_raster_irq_event; }
    if (best > Cia1.timer_a_action) { best = Cia1.timer_a_action; handler = cia1_timer_a_underflow; }
    if (best > Cia1.timer_b_action) { best = Cia1.timer_b_action; handler = cia1_timer_b_underflow; }
    if (best > Cia2.timer_a_action) { best = Cia2.timer_a_action; handler = cia2_timer_a_underflow; }
    if (best > Cia2.timer_b_action) { best = Cia2.timer_b_action; handler = cia2_timer_b_underflow; }
    if (best > mon_slot_time) { best = mon_slot_time; handler = mon_slot_handler; }
    Action = best;
    sched_action_handler = handler;
}

static void sched_rebase_slot(uint32_t* time) {
    // A stopped slot must keep the exact EVENT_OFF value, because the timer code tests for it by
    // equality.
    if (*time != EVENT_OFF) *time -= CYCLE_REBASE_STEP;
}

void sched_rebase() {
    if (Cycle <= CYCLE_REBASE_LIMIT) return;
    d1541_rebase();
    Cycle -= CYCLE_REBASE_STEP;
    VicAction -= CYCLE_REBASE_STEP;
    sched_rebase_slot(&IrqAction);
    sched_rebase_slot(&Cia1.timer_a_action);
    sched_rebase_slot(&Cia1.timer_b_action);
    sched_rebase_slot(&Cia2.timer_a_action);
    sched_rebase_slot(&Cia2.timer_b_action);
    sched_rebase_slot(&mon_slot_time);
    sid_sample_cycle -= CYCLE_REBASE_STEP;
    for (SidGateShadow& gate : sid_gate) gate.gate_cycle -= CYCLE_REBASE_STEP;
}
