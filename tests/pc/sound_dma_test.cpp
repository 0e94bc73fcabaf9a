/*
 * Programs the virtual DMA controller through its ports as a sound driver would, then pulls bytes
 * with dma_read in the sound card's place. The tests check the programmed state, the stop at
 * terminal count, masking, wrapping within a 64 KB page and reading the current registers back.
 */
#include "pc_fixture.h"

namespace {

using SoundDmaTest = PcTest;

// What the SoundBlaster driver writes to set channel ch up for a block.
void program_channel(int ch, uint32_t address, uint16_t length) {
    static const uint8_t PAGE_PORTS[4] = {0x87, 0x83, 0x81, 0x82};
    // Adding 4 masks the channel while its registers are half written; the last write, without the
    // 4, releases it.
    pc_outb(0x0A, uint8_t(4 + ch));
    // Resets the flip-flop shared by the address and count ports, so that the next byte is taken
    // as a low half.
    pc_outb(0x0C, 0);
    pc_outb(0x0B, uint8_t(0x48 + ch));
    pc_outb(PAGE_PORTS[ch], uint8_t(address >> 16));
    pc_outb(uint16_t(2 * ch), uint8_t(address));
    pc_outb(uint16_t(2 * ch), uint8_t(address >> 8));
    // The controller counts one less than the length: 0x0300 bytes are programmed as 0x02FF.
    pc_outb(uint16_t(2 * ch + 1), uint8_t(length - 1));
    pc_outb(uint16_t(2 * ch + 1), uint8_t((length - 1) >> 8));
    pc_outb(0x0A, uint8_t(ch));
}

TEST_F(SoundDmaTest, ProgrammingSetsPageAddressCountAndMode) {
    for (int ch = 0; ch < 4; ch++) {
        program_channel(ch, 0x21234 + ch, 0x0300);
        PcDmaChannel state = pc_dma_channel(ch);
        EXPECT_EQ(state.base_address, 0x21234u + ch) << ch;
        EXPECT_EQ(state.base_count, 0x02FF) << ch;
        EXPECT_EQ(state.mode, 0x48 + ch) << ch;
        EXPECT_FALSE(state.masked) << ch;
    }
}

TEST_F(SoundDmaTest, TransferReadsMemoryAndEndsAtTerminalCount) {
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    pc_mem_put(0x30000, data, sizeof data);
    program_channel(1, 0x30000, 5);
    uint8_t got[8] = {};
    EXPECT_EQ(dma_read(1, got, 3), 3u);
    // Of the five bytes programmed three are gone, so a request for eight gets two.
    EXPECT_EQ(dma_read(1, got + 3, 8), 2u);   // masked at terminal count
    EXPECT_EQ(memcmp(got, data, 5), 0);
    PcDmaChannel state = pc_dma_channel(1);
    EXPECT_TRUE(state.masked);
    // The count runs from 4 through 0 and ends one step below it.
    EXPECT_EQ(state.count, 0xFFFF);
    EXPECT_EQ(state.address, 0x30005u);
    EXPECT_EQ(pc_inb(0x08) & 0x02, 0x02);   // terminal count of channel 1, cleared by the read
    EXPECT_EQ(pc_inb(0x08), 0);
}

TEST_F(SoundDmaTest, MaskedChannelGivesNothingAndTheAddressWrapsInsideItsPage) {
    program_channel(2, 0x4FFFE, 4);
    pc_outb(0x0A, 4 + 2);
    uint8_t got[4];
    EXPECT_EQ(dma_read(2, got, 4), 0u);
    pc_pokeb(0x4FFFF, 0x11);
    pc_pokeb(0x40000, 0x22);
    pc_outb(0x0A, 2);
    // The bytes come from 0x4FFFE, 0x4FFFF, 0x40000 and 0x40001.
    EXPECT_EQ(dma_read(2, got, 4), 4u);
    EXPECT_EQ(got[1], 0x11);
    EXPECT_EQ(got[2], 0x22);   // the 8237 does not carry into the page register
}

TEST_F(SoundDmaTest, CurrentAddressReadsBackThroughTheFlipFlop) {
    program_channel(3, 0x12345, 16);
    uint8_t got[4];
    dma_read(3, got, 4);
    pc_outb(0x0C, 0);
    uint16_t address = pc_inb(0x06);
    address |= uint16_t(pc_inb(0x06) << 8);
    // Four bytes on from 0x2345; the count has dropped from 15 to 11.
    EXPECT_EQ(address, 0x2349);
    uint16_t count = pc_inb(0x07);
    count |= uint16_t(pc_inb(0x07) << 8);
    EXPECT_EQ(count, 11);
}

}  // namespace
