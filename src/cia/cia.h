// The two 6526 CIAs: timers, interrupt control, time of day, serial register and ports.
#pragma once
#include <cstdint>
#include "core/mem.h"

struct CiaState {
    uint8_t regs[16];          // the registers in 6526 order, as last written
    uint32_t timer_a_action;   // cycle of timer A's next underflow, EVENT_OFF when stopped
    uint32_t timer_b_action;   // cycle of timer B's next underflow, EVENT_OFF when stopped
};

extern CiaState Cia1;
extern CiaState Cia2;

void cia_reset(CiaState* cia);
void cia_tod_tick(CiaState* cia);   // once per frame

// Scheduler callbacks of slots 3-6.
void cia1_timer_a_underflow();
void cia1_timer_b_underflow();
void cia2_timer_a_underflow();
void cia2_timer_b_underflow();

extern const ReadHandler cia1_read_handlers[CIA_REGISTER_COUNT];
extern const WriteHandler cia1_write_handlers[CIA_REGISTER_COUNT];
extern const ReadHandler cia2_read_handlers[CIA_REGISTER_COUNT];
extern const WriteHandler cia2_write_handlers[CIA_REGISTER_COUNT];
