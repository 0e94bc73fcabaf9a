// A powered-on virtual PC in virtual time for each test.
#pragma once
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/pc_devices.h"
#include "pc/pc_host.h"

struct PcTest : ::testing::Test {
    void SetUp() override {
        pc_set_host_hooks(nullptr);
        pc_init(PC_TIME_VIRTUAL);
    }
    void TearDown() override { pc_set_host_hooks(nullptr); }
};

// The extender's keyboard chain record, found as the keyboard driver finds it.
inline uint32_t pc_chain_record() {
    RealAddress handler;
    dpmi_get_real_vector(9, &handler);
    uint32_t entry = handler.segment * 16u + handler.offset;
    return handler.segment * 16u + pc_peekw(entry + 15);
}

inline void pc_chain_keyboard_to(RealAddress routine) {
    uint32_t record = pc_chain_record();
    pc_pokew(record, routine.offset);
    pc_pokew(record + 2, routine.segment);
    pc_pokew(record + 4, 1);
}

inline BiosRegisters pc_call(uint8_t interrupt, uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0,
                             uint32_t edx = 0) {
    BiosRegisters regs{};
    regs.eax = eax;
    regs.ebx = ebx;
    regs.ecx = ecx;
    regs.edx = edx;
    pc_int86(interrupt, &regs);
    return regs;
}
