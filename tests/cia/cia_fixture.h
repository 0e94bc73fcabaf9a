// A CIA on its own: both chips reset, the cycle counter at a known start, and a dispatcher that
// runs the CIA timer events due by a given cycle without the rest of the machine.
#pragma once
#include <gtest/gtest.h>

#include "board/board.h"
#include "cia/cia.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/sched.h"

constexpr uint32_t CIA_TEST_START = 1000;
constexpr uint16_t CIA_TEST_PC = 0x0800;
constexpr uint16_t CIA_TEST_NMI_HANDLER = 0x1234;
constexpr uint16_t CIA_TEST_IRQ_HANDLER = 0x5678;

// The register handlers as the board installs them (ports with their links) at their first
// address; every 16-byte repeat reaches the same one.
inline void cia_write(CiaState* cia, int reg, uint8_t value) {
    const int token = (cia == &Cia1 ? ACCESS_CIA1 : ACCESS_CIA2) + reg;
    mem_write_handlers[token]((cia == &Cia1 ? 0xDC00 : 0xDD00) + reg, value);
}
inline uint8_t cia_read(CiaState* cia, int reg) {
    const int token = (cia == &Cia1 ? ACCESS_CIA1 : ACCESS_CIA2) + reg;
    return mem_read_handlers[token]((cia == &Cia1 ? 0xDC00 : 0xDD00) + reg);
}
inline uint16_t cia_read_timer(CiaState* cia, int timer) {
    int low = CIA_TA_LO + 2 * timer;
    return uint16_t(cia_read(cia, low) | cia_read(cia, low + 1) << 8);
}

// Runs every CIA underflow due at or before `until`, in time order, then leaves Cycle there.
inline void cia_run_until(uint32_t until) {
    struct Slot { uint32_t* time; void (*handler)(); };
    Slot slots[] = {{&Cia1.timer_a_action, cia1_timer_a_underflow},
                    {&Cia1.timer_b_action, cia1_timer_b_underflow},
                    {&Cia2.timer_a_action, cia2_timer_a_underflow},
                    {&Cia2.timer_b_action, cia2_timer_b_underflow}};
    for (;;) {
        Slot* next = nullptr;
        for (Slot& slot : slots)
            if (*slot.time <= until && (!next || *slot.time < *next->time)) next = &slot;
        if (!next) break;
        Cycle = *next->time;
        next->handler();
    }
    Cycle = until;
}

class CiaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All RAM, so the interrupt vectors can be set; the processor waits at a known PC.
        mem_build_maps();
        mem_ram[0] = 0x2F;
        mem_ram[1] = 0x30;
        mem_select_config();
        mem_ram[0xFFFA] = CIA_TEST_NMI_HANDLER & 0xFF;
        mem_ram[0xFFFB] = CIA_TEST_NMI_HANDLER >> 8;
        mem_ram[0xFFFE] = CIA_TEST_IRQ_HANDLER & 0xFF;
        mem_ram[0xFFFF] = CIA_TEST_IRQ_HANDLER >> 8;
        cpu_pc = CIA_TEST_PC;
        cpu_s = 0xFF;
        cpu_p = 0;
        cpu_irq_line = 0;
        cia_power_on();
        cia_reset(&Cia1);
        cia_reset(&Cia2);
        Cycle = CIA_TEST_START;
    }
    void TearDown() override {
        cia_reset(&Cia1);
        cia_reset(&Cia2);
        Cycle = 0;
        sched_next_event();
    }
};
