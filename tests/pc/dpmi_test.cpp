/*
 * Exercises DOS memory blocks, real-mode callbacks and the interrupt flag of the DPMI layer.
 * Blocks are named by selector when freed and callbacks by their segment and offset, and both
 * become available again afterwards. The tests run each pool to its limit, because callers depend
 * on the failure results as well as on the successes.
 */
#include <set>

#include "pc_fixture.h"

namespace {

using PcDpmiTest = PcTest;

TEST_F(PcDpmiTest, DosBlocksFitFirstAndReuseFreedSpace) {
    DosMemoryBlock a, b, c;
    uint16_t largest = 0;
    ASSERT_EQ(dpmi_allocate_dos_memory(0x100, &a, &largest), 0);
    ASSERT_EQ(dpmi_allocate_dos_memory(8, &b, &largest), 0);
    // Sizes are in paragraphs of 16 bytes, the unit of segments, so the second block starts
    // exactly 0x100 segments after the first.
    EXPECT_EQ(b.segment, a.segment + 0x100);
    EXPECT_NE(a.selector, b.selector);
    EXPECT_EQ(dpmi_free_dos_memory(a.selector), 0);
    ASSERT_EQ(dpmi_allocate_dos_memory(0x80, &c, &largest), 0);
    EXPECT_EQ(c.segment, a.segment);                  // the hole a left
    EXPECT_LE(uint32_t(c.segment) + 0x80, b.segment);
    // Blocks must end below segment 0xA000, the 640 KB limit of conventional memory.
    EXPECT_LT(b.segment + 8u, 0xA000u);
}

TEST_F(PcDpmiTest, FailedAllocationReportsTheLargestFreeBlock) {
    DosMemoryBlock a, b, c;
    uint16_t largest = 0;
    ASSERT_EQ(dpmi_allocate_dos_memory(0x3000, &a, &largest), 0);
    ASSERT_EQ(dpmi_allocate_dos_memory(0x1000, &b, &largest), 0);
    ASSERT_EQ(dpmi_free_dos_memory(a.selector), 0);
    EXPECT_EQ(dpmi_allocate_dos_memory(0xFFFF, &c, &largest), -1);
    // Two free areas remain: the 0x3000 paragraphs that a left and the tail from the end of b up
    // to 0xA000. Which one is larger depends on where the first block starts.
    uint16_t tail = uint16_t(0xA000 - (b.segment + 0x1000));
    EXPECT_EQ(largest, tail > 0x3000 ? tail : 0x3000);
    ASSERT_EQ(dpmi_allocate_dos_memory(largest, &c, &largest), 0);   // exactly that fits
}

TEST_F(PcDpmiTest, FreeingAnUnknownSelectorFails) {
    DosMemoryBlock a;
    uint16_t largest;
    EXPECT_EQ(dpmi_free_dos_memory(0x1234), -1);
    ASSERT_EQ(dpmi_allocate_dos_memory(8, &a, &largest), 0);
    EXPECT_EQ(dpmi_free_dos_memory(a.selector), 0);
    // A selector is unknown again once freed, so a second free fails.
    EXPECT_EQ(dpmi_free_dos_memory(a.selector), -1);
}

int calls_a, calls_b;
RealRegisters seen;
// Copies the registers so that the test can inspect them after the call.
void callback_a(RealRegisters* regs) { calls_a++, seen = *regs; }
void callback_b(RealRegisters*) { calls_b++; }

TEST_F(PcDpmiTest, CallbacksHaveUniqueAddressesAndCallTheirFunction) {
    calls_a = calls_b = 0;
    RealRegisters record;
    RealAddress a, b;
    ASSERT_EQ(dpmi_allocate_callback(callback_a, &record, &a), 0);
    ASSERT_EQ(dpmi_allocate_callback(callback_b, nullptr, &b), 0);
    EXPECT_TRUE(a.segment != b.segment || a.offset != b.offset);
    EXPECT_TRUE(dpmi_call_callback(b));
    EXPECT_EQ(calls_b, 1);
    EXPECT_EQ(calls_a, 0);
    EXPECT_TRUE(dpmi_call_callback(a));
    // The callback finds its own address in CS:IP of the record.
    EXPECT_EQ(seen.cs, a.segment);
    EXPECT_EQ(seen.ip, a.offset);
    EXPECT_EQ(dpmi_free_callback(a), 0);
    EXPECT_NE(dpmi_free_callback(a), 0);
    EXPECT_FALSE(dpmi_call_callback(a));
}

TEST_F(PcDpmiTest, CallbacksRunOutWithAnErrorAndComeBackWhenFreed) {
    std::set<uint32_t> addresses;
    RealAddress address{}, first{};
    int count = 0;
    while (dpmi_allocate_callback(callback_b, nullptr, &address) == 0) {
        if (count++ == 0) first = address;
        // Segment and offset are packed into one key, so an address handed out twice would make
        // the set smaller than the count.
        addresses.insert(uint32_t(address.segment) << 16 | address.offset);
        // Ends the test if allocation never fails, which would otherwise loop forever.
        ASSERT_LT(count, 1000);
    }
    EXPECT_GE(count, 16);
    EXPECT_EQ(addresses.size(), size_t(count));
    // 0x8015 is the DPMI error for no callback being available. One free must be enough to make
    // the next allocation succeed.
    EXPECT_EQ(dpmi_allocate_callback(callback_b, nullptr, &address), 0x8015);
    EXPECT_EQ(dpmi_free_callback(first), 0);
    EXPECT_EQ(dpmi_allocate_callback(callback_b, nullptr, &address), 0);
}

TEST_F(PcDpmiTest, InterruptFlagIsAFlagNotACounter) {
    dpmi_disable_interrupts();
    dpmi_disable_interrupts();
    EXPECT_FALSE(dpmi_interrupts_enabled());
    // One enable undoes both disables.
    dpmi_enable_interrupts();
    EXPECT_TRUE(dpmi_interrupts_enabled());
}

}  // namespace
