// The raster counter as the CPU sees it, the raster compare and its event, the $D011 late-line
// corrections and the interrupt flag and mask registers behind the VIC's IRQ output.
#include "core/cpu.h"
#include "vic/vic.h"

uint32_t IrqAction = EVENT_OFF;
int IrqRasterline = -1;

// The 42 opcodes that read, modify and write back an absolute address (documented and not).
const uint8_t vic_rmw_opcodes[256] = {
    //        0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    /* 0 */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
    /* 1 */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1,
    /* 2 */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
    /* 3 */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1,
    /* 4 */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
    /* 5 */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1,
    /* 6 */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
    /* 7 */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1,
    /* 8 */   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 9 */   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* A */   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* B */   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* C */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
    /* D */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1,
    /* E */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
    /* F */   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1,
};

// Line k begins for the CPU VicFetch + VicFetchAdd cycles before line k's event. The stamps are
// compared as a signed difference so that the first line after a reset (VicAction 0) works; the
// sum is taken modulo 2^32 like the stamps, as the hot keys take both settings to either end of int.
int vic_visible_line() {
    const uint32_t switch_point = VicAction - (uint32_t(VicFetch) + uint32_t(VicFetchAdd));
    if (int32_t(Cycle - switch_point) >= 0) return Rasterline;
    return Rasterline == 0 ? int(VIC_LINES_PER_FRAME) - 1 : Rasterline - 1;
}

// Where the compare line lies relative to the current line's raster event.
static uint32_t compare_stamp() {
    return VicAction - uint32_t(VicFetch) + uint32_t((IrqRasterline - Rasterline) * int(VIC_CYCLES_PER_LINE));
}

void vic_compare_line_rule() {
    const int line = ((VicRegisters[VIC_CONTROL_1] & 0x80) << 1) | VicRegisters[VIC_RASTER];
    if (line == IrqRasterline) return;
    IrqRasterline = line;
    uint32_t stamp = compare_stamp();
    // Lines more than one line back fire in the next frame; signed, as the stamps may wrap.
    const uint32_t oldest = VicAction - uint32_t(VicFetch) - VIC_CYCLES_PER_LINE;
    if (int32_t(stamp - oldest) < 0) stamp += VIC_CYCLES_PER_FRAME;
    // Just after a reset a stamp in the past can lie before cycle 0: it is due now.
    if (int32_t(stamp) < 0) stamp = 0;
    IrqAction = stamp;
    sched_next_event();
}

void vic_raster_irq_event() {
    // The next compare comes from the line arithmetic, so a stamp moved up to "now" keeps the
    // frame's phase; otherwise this is the previous stamp plus one frame.
    uint32_t next = compare_stamp();
    while (int32_t(next - Cycle) <= 0) next += VIC_CYCLES_PER_FRAME;
    IrqAction = next;
    sched_next_event();
    VicRegisters[VIC_IRQ_FLAGS] |= VIC_IRQ_RASTER;
    if (VicRegisters[VIC_IRQ_MASK] & VIC_IRQ_RASTER) {
        VicRegisters[VIC_IRQ_FLAGS] |= VIC_IRQ_REQUESTED;
        vic_raise_irq();
    }
}

bool vic_irq_active() { return VicRegisters[VIC_IRQ_FLAGS] & VIC_IRQ_REQUESTED; }

// The video counter is 10 bits wide; the -40 of frame start is the sequencer's own pre-step.
static int wrap_vcbase(int vcbase) { return vcbase < 0 ? vcbase : vcbase & 1023; }

void vic_write_control_1(uint32_t, uint8_t value) {
    const int y = value & 7;
    // Cycles left until the current line's event; signed on purpose.
    const int t = int32_t(VicAction - Cycle);
    // Late changes of the y-scroll around the first bad line and on a bad line already taken.
    if (Rasterline == 51 && y == 2) {
        if (t > 27) {
            vic_rc = 7;
            vic_vcbase = wrap_vcbase(vic_vcbase + t + 12);
        }
    } else if (Rasterline == 50 && y == 2) {
        if (t >= 1 && t <= 4) vic_vcbase = wrap_vcbase(vic_vcbase + t + 35);
        else if (t == 5) vic_vcbase = wrap_vcbase(vic_vcbase + 40);
    }
    if (Rasterline > 47 && y != vic_yscroll && (Rasterline & 7) == vic_yscroll && t > 5 && t < VicFetch) {
        vic_rc = 7;
        vic_vcbase = wrap_vcbase(vic_vcbase + 40);
    }
    VicRegisters[VIC_CONTROL_1] = value;
    vic_yscroll = y;
    vic_compare_line_rule();
    vic_select_renderer();
}

void vic_write_irq_flags(uint32_t, uint8_t value) {
    uint8_t& flags = VicRegisters[VIC_IRQ_FLAGS];
    flags &= uint8_t(~(value | VIC_IRQ_REQUESTED));
    if (flags & VicRegisters[VIC_IRQ_MASK]) {
        // A read-modify-write instruction writes $D019 twice on the chip and acknowledges all.
        if (vic_rmw_opcodes[mem_read(cpu_pc)]) flags = 0;
        else flags |= VIC_IRQ_REQUESTED;
    }
    vic_update_irq_line();
}

void vic_write_irq_mask(uint32_t, uint8_t value) {
    VicRegisters[VIC_IRQ_MASK] = value & 7;
    uint8_t& flags = VicRegisters[VIC_IRQ_FLAGS];
    if ((flags & VIC_IRQ_REQUESTED) && (VicRegisters[VIC_IRQ_MASK] & flags) == 0) {
        flags &= uint8_t(~VIC_IRQ_REQUESTED);
        vic_update_irq_line();
    }
}
