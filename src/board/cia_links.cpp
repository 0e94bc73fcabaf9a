// What the CIAs' ports reach: CIA1's keyboard matrix and joysticks, CIA2's VIC bank and
// serial-bus lines. Installed over the CIAs' own port handlers.
#include "board/board.h"
#include "cia/cia.h"
#include "core/mem.h"
#include "drive/1541/d1541.h"
#include "input/kbd.h"
#include "vic/vic.h"

constexpr uint8_t IEC_CLK_OUT = 0x10;
constexpr uint8_t IEC_DATA_OUT = 0x20;
constexpr uint8_t IEC_CLK_IN = 0x40;
constexpr uint8_t IEC_DATA_IN = 0x80;

uint8_t cia1_port_a_read() {
    // Reverse scan: a column reads 0 when one of its keys lies in a row port B drives low.
    // Only the single-column entries of the matrix are consulted.
    uint8_t rows = Cia1.regs[CIA_DDRB] & uint8_t(~Cia1.regs[CIA_PRB]);
    uint8_t scan = 0xFF;
    for (int column = 0; column < 8; column++) {
        uint8_t column_entry = kbd_matrix[0xFF ^ (1 << column)];
        if (rows & uint8_t(~column_entry)) scan &= uint8_t(~(1 << column));
    }
    return cia_port_a_output(&Cia1) & joy_port2 & scan;
}

uint8_t cia1_port_b_read() {
    kbd_keyboard_read = 1;
    // The joystick in port 2 takes no part in choosing the matrix entry.
    uint8_t columns = cia_port_a_output(&Cia1);
    if (uint8_t(~columns) & kbd_typed_watch) kbd_typed_reads += kbd_typed_reads != 0xFF;
    return kbd_matrix[columns] & joy_port1 & cia_port_b_output(&Cia1);
}

uint8_t cia2_port_a_read() {
    // The C64's own outputs are inverted onto the bus, so a set output bit pulls its line; a
    // line the drive pulls reads 0 as well. ATN is not read back.
    uint8_t value = cia_port_a_output(&Cia2);
    if (value & IEC_CLK_OUT) value &= uint8_t(~IEC_CLK_IN);
    if (value & IEC_DATA_OUT) value &= uint8_t(~IEC_DATA_IN);
    return value & uint8_t(~d1541_bus_read());
}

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

// CIA2's port A output bits select the bank inverted; an input bit reads as 1 (bank bit 0).
static uint32_t board_vic_bank() { return (~Cia2.regs[CIA_PRA] & Cia2.regs[CIA_DDRA]) & 3; }
uint32_t (*vic_bank_input)() = board_vic_bank;

// Typing waits for the restarted machine's first keyboard scan.
static void board_cia1_reset_links() { kbd_keyboard_read = 0; }
void (*cia1_reset_links)() = board_cia1_reset_links;

static uint8_t board_read_dc00(uint32_t) { return cia1_port_a_read(); }
static uint8_t board_read_dc01(uint32_t) { return cia1_port_b_read(); }
static uint8_t board_read_dd00(uint32_t) { return cia2_port_a_read(); }
static void board_write_dd00(uint32_t, uint8_t value) { cia2_port_a_write(value); }
static void board_write_dd02(uint32_t, uint8_t value) { cia2_ddra_write(value); }

void board_install_cia_links() {
    mem_read_handlers[ACCESS_CIA1 + int(CIA_PRA)] = board_read_dc00;
    mem_read_handlers[ACCESS_CIA1 + int(CIA_PRB)] = board_read_dc01;
    mem_read_handlers[ACCESS_CIA2 + int(CIA_PRA)] = board_read_dd00;
    mem_write_handlers[ACCESS_CIA2 + int(CIA_PRA)] = board_write_dd00;
    mem_write_handlers[ACCESS_CIA2 + int(CIA_DDRA)] = board_write_dd02;
}
