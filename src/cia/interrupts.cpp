// Interrupt control: each CIA's request bit (ICR bit 7) and the output the board wires to the
// IRQ line (CIA1) or the NMI (CIA2).
#include "cia/cia.h"

constexpr uint8_t CIA_SOURCE_BITS = 0x7F;

bool cia1_irq_active() { return Cia1.regs[CIA_ICR] & CIA_INT_REQUESTED; }

static void cia_release_output(const CiaState* cia) {
    if (cia == &Cia1) cia1_release_irq();
    else cia2_release_irq();
}

void cia_interrupt(CiaState* cia, uint8_t flag) {
    uint8_t* icr = &cia->regs[CIA_ICR];
    *icr |= flag;
    if (!(cia->Mask & flag)) return;
    // Reported at every enabled event, also while bit 7 is already set: the IRQ line enters
    // each time, the edge-triggered NMI once until the flags are read.
    const bool already_requested = *icr & CIA_INT_REQUESTED;
    *icr |= CIA_INT_REQUESTED;
    if (cia == &Cia1) cia1_raise_irq(already_requested);
    else cia2_raise_irq(already_requested);
}

uint8_t cia_icr_read(CiaState* cia) {
    // Reading ICR clears it, and the IRQ line drops once neither source still has bit 7 set.
    uint8_t flags = cia->regs[CIA_ICR];
    cia->regs[CIA_ICR] = 0;
    cia_release_output(cia);
    return flags;
}

void cia_icr_write(CiaState* cia, uint8_t value) {
    if (value & CIA_INT_REQUESTED) {
        // Enabling a source whose flag is already set raises nothing until its next event.
        cia->Mask |= value & CIA_SOURCE_BITS;
        return;
    }
    cia->Mask &= ~uint32_t(value);
    if (cia->regs[CIA_ICR] & cia->Mask & CIA_SOURCE_BITS) return;
    cia->regs[CIA_ICR] &= CIA_SOURCE_BITS;
    cia_release_output(cia);
}
