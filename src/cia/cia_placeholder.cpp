// Placeholder until the CIAs land.
#include "cia/cia.h"
#include "core/sched.h"
CiaState Cia1, Cia2;
// Zeroed slots would name cycle 0 as the next underflow, so both are set to EVENT_OFF, which
// stands for a stopped timer.
void cia_reset(CiaState* cia) { *cia = CiaState{}; cia->timer_a_action = cia->timer_b_action = EVENT_OFF; }
void cia_tod_tick(CiaState*) {}
// The slot is switched off before the next event is chosen, so the underflow just handled is no
// longer a candidate.
void cia1_timer_a_underflow() { Cia1.timer_a_action = EVENT_OFF; sched_next_event(); }
void cia1_timer_b_underflow() { Cia1.timer_b_action = EVENT_OFF; sched_next_event(); }
void cia2_timer_a_underflow() { Cia2.timer_a_action = EVENT_OFF; sched_next_event(); }
void cia2_timer_b_underflow() { Cia2.timer_b_action = EVENT_OFF; sched_next_event(); }
static uint8_t placeholder_read(uint32_t) { return 0xFF; }
static void placeholder_write(uint32_t, uint8_t) {}
// Each macro stands for four entries; used four times it fills the 16 register offsets.
#define R4 placeholder_read, placeholder_read, placeholder_read, placeholder_read
#define W4 placeholder_write, placeholder_write, placeholder_write, placeholder_write
const ReadHandler cia1_read_handlers[CIA_REGISTER_COUNT] = {R4, R4, R4, R4};
const WriteHandler cia1_write_handlers[CIA_REGISTER_COUNT] = {W4, W4, W4, W4};
const ReadHandler cia2_read_handlers[CIA_REGISTER_COUNT] = {R4, R4, R4, R4};
const WriteHandler cia2_write_handlers[CIA_REGISTER_COUNT] = {W4, W4, W4, W4};
