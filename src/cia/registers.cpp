// The 32 register handlers of the two CIAs, one per register offset; each register repeats
// every 16 bytes over its CIA's page. The ports read and write the pins alone: the board puts
// its links to the keyboard, the VIC bank and the serial bus in their place.
#include "cia/cia.h"

// Turns a register access into a call on the right CIA record. Each small handler fixes the chip
// and the register and ignores the address it is given; plain registers go straight to regs, while
// timers, clock, serial and interrupt registers go through the shared rule functions. The tables
// at the end of each half list the handlers by register offset. Some reads change state: ICR
// clears its flags, and the hours and tenths take and drop the clock's read latch.
constexpr uint8_t READ_CONTROL_MASK = uint8_t(~CIA_CR_FORCE_LOAD);   // force load reads 0

// ---- CIA1, $DC00-$DCFF ----
static uint8_t cia_read_dc00(uint32_t) { return cia_port_a_output(&Cia1); }
// Output pins show the port register and input pins read 1: PRB $5A with DDRB $F0 gives $5A OR $0F
// = $5F.
static uint8_t cia_read_dc01(uint32_t) { return cia_port_b_output(&Cia1); }
static uint8_t cia_read_dc02(uint32_t) { return Cia1.regs[CIA_DDRA]; }
static uint8_t cia_read_dc03(uint32_t) { return Cia1.regs[CIA_DDRB]; }
// While the timer runs the count is worked out from Cycle: an underflow due at 1000 read at cycle
// 900 gives 1000 - 900 - 4 = 96.
static uint8_t cia_read_dc04(uint32_t) { return cia_timer_read(&Cia1, 0, 0); }
// The two halves are computed separately and nothing latches them, so a borrow can fall between
// the reads: high at $0100 gives $01, low four cycles later gives $FC.
static uint8_t cia_read_dc05(uint32_t) { return cia_timer_read(&Cia1, 0, 1); }
static uint8_t cia_read_dc06(uint32_t) { return cia_timer_read(&Cia1, 1, 0); }
static uint8_t cia_read_dc07(uint32_t) { return cia_timer_read(&Cia1, 1, 1); }
// Reading the tenths ends the hold that an hours read began, so a consistent time is read hours
// first and tenths last.
static uint8_t cia_read_dc08(uint32_t) { return cia_tod_read(&Cia1, 0); }
static uint8_t cia_read_dc09(uint32_t) { return cia_tod_read(&Cia1, 1); }
static uint8_t cia_read_dc0a(uint32_t) { return cia_tod_read(&Cia1, 2); }
static uint8_t cia_read_dc0b(uint32_t) { return cia_tod_read(&Cia1, 3); }
static uint8_t cia_read_dc0c(uint32_t) { return Cia1.regs[CIA_SDR]; }
// Returns the flags, not the enable mask, and clears them: an enabled timer A underflow reads $81
// once, then 0 until the next event.
static uint8_t cia_read_dc0d(uint32_t) { return cia_icr_read(&Cia1); }
// The stored byte keeps the force-load bit, so it is masked here: after a write of $11 this reads
// $01. A one-shot underflow clears bit 0, which shows the timer as stopped.
static uint8_t cia_read_dc0e(uint32_t) { return Cia1.regs[CIA_CRA] & READ_CONTROL_MASK; }
static uint8_t cia_read_dc0f(uint32_t) { return Cia1.regs[CIA_CRB] & READ_CONTROL_MASK; }

