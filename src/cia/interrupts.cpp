// Interrupt control: CIA1 drives the IRQ line it shares with the VIC-II, CIA2 enters the NMI.
#include "cia/cia.h"
#include "core/cpu.h"
#include "vic/vic.h"

constexpr uint8_t CIA_SOURCE_BITS = 0x7F;

bool cia1_irq_active() { return Cia1.regs[CIA_ICR] & CIA_INT_REQUESTED; }

// The shared line stays active while either CIA1 or the VIC-II still requests.
static void cia1_recompute_irq_line() {
    cpu_irq_line = (cia1_irq_active() || vic_irq_active()) ? 1 : 0;
}

void cia_interrupt(CiaState* cia, uint8_t flag) {
    uint8_t* icr = &cia->regs[CIA_ICR];
    *icr |= flag;
    if (!(cia->Mask & flag)) return;
    if (cia == &Cia1) {
        // Raised at every enabled event, also while bit 7 is already set.
        *icr |= CIA_INT_REQUESTED;
        cpu_irq();
        return;
    }
    // The NMI is edge-triggered: one entry until the flags are read.
    bool already_requested = *icr & CIA_INT_REQUESTED;
    *icr |= CIA_INT_REQUESTED;
    if (!already_requested) cpu_nmi();
}

uint8_t cia_icr_read(CiaState* cia) {
    // Reading ICR clears it, and the IRQ line drops once neither source still has bit 7 set.
    uint8_t flags = cia->regs[CIA_ICR];
    cia->regs[CIA_ICR] = 0;
    if (cia == &Cia1) cia1_recompute_irq_line();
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
    if (cia == &Cia1) cia1_recompute_irq_line();
}
