// The two 6526 CIAs: timers, interrupt control, time of day, serial register and ports.
// A running timer is not counted down: the CIA keeps the cycle of its next underflow in a
// scheduler slot, and reads compute the count from that and Cycle.
#pragma once
#include <cstdint>
#include "core/mem.h"

// Register offsets within a CIA's 16 bytes.
enum : int {
    CIA_PRA = 0,
    CIA_PRB = 1,
    CIA_DDRA = 2,
    CIA_DDRB = 3,
    CIA_TA_LO = 4,
    CIA_TA_HI = 5,
    CIA_TB_LO = 6,
    CIA_TB_HI = 7,
    CIA_TOD_TENTHS = 8,
    CIA_TOD_SECONDS = 9,
    CIA_TOD_MINUTES = 10,
    CIA_TOD_HOURS = 11,
    CIA_SDR = 12,
    CIA_ICR = 13,
    CIA_CRA = 14,
    CIA_CRB = 15,
};

// ICR flag bits; the same bits select the sources in Mask.
constexpr uint8_t CIA_INT_TIMER_A = 0x01;
constexpr uint8_t CIA_INT_TIMER_B = 0x02;
constexpr uint8_t CIA_INT_ALARM = 0x04;
constexpr uint8_t CIA_INT_SERIAL = 0x08;
constexpr uint8_t CIA_INT_REQUESTED = 0x80;

// Control register bits (CRA and CRB).
constexpr uint8_t CIA_CR_START = 0x01;
constexpr uint8_t CIA_CR_ONE_SHOT = 0x08;
constexpr uint8_t CIA_CR_FORCE_LOAD = 0x10;
constexpr uint8_t CIA_CRA_TOD_50HZ = 0x80;   // time-of-day divider select
constexpr uint8_t CIA_CRB_WRITE_ALARM = 0x80;

struct CiaState {
    uint8_t regs[16];          // the registers in 6526 order; 8-11 are the running clock, 4-7 the latches
    uint32_t TimerA;           // timer A count while stopped; reloaded at underflow and force load
    uint32_t TimerB;           // the same for timer B
    uint32_t timer_a_action;   // cycle of timer A's next underflow, EVENT_OFF when stopped
    uint32_t timer_b_action;   // cycle of timer B's next underflow, EVENT_OFF when stopped
    uint32_t Mask;             // interrupt enable mask, bits 0-6
    uint8_t Alarm[4];          // alarm tenths, seconds, minutes, hours
    uint8_t tod_latch[4];      // time-of-day read latch: tenths, seconds, minutes, hours
    uint32_t tod_latched;      // tenths, seconds and minutes read from tod_latch
    uint32_t tod_stopped;      // the clock holds (an hours write until the next tenths write)
    uint32_t tod_divider;      // frames counted towards the next tenth
    uint32_t shift_count;      // timer-A underflows until the serial byte is done; 0 = idle
    uint32_t sdr_pending;      // a further byte was written to SDR while one was shifting
};

extern CiaState Cia1;   // keyboard, joysticks; interrupts on the IRQ line
extern CiaState Cia2;   // VIC bank, serial bus; interrupts enter the NMI

void cia_power_on();   // both records all zero
void cia_reset(CiaState* cia);
// Wired by the board: what lies behind CIA1's ports starts over with the chip's reset.
extern void (*cia1_reset_links)();
void cia_tod_tick(CiaState* cia);   // once per frame, Cia1 first

// Scheduler callbacks of slots 3-6.
void cia1_timer_a_underflow();
void cia1_timer_b_underflow();
void cia2_timer_a_underflow();
void cia2_timer_b_underflow();

// True while CIA1's ICR bit 7 is set: its output on the IRQ line it shares with the VIC-II.
bool cia1_irq_active();
// Each CIA's interrupt output, wired by the board: raised at every enabled event (with whether
// ICR bit 7 was set before), released when a read or write of ICR clears bit 7.
extern void (*cia1_raise_irq)(bool already_requested);
extern void (*cia1_release_irq)();
extern void (*cia2_raise_irq)(bool already_requested);
extern void (*cia2_release_irq)();

extern const ReadHandler cia1_read_handlers[CIA_REGISTER_COUNT];
extern const WriteHandler cia1_write_handlers[CIA_REGISTER_COUNT];
extern const ReadHandler cia2_read_handlers[CIA_REGISTER_COUNT];
extern const WriteHandler cia2_write_handlers[CIA_REGISTER_COUNT];

// ---- The rules the register handlers apply (timers.cpp, interrupts.cpp, time_of_day.cpp) ----

// Timer selects timer A (0) or timer B (1).
void cia_control_write(CiaState* cia, int timer, uint8_t value);
uint8_t cia_timer_read(const CiaState* cia, int timer, int high_byte);
void cia_latch_write(CiaState* cia, int timer, int high_byte, uint8_t value);
void cia_sdr_write(CiaState* cia, uint8_t value);

// Sets an ICR flag and, when the source is enabled, sets bit 7 and raises the CIA's output.
void cia_interrupt(CiaState* cia, uint8_t flag);
uint8_t cia_icr_read(CiaState* cia);
void cia_icr_write(CiaState* cia, uint8_t value);

// The ports: the pins as driven, an undriven pin reading 1. Inline, as the board's port links
// read them on the serial bus's every poll.
inline uint8_t cia_port_a_output(const CiaState* cia) {
    return cia->regs[CIA_PRA] | uint8_t(~cia->regs[CIA_DDRA]);
}
inline uint8_t cia_port_b_output(const CiaState* cia) {
    return cia->regs[CIA_PRB] | uint8_t(~cia->regs[CIA_DDRB]);
}

// Offset is 0 tenths, 1 seconds, 2 minutes, 3 hours.
uint8_t cia_tod_read(CiaState* cia, int offset);
void cia_tod_write(CiaState* cia, int offset, uint8_t value);