// The whole byte is kept, input bits included; they reach the pins once DDRA makes them outputs.
static void cia_write_dc00(uint32_t, uint8_t v) { Cia1.regs[CIA_PRA] = v; }
static void cia_write_dc01(uint32_t, uint8_t v) { Cia1.regs[CIA_PRB] = v; }
static void cia_write_dc02(uint32_t, uint8_t v) { Cia1.regs[CIA_DDRA] = v; }
static void cia_write_dc03(uint32_t, uint8_t v) { Cia1.regs[CIA_DDRB] = v; }
static void cia_write_dc04(uint32_t, uint8_t v) { cia_latch_write(&Cia1, 0, 0, v); }
// On a stopped timer the high byte also copies the latch into the count, so the low byte goes
// first: $25 then $40 loads $4025.
static void cia_write_dc05(uint32_t, uint8_t v) { cia_latch_write(&Cia1, 0, 1, v); }
static void cia_write_dc06(uint32_t, uint8_t v) { cia_latch_write(&Cia1, 1, 0, v); }
static void cia_write_dc07(uint32_t, uint8_t v) { cia_latch_write(&Cia1, 1, 1, v); }
// Ends the hold set by an hours write and compares with the alarm at once. With CRB bit 7 set, the
// clock writes go to the alarm instead and leave the running clock alone.
static void cia_write_dc08(uint32_t, uint8_t v) { cia_tod_write(&Cia1, 0, v); }
static void cia_write_dc09(uint32_t, uint8_t v) { cia_tod_write(&Cia1, 1, v); }
static void cia_write_dc0a(uint32_t, uint8_t v) { cia_tod_write(&Cia1, 2, v); }
static void cia_write_dc0b(uint32_t, uint8_t v) { cia_tod_write(&Cia1, 3, v); }
static void cia_write_dc0c(uint32_t, uint8_t v) { cia_sdr_write(&Cia1, v); }
// Bit 7 selects set or clear for the mask bits written as 1: $81 enables timer A, $01 disables it,
// and $7F disables all sources.
static void cia_write_dc0d(uint32_t, uint8_t v) { cia_icr_write(&Cia1, v); }
static void cia_write_dc0e(uint32_t, uint8_t v) { cia_control_write(&Cia1, 0, v); }
// A write of $41 selects counting timer A underflows, which leaves timer B without a scheduled
// underflow.
static void cia_write_dc0f(uint32_t, uint8_t v) { cia_control_write(&Cia1, 1, v); }

// The position is the register offset, so the order must follow the CIA_ enum. The extern
// declaration in cia.h gives this const table external linkage.
const ReadHandler cia1_read_handlers[CIA_REGISTER_COUNT] = {
    cia_read_dc00, cia_read_dc01, cia_read_dc02, cia_read_dc03,
    cia_read_dc04, cia_read_dc05, cia_read_dc06, cia_read_dc07,
    cia_read_dc08, cia_read_dc09, cia_read_dc0a, cia_read_dc0b,
    cia_read_dc0c, cia_read_dc0d, cia_read_dc0e, cia_read_dc0f,
};
const WriteHandler cia1_write_handlers[CIA_REGISTER_COUNT] = {
    cia_write_dc00, cia_write_dc01, cia_write_dc02, cia_write_dc03,
    cia_write_dc04, cia_write_dc05, cia_write_dc06, cia_write_dc07,
    cia_write_dc08, cia_write_dc09, cia_write_dc0a, cia_write_dc0b,
    cia_write_dc0c, cia_write_dc0d, cia_write_dc0e, cia_write_dc0f,
};

// ---- CIA2, $DD00-$DDFF ----
static uint8_t cia_read_dd00(uint32_t) { return cia_port_a_output(&Cia2); }
static uint8_t cia_read_dd01(uint32_t) { return cia_port_b_output(&Cia2); }
static uint8_t cia_read_dd02(uint32_t) { return Cia2.regs[CIA_DDRA]; }
static uint8_t cia_read_dd03(uint32_t) { return Cia2.regs[CIA_DDRB]; }
static uint8_t cia_read_dd04(uint32_t) { return cia_timer_read(&Cia2, 0, 0); }
static uint8_t cia_read_dd05(uint32_t) { return cia_timer_read(&Cia2, 0, 1); }
static uint8_t cia_read_dd06(uint32_t) { return cia_timer_read(&Cia2, 1, 0); }
static uint8_t cia_read_dd07(uint32_t) { return cia_timer_read(&Cia2, 1, 1); }
static uint8_t cia_read_dd08(uint32_t) { return cia_tod_read(&Cia2, 0); }
static uint8_t cia_read_dd09(uint32_t) { return cia_tod_read(&Cia2, 1); }
static uint8_t cia_read_dd0a(uint32_t) { return cia_tod_read(&Cia2, 2); }
static uint8_t cia_read_dd0b(uint32_t) { return cia_tod_read(&Cia2, 3); }
static uint8_t cia_read_dd0c(uint32_t) { return Cia2.regs[CIA_SDR]; }
// Until this read, or a mask write that leaves no enabled flag, clears bit 7, further CIA2 events
// are reported as already requested.
static uint8_t cia_read_dd0d(uint32_t) { return cia_icr_read(&Cia2); }
static uint8_t cia_read_dd0e(uint32_t) { return Cia2.regs[CIA_CRA] & READ_CONTROL_MASK; }
static uint8_t cia_read_dd0f(uint32_t) { return Cia2.regs[CIA_CRB] & READ_CONTROL_MASK; }

