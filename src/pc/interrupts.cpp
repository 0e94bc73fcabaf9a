// Interrupt delivery and dispatch. A taken IRQ runs the routine its real-mode vector
// names: a real-mode callback or one of the PC's own routines, with IF clear, as an
// interrupt gate leaves it; returning restores IF, as IRET does.
#include "pc/pc_devices.h"

constexpr int MAX_CHAIN_DEPTH = 4;   // an own routine that names itself is not followed further

struct OwnRoutine {
    uint16_t segment, offset;
    void (*run)();
};

static void irq_default() { pc_pic_end_of_interrupt(); }
static void iret_only() {}

static const OwnRoutine OWN_ROUTINES[] = {
    {BIOS_SEGMENT, BIOS_TIMER_OFFSET, bios_timer_handler},                  // INT 08h
    {BIOS_SEGMENT, BIOS_KEYBOARD_OFFSET, keyboard_bios_handler},            // INT 09h of the BIOS
    {BIOS_SEGMENT, BIOS_IRQ_DEFAULT_OFFSET, irq_default},                   // unused IRQ lines
    {BIOS_SEGMENT, BIOS_IRET_OFFSET, iret_only},                            // software interrupts
    {EXTENDER_SEGMENT, EXTENDER_KEYBOARD_OFFSET, keyboard_extender_handler}, // INT 09h at start
};

static int dispatch_depth;

bool pc_dispatch_address(RealAddress address, bool hardware_interrupt) {
    bool saved_if = dpmi_interrupts_enabled();
    dpmi_set_interrupt_flag(false);
    dispatch_depth++;
    bool ran = dispatch_depth <= MAX_CHAIN_DEPTH && dpmi_call_callback(address);
    for (const OwnRoutine& routine : OWN_ROUTINES) {
        if (ran || dispatch_depth > MAX_CHAIN_DEPTH) break;
        if (routine.segment == address.segment && routine.offset == address.offset) {
            routine.run();
            ran = true;
        }
    }
    // No code of ours lives there: it is taken as a routine that only ends the interrupt,
    // so that a stale vector cannot block every lower line for good.
    if (!ran && hardware_interrupt) pc_pic_end_of_interrupt();
    dispatch_depth--;
    dpmi_set_interrupt_flag(saved_if);
    return ran;
}

void pc_dispatch_vector(uint8_t vector, bool hardware_interrupt) {
    RealAddress address{mem_raw_word(vector * 4u), mem_raw_word(vector * 4u + 2)};
    pc_dispatch_address(address, hardware_interrupt);
}

void pc_deliver_interrupts() {
    int line;
    while (dpmi_interrupts_enabled() && pic_take_next(&line))
        pc_dispatch_vector(uint8_t(pc_pic_vector_base() + line), true);
}
