#include <vector>

#include "pc_fixture.h"

namespace {

std::vector<int> taken;      // IRQ lines in the order their routines ran
bool send_eoi;

void irq3(RealRegisters*) {
    taken.push_back(3);
    EXPECT_FALSE(dpmi_interrupts_enabled());   // IF is clear inside the routine
    pc_irq_raise(1);                            // raised inside: taken after the return
    EXPECT_EQ(taken.back(), 3);
    if (send_eoi) pc_outb(0x20, 0x20);
}
void irq5(RealRegisters*) {
    taken.push_back(5);
    if (send_eoi) pc_outb(0x20, 0x20);
}
void irq1(RealRegisters*) {
    taken.push_back(1);
    pc_inb(0x60);
    pc_outb(0x20, 0x20);
}

struct PcInterruptTest : PcTest {
    void SetUp() override {
        PcTest::SetUp();
        taken.clear();
        send_eoi = true;
        hook(3, irq3);
        hook(5, irq5);
        hook(1, irq1);
        pc_outb(0x21, 0x00);   // every line open
    }
    static void hook(int line, RealModeCallback fn) {
        RealAddress address;
        ASSERT_EQ(dpmi_allocate_callback(fn, nullptr, &address), 0);
        dpmi_set_real_vector(uint8_t(8 + line), address);
    }
};

TEST_F(PcInterruptTest, DisabledInterruptsAreDeferredUntilEnabled) {
    dpmi_disable_interrupts();
    pc_irq_raise(5);
    pc_inb(0x64);
    pc_frame_end();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(pc_pic_request() & 0x20, 0x20);
    dpmi_enable_interrupts();
    EXPECT_EQ(taken, std::vector<int>{5});
    EXPECT_EQ(pc_pic_in_service(), 0);
}

TEST_F(PcInterruptTest, MaskedLineWaitsForItsMaskBit) {
    pc_outb(0x21, 0x20);
    pc_irq_raise(5);
    pc_inb(0x64);
    EXPECT_TRUE(taken.empty());
    pc_outb(0x21, 0x00);   // delivered right after the unmasking write
    EXPECT_EQ(taken, std::vector<int>{5});
}

TEST_F(PcInterruptTest, InServiceLineBlocksEqualAndLowerPriorityOnly) {
    send_eoi = false;
    pc_irq_raise(3);
    pc_inb(0x64);
    // Line 3 is still in service: line 1 (raised inside it) is taken, line 5 is not.
    EXPECT_EQ(taken, (std::vector<int>{3, 1}));
    EXPECT_EQ(pc_pic_in_service(), 0x08);
    pc_irq_raise(5);
    pc_irq_raise(3);
    pc_inb(0x64);
    EXPECT_EQ(taken.size(), 2u);
    send_eoi = true;
    pc_outb(0x20, 0x20);   // EOI ends line 3: the waiting 3 comes first, then 5
    EXPECT_EQ(taken, (std::vector<int>{3, 1, 3, 1, 5}));
}

TEST_F(PcInterruptTest, SimultaneousRequestsGoInPriorityOrder) {
    dpmi_disable_interrupts();
    pc_irq_raise(5);
    pc_irq_raise(3);
    dpmi_enable_interrupts();
    EXPECT_EQ(taken, (std::vector<int>{3, 1, 5}));
}

TEST_F(PcInterruptTest, PicRegistersReadBack) {
    pc_outb(0x21, 0xB8);
    EXPECT_EQ(pc_inb(0x21), 0xB8);
    EXPECT_EQ(pc_pic_mask(), 0xB8);
    dpmi_disable_interrupts();
    pc_irq_raise(0);
    EXPECT_EQ(pc_inb(0x20) & 1, 1);   // IRR by default
    pc_outb(0x20, 0x0B);              // OCW3: read the ISR
    EXPECT_EQ(pc_inb(0x20), 0);
}

TEST_F(PcInterruptTest, StaleVectorOnlyEndsTheInterrupt) {
    dpmi_set_real_vector(8 + 5, RealAddress{0x1234, 0x5000});
    pc_irq_raise(5);
    pc_irq_raise(6);
    pc_inb(0x64);
    EXPECT_EQ(pc_pic_in_service(), 0);
    EXPECT_EQ(pc_pic_request(), 0);
}

}  // namespace
