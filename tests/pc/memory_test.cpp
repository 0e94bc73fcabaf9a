/*
 * Checks the virtual PC's memory through its peek, poke and block copy calls: byte order, clipping
 * at the end, the tables set up at power-on, and the 64 KB video window at 0xA0000. Accesses
 * inside the window go to a separate frame buffer, at the bank selected through interrupt 0x10.
 * The window tests therefore set a mode first, and compare what they write through the window with
 * pc_video_memory().
 */
#include <cstring>
#include <vector>

#include "pc_fixture.h"

namespace {

using PcMemoryTest = PcTest;

TEST_F(PcMemoryTest, CopiesAndWordAccessAreLittleEndianLinear) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    pc_mem_put(0x12340, bytes, sizeof bytes);
    EXPECT_EQ(pc_peekb(0x12344), 5);
    EXPECT_EQ(pc_peekw(0x12340), 0x0201);
    EXPECT_EQ(pc_peekl(0x12341), 0x05040302u);
    pc_pokel(0x500, 0xA1B2C3D4);
    uint8_t back[4];
    pc_mem_get(0x500, back, 4);
    EXPECT_EQ(back[0], 0xD4);
    EXPECT_EQ(back[3], 0xA1);
}

TEST_F(PcMemoryTest, AccessesBeyondTheEndAreClippedAndReadAsFF) {
    pc_pokel(PC_MEMORY_SIZE - 2, 0x11223344);   // only the low half fits
    EXPECT_EQ(pc_peekw(PC_MEMORY_SIZE - 2), 0x3344);
    // Each byte past the end reads as 0xFF on its own, so the two that fit still show 0x3344.
    EXPECT_EQ(pc_peekl(PC_MEMORY_SIZE - 2), 0xFFFF3344u);
    EXPECT_EQ(pc_peekb(0xFFFFFFFF), 0xFF);
    pc_pokeb(0xFFFFFFFF, 1);
    uint8_t buffer[8];
    // Eight bytes from here pass 2^32; a wrapped 32-bit sum would read the last four from address
    // 0.
    pc_mem_get(0xFFFFFFFC, buffer, sizeof buffer);   // wraps no address
    for (uint8_t b : buffer) EXPECT_EQ(b, 0xFF);
    pc_mem_put(0, nullptr, 10);
}

TEST_F(PcMemoryTest, PowerOnVectorTableAndBiosDataArea) {
    RealAddress timer, keyboard;
    dpmi_get_real_vector(8, &timer);
    dpmi_get_real_vector(9, &keyboard);
    // A vector takes four bytes at four times its number, offset first: 8 * 4 = 0x20 and 9 * 4 =
    // 0x24.
    EXPECT_EQ(pc_peekw(0x20), timer.offset);
    EXPECT_EQ(pc_peekw(0x22), timer.segment);
    EXPECT_EQ(pc_peekw(0x24), keyboard.offset);
    EXPECT_EQ(pc_peekw(0x26), keyboard.segment);
    uint32_t entry = keyboard.segment * 16u + keyboard.offset;
    EXPECT_LT(entry, 0xA0000u);                      // the extender's handler is in low memory
    uint32_t record = pc_chain_record();
    EXPECT_LT(record, 0xA0000u);
    // This word is the switch that pc_chain_keyboard_to sets to 1.
    EXPECT_EQ(pc_peekw(record + 4), 0);              // chain switched off at power-on
    EXPECT_EQ(pc_peekl(BIOS_TICK_COUNT), 0u);
    EXPECT_EQ(pc_peekb(BIOS_KEYBOARD_FLAGS), 0);
    RealAddress moved{0x1234, 0x5678};
    dpmi_set_real_vector(0x0F, moved);
    EXPECT_EQ(pc_peekl(0x3C), 0x56781234u);
}

TEST_F(PcMemoryTest, WindowWritesLandInTheSelectedVesaBank) {
    pc_call(0x10, 0x4F02, 0x0101);
    pc_call(0x10, 0x4F05, 0, 0, 3);
    std::vector<uint8_t> line(336, 0x0E);
    pc_mem_put(PC_VIDEO_WINDOW + 0x1000, line.data(), line.size());
    const uint8_t* fb = pc_video_memory();
    EXPECT_EQ(fb[3 * 0x10000 + 0x1000], 0x0E);
    EXPECT_EQ(fb[3 * 0x10000 + 0x1000 + 335], 0x0E);
    EXPECT_EQ(fb[3 * 0x10000 + 0x1000 + 336], 0);
    EXPECT_EQ(fb[0x1000], 0);
    EXPECT_EQ(pc_peekb(PC_VIDEO_WINDOW + 0x1000), 0x0E);
    // Nothing was written to bank 4, so the same address now reads 0: reads follow the bank as
    // writes do.
    pc_call(0x10, 0x4F05, 0, 0, 4);
    EXPECT_EQ(pc_peekb(PC_VIDEO_WINDOW + 0x1000), 0);
}

TEST_F(PcMemoryTest, PutAcrossTheWindowEndStopsAtTheBankAndGoesOnInMemory) {
    pc_call(0x10, 0x4F02, 0x0101);
    pc_call(0x10, 0x4F05, 0, 0, 7);
    std::vector<uint8_t> bytes(32, 0x55);
    // Sixteen bytes fill the end of bank 7, and the other sixteen go to 0xB0000 to 0xB000F.
    pc_mem_put(0xAFFF0, bytes.data(), bytes.size());
    const uint8_t* fb = pc_video_memory();
    EXPECT_EQ(fb[pc_video_memory_size() - 1], 0x55);   // last byte of bank 7
    // The last byte of bank 6 stays 0, so the write did not land one bank too low.
    EXPECT_EQ(fb[7 * 0x10000 - 1], 0);
    EXPECT_EQ(pc_peekb(0xB000F), 0x55);               // the rest is ordinary memory
    EXPECT_EQ(pc_peekb(0xB0010), 0);
    pc_mem_put(0x9FFF0, bytes.data(), bytes.size());   // and across the window's start
    EXPECT_EQ(pc_peekb(0x9FFFF), 0x55);
    EXPECT_EQ(fb[7 * 0x10000 + 15], 0x55);
    EXPECT_EQ(fb[7 * 0x10000 + 16], 0);
}

TEST_F(PcMemoryTest, Mode13WindowIsLinear) {
    pc_call(0x10, 0x0013);
    // 320 * 199 + 319 = 63999, the last pixel of the 320 by 200 screen.
    pc_pokeb(PC_VIDEO_WINDOW + 320 * 199 + 319, 9);
    EXPECT_EQ(pc_video_memory()[63999], 9);
}

}  // namespace
