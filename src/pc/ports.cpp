// The I/O port space: each port names one device's handlers. An unmapped port reads 0xFF
// and ignores writes. Every access is a service point.
#include "pc/pc_devices.h"

constexpr uint8_t UNMAPPED_PORT_VALUE = 0xFF;
constexpr uint16_t OPL_FIRST_PORT = 0x388;
constexpr uint16_t OPL_PORT_COUNT = 4;

struct PortHandlers {
    PortIn in;
    PortOut out;
};

static uint8_t unmapped_in(uint16_t) { return UNMAPPED_PORT_VALUE; }
static void unmapped_out(uint16_t, uint8_t) {}

static PortHandlers port_table[0x10000];

void pc_ports_map(uint16_t first, uint16_t count, PortIn in, PortOut out) {
    for (uint32_t port = first; port < uint32_t(first) + count && port <= 0xFFFF; port++)
        port_table[port] = {in ? in : unmapped_in, out ? out : unmapped_out};
}

void pc_ports_reset() {
    for (PortHandlers& handlers : port_table) handlers = {unmapped_in, unmapped_out};
}

// The FM chip's detection loop times its timer by status reads: each access to its
// ports costs about a microsecond of the PC's time.
static void port_access_time(uint16_t port) {
    if (uint16_t(port - OPL_FIRST_PORT) < OPL_PORT_COUNT) [[unlikely]]
        pc_clock_add_units(PC_UNITS_PER_US);
}

uint8_t pc_inb(uint16_t port) {
    port_access_time(port);
    pc_service();
    PortIn in = port_table[port].in;   // unset before the PC's first power-on
    return in ? in(port) : UNMAPPED_PORT_VALUE;
}

// Served before and after: what the write ends or unmasks is taken right after it, as
// the processor takes an interrupt after the OUT instruction.
void pc_outb(uint16_t port, uint8_t value) {
    port_access_time(port);
    pc_service();
    if (PortOut out = port_table[port].out) out(port, value);
    pc_service();
}
