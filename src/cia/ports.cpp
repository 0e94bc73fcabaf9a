// The parallel ports as pins: what a port drives, an undriven pin reading 1. What lies behind
// the pins (keyboard, joysticks, VIC bank, serial bus) is the board's.
#include "cia/cia.h"

uint8_t cia_port_a_output(const CiaState* cia) {
    return cia->regs[CIA_PRA] | uint8_t(~cia->regs[CIA_DDRA]);
}

uint8_t cia_port_b_output(const CiaState* cia) {
    return cia->regs[CIA_PRB] | uint8_t(~cia->regs[CIA_DDRB]);
}

uint8_t cia2_port_b_read() { return cia_port_b_output(&Cia2); }
