// The two CIA records, their power-on and their reset.
#include <cstring>

#include "cia/cia.h"
#include "core/sched.h"

CiaState Cia1;
CiaState Cia2;

void cia_power_on() {
    Cia1 = CiaState{};
    Cia2 = CiaState{};
}

void cia_reset(CiaState* cia) {
    // The read latch, the divider and the serial count survive a reset; nothing is rescheduled.
    memset(cia->regs, 0, sizeof cia->regs);
    memset(cia->Alarm, 0, sizeof cia->Alarm);
    cia->TimerA = 0;
    cia->TimerB = 0;
    cia->Mask = 0;
    cia->tod_latched = 0;
    cia->tod_stopped = 0;
    cia->timer_a_action = EVENT_OFF;
    cia->timer_b_action = EVENT_OFF;
    if (cia == &Cia1) cia1_reset_links();
}