static void cia_write_dd00(uint32_t, uint8_t v) { Cia2.regs[CIA_PRA] = v; }
static void cia_write_dd01(uint32_t, uint8_t v) { Cia2.regs[CIA_PRB] = v; }
static void cia_write_dd02(uint32_t, uint8_t v) { Cia2.regs[CIA_DDRA] = v; }
static void cia_write_dd03(uint32_t, uint8_t v) { Cia2.regs[CIA_DDRB] = v; }
static void cia_write_dd04(uint32_t, uint8_t v) { cia_latch_write(&Cia2, 0, 0, v); }
static void cia_write_dd05(uint32_t, uint8_t v) { cia_latch_write(&Cia2, 0, 1, v); }
static void cia_write_dd06(uint32_t, uint8_t v) { cia_latch_write(&Cia2, 1, 0, v); }
static void cia_write_dd07(uint32_t, uint8_t v) { cia_latch_write(&Cia2, 1, 1, v); }
static void cia_write_dd08(uint32_t, uint8_t v) { cia_tod_write(&Cia2, 0, v); }
static void cia_write_dd09(uint32_t, uint8_t v) { cia_tod_write(&Cia2, 1, v); }
static void cia_write_dd0a(uint32_t, uint8_t v) { cia_tod_write(&Cia2, 2, v); }
static void cia_write_dd0b(uint32_t, uint8_t v) { cia_tod_write(&Cia2, 3, v); }
static void cia_write_dd0c(uint32_t, uint8_t v) { cia_sdr_write(&Cia2, v); }
// Disabling the last pending source also releases the NMI output, but its flag stays readable: $81
// becomes $01.
static void cia_write_dd0d(uint32_t, uint8_t v) { cia_icr_write(&Cia2, v); }
static void cia_write_dd0e(uint32_t, uint8_t v) { cia_control_write(&Cia2, 0, v); }
static void cia_write_dd0f(uint32_t, uint8_t v) { cia_control_write(&Cia2, 1, v); }

// CIA2 needs its own handlers and tables because the record is fixed inside each handler.
const ReadHandler cia2_read_handlers[CIA_REGISTER_COUNT] = {
    cia_read_dd00, cia_read_dd01, cia_read_dd02, cia_read_dd03,
    cia_read_dd04, cia_read_dd05, cia_read_dd06, cia_read_dd07,
    cia_read_dd08, cia_read_dd09, cia_read_dd0a, cia_read_dd0b,
    cia_read_dd0c, cia_read_dd0d, cia_read_dd0e, cia_read_dd0f,
};
const WriteHandler cia2_write_handlers[CIA_REGISTER_COUNT] = {
    cia_write_dd00, cia_write_dd01, cia_write_dd02, cia_write_dd03,
    cia_write_dd04, cia_write_dd05, cia_write_dd06, cia_write_dd07,
    cia_write_dd08, cia_write_dd09, cia_write_dd0a, cia_write_dd0b,
    cia_write_dd0c, cia_write_dd0d, cia_write_dd0e, cia_write_dd0f,
};
