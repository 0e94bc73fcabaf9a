// Timers A and B: the control, latch and count rules, the underflow events and the serial
// register's byte timer, which counts timer-A underflows.
#include "cia/cia.h"
#include "core/sched.h"

constexpr uint32_t TIMER_START_DELAY = 6;       // cycles from the START write to counting
constexpr uint32_t FORCE_LOAD_DELAY = 1;        // one more when the same write force-loads
constexpr uint32_t TIMER_READ_OFFSET = 4;       // a read sees the count this many cycles on
constexpr uint32_t FULL_COUNT = 0x10000;        // a count or latch of 0 runs a full 65,536
constexpr uint32_t SERIAL_BYTE_UNDERFLOWS = 16;
constexpr uint8_t CRB_MODE_MASK = 0x61;         // START and input-mode bits 5-6
constexpr uint8_t CRB_COUNTS_TIMER_A = 0x41;    // started, counting timer-A underflows

static uint32_t* timer_count(CiaState* cia, int timer) {
    return timer ? &cia->TimerB : &cia->TimerA;
}

static uint32_t* timer_action(CiaState* cia, int timer) {
    return timer ? &cia->timer_b_action : &cia->timer_a_action;
}

static uint32_t timer_latch(const CiaState* cia, int timer) {
    int low = CIA_TA_LO + 2 * timer;
    return cia->regs[low] | uint32_t(cia->regs[low + 1]) << 8;
}

void cia_control_write(CiaState* cia, int timer, uint8_t value) {
    uint32_t* count = timer_count(cia, timer);
    uint32_t* action = timer_action(cia, timer);
    cia->regs[CIA_CRA + timer] = value;
    if (value & CIA_CR_FORCE_LOAD) *count = timer_latch(cia, timer);
    if (value & CIA_CR_START) {
        // Every START write recomputes the underflow from the stored count, also while running.
        *action = Cycle + (*count ? *count : FULL_COUNT) + TIMER_START_DELAY;
        if (value & CIA_CR_FORCE_LOAD) *action += FORCE_LOAD_DELAY;
    }
    // Timer B counting timer-A underflows is not modelled: in that mode it does not count at all.
    if (timer == 1 && (value & CRB_MODE_MASK) == CRB_COUNTS_TIMER_A) *action = EVENT_OFF;
    if (!(value & CIA_CR_START)) {
        if (*action == EVENT_OFF) return;
        if (!(value & CIA_CR_FORCE_LOAD)) *count = *action - Cycle;
        *action = EVENT_OFF;
    }
    sched_next_event();
}

uint8_t cia_timer_read(const CiaState* cia, int timer, int high_byte) {
    uint32_t action = timer ? cia->timer_b_action : cia->timer_a_action;
    uint32_t count = timer ? cia->TimerB : cia->TimerA;
    // Unsigned on purpose: just before the underflow event the count reads $FFFD-$FFFF.
    if (action != EVENT_OFF) count = action - Cycle - TIMER_READ_OFFSET;
    return uint8_t(high_byte ? count >> 8 : count);
}

void cia_latch_write(CiaState* cia, int timer, int high_byte, uint8_t value) {
    cia->regs[CIA_TA_LO + 2 * timer + high_byte] = value;
    // A running timer takes the new latch at its next underflow.
    if (high_byte && !(cia->regs[CIA_CRA + timer] & CIA_CR_START))
        *timer_count(cia, timer) = timer_latch(cia, timer);
}

void cia_sdr_write(CiaState* cia, uint8_t value) {
    // No bits are shifted: a byte is only a count of 16 timer-A underflows.
    cia->regs[CIA_SDR] = value;
    if (cia->shift_count != 0) cia->sdr_pending = 1;
    else cia->shift_count = SERIAL_BYTE_UNDERFLOWS;
}

static void cia_serial_step(CiaState* cia) {
    if (cia->shift_count == 0) return;
    if (--cia->shift_count != 0) return;
    if (cia->sdr_pending) {
        cia->sdr_pending = 0;
        cia->shift_count = SERIAL_BYTE_UNDERFLOWS;
        return;
    }
    cia_interrupt(cia, CIA_INT_SERIAL);
}

static void cia_timer_underflow(CiaState* cia, int timer) {
    uint32_t latch = timer_latch(cia, timer);
    uint32_t* action = timer_action(cia, timer);
    *timer_count(cia, timer) = latch;
    if (cia->regs[CIA_CRA + timer] & CIA_CR_ONE_SHOT) {
        cia->regs[CIA_CRA + timer] &= uint8_t(~CIA_CR_START);
        *action = EVENT_OFF;
    } else {
        // The period runs from the previous underflow time, not from the dispatch.
        *action += latch ? latch + 1 : FULL_COUNT + 1;
    }
    sched_next_event();
    if (timer == 0) cia_serial_step(cia);
    cia_interrupt(cia, timer ? CIA_INT_TIMER_B : CIA_INT_TIMER_A);
}

void cia1_timer_a_underflow() { cia_timer_underflow(&Cia1, 0); }
void cia1_timer_b_underflow() { cia_timer_underflow(&Cia1, 1); }
void cia2_timer_a_underflow() { cia_timer_underflow(&Cia2, 0); }
void cia2_timer_b_underflow() { cia_timer_underflow(&Cia2, 1); }
