// The 6510's two interrupt inputs. IRQ is a wired-OR of the VIC-II's and CIA1's outputs: it is
// active while either chip requests. NMI takes CIA2's output and is edge-triggered: one entry
// each time the CIA's request starts, none while it stays.
#include "board/board.h"
#include "cia/cia.h"
#include "core/cpu.h"
#include "vic/vic.h"

void board_update_irq_line() {
    cpu_irq_line = (vic_irq_active() || cia1_irq_active()) ? 1 : 0;
}

// A new request enters at once, also while the other chip already holds the line.
static void board_cia1_raise(bool) { cpu_irq(); }
static void board_cia2_raise(bool already_requested) {
    if (!already_requested) cpu_nmi();
}
static void board_nmi_released() {}

void (*vic_raise_irq)() = cpu_irq;
void (*vic_update_irq_line)() = board_update_irq_line;
void (*cia1_raise_irq)(bool already_requested) = board_cia1_raise;
void (*cia1_release_irq)() = board_update_irq_line;
void (*cia2_raise_irq)(bool already_requested) = board_cia2_raise;
void (*cia2_release_irq)() = board_nmi_released;
