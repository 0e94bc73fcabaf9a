// The C64's wiring: the address decoding and handler tables, the reset order, the IRQ and NMI
// lines, the frame-end list, the event slots (core/sched.h) and the CIA port links. The board
// includes the chips; the chips report through the callbacks it sets and never include it.
#pragma once
#include <cstdint>

// Fills the seven configuration maps and installs every token's handler (core/mem.h).
void mem_build_maps();

// Machine reset: the processor port, every chip, the drives and the scheduler, in a fixed order.
void mach_reset();
// Every chip's and the drive's power-on state, and the power-on RAM pattern; the settings the
// command line gave are kept.
void mach_power_on();
void mach_fill_ram();

// Recomputes the shared IRQ line from the VIC-II's and CIA1's outputs; never raises it anew.
void board_update_irq_line();

// The CIA ports with what they reach.
uint8_t cia1_port_a_read();
uint8_t cia1_port_b_read();
uint8_t cia2_port_a_read();
void cia2_port_a_write(uint8_t value);   // also selects the VIC bank
void cia2_ddra_write(uint8_t value);     // also selects the VIC bank
// Puts the port links in the handler tables over the CIAs' own port handlers.
void board_install_cia_links();
