// The parallel ports: CIA1's keyboard matrix and joysticks, CIA2's VIC bank and serial-bus lines.
#include "cia/cia.h"
#include "drive/1541/d1541.h"
#include "input/kbd.h"
#include "vic/vic.h"

constexpr uint8_t IEC_CLK_OUT = 0x10;
constexpr uint8_t IEC_DATA_OUT = 0x20;
constexpr uint8_t IEC_CLK_IN = 0x40;
constexpr uint8_t IEC_DATA_IN = 0x80;

// An undriven port pin reads 1.
static uint8_t port_a_output(const CiaState* cia) {
    return cia->regs[CIA_PRA] | uint8_t(~cia->regs[CIA_DDRA]);
}

static uint8_t port_b_output(const CiaState* cia) {
    return cia->regs[CIA_PRB] | uint8_t(~cia->regs[CIA_DDRB]);
}

uint8_t cia1_port_a_read() {
    // Reverse scan: a column reads 0 when one of its keys lies in a row port B drives low.
    // Only the single-column entries of the matrix are consulted.
    uint8_t rows = Cia1.regs[CIA_DDRB] & uint8_t(~Cia1.regs[CIA_PRB]);
    uint8_t scan = 0xFF;
    for (int column = 0; column < 8; column++) {
        uint8_t column_entry = kbd_matrix[0xFF ^ (1 << column)];
        if (rows & uint8_t(~column_entry)) scan &= uint8_t(~(1 << column));
    }
    return port_a_output(&Cia1) & joy_port2 & scan;
}

uint8_t cia1_port_b_read() {
    kbd_keyboard_read = 1;
    // The joystick in port 2 takes no part in choosing the matrix entry.
    uint8_t columns = port_a_output(&Cia1);
    if (uint8_t(~columns) & kbd_typed_watch) kbd_typed_reads += kbd_typed_reads != 0xFF;
    return kbd_matrix[columns] & joy_port1 & port_b_output(&Cia1);
}

uint8_t cia2_port_a_read() {
    // The C64's own outputs are inverted onto the bus, so a set output bit pulls its line; a
    // line the drive pulls reads 0 as well. ATN is not read back.
    uint8_t value = port_a_output(&Cia2);
    if (value & IEC_CLK_OUT) value &= uint8_t(~IEC_CLK_IN);
    if (value & IEC_DATA_OUT) value &= uint8_t(~IEC_DATA_IN);
    return value & uint8_t(~d1541_bus_read());
}

uint8_t cia2_port_b_read() { return port_b_output(&Cia2); }

// The VIC-II takes its bank from port A: 3 - PRA for output bits, 0 for bits DDRA leaves as
// inputs. The drive gets the bus lines, 1 = released, at every port-A write.
void cia2_port_a_write(uint8_t value) {
    Cia2.regs[CIA_PRA] = value;
    vic_set_pointers();
    d1541_bus_write(uint8_t(~value) & Cia2.regs[CIA_DDRA]);
}

// The drive sees a changed direction only at the next port-A write.
void cia2_ddra_write(uint8_t value) {
    Cia2.regs[CIA_DDRA] = value;
    vic_set_pointers();
}
