/*
 * Checks the memory map and its read and write handlers through mem_read and mem_write, and by
 * looking up the access type of single addresses in mem_current_map. Writes to addresses 0 and 1
 * select one of eight configurations, and the tests compare the resulting map, the value read back
 * and the RAM beneath. The fixture clears the mirror flag before it builds the maps, because the
 * flag shapes them, and then resets the machine.
 */
#include <gtest/gtest.h>

#include "board/board.h"
#include "core/mem.h"

namespace {

struct MemTest : ::testing::Test {
    void SetUp() override {
        mem_io_mirrors = 0;
        mem_build_maps();
        mach_reset();
    }
};

TEST_F(MemTest, KernalPortWritesSelectConfigurationSeven) {
    mem_write(0x0000, 0x2F);
    mem_write(0x0001, 0x37);
    EXPECT_EQ(mem_config(), 7);
    EXPECT_EQ(mem_current_map, mem_maps[6]);
    EXPECT_EQ(mem_read(0x0001), 0x37);
}

TEST_F(MemTest, PortBitFourIsForcedAndDdrZeroGivesConfigurationSeven) {
    mem_write(0x0000, 0x2F);
    mem_write(0x0001, 0x07);
    // The DDR value 0x2F leaves bit 4 as an input, which reads as 1: 0x07 | 0x10 = 0x17.
    EXPECT_EQ(mem_read(0x0001), 0x17);
    mem_write(0x0001, 0x00);
    mem_write(0x0000, 0x00);
    EXPECT_EQ(mem_config(), 7);
}

TEST_F(MemTest, ConfigurationFourMapsAllRamLikeZero) {
    mem_write(0x0000, 0x07);
    mem_write(0x0001, 0x04);
    // Configurations 0 and 4 share one map, which is why configuration 7 sits at index 6 above.
    EXPECT_EQ(mem_current_map, mem_maps[0]);
    mem_write(0x0001, 0x01);
    EXPECT_EQ(mem_current_map[0xD000], ACCESS_CHARGEN);
    EXPECT_EQ(mem_current_map[0xA000], ACCESS_RAM);
    EXPECT_EQ(mem_current_map[0xE000], ACCESS_RAM);
}

TEST_F(MemTest, WriteUnderBasicReachesRam) {
    mem_basic_rom[0] = 0x94;
    mem_write(0xA000, 0x55);
    EXPECT_EQ(mem_read(0xA000), 0x94);
    mem_write(0x0000, 0x07);
    mem_write(0x0001, 0x00);
    EXPECT_EQ(mem_read(0xA000), 0x55);
}

TEST_F(MemTest, ColourRamKeepsTheLowNibbleInTheHighNibble) {
    mem_write(0xD800, 0xF7);
    EXPECT_EQ(mem_read(0xD800), 0xF7);
    mem_write(0xD800, 0x07);
    // Only the low nibble is stored, shifted up (0x07 becomes 0x70), and the high nibble reads as
    // F.
    EXPECT_EQ(mem_read(0xD800), 0xF7);
    EXPECT_EQ(mem_colour_ram[0], 0x70);
}

TEST_F(MemTest, UnconnectedAreasReadFF) {
    for (uint32_t a : {0xD02Fu, 0xD03Fu, 0xD41Du, 0xD41Fu, 0xDE00u, 0xDFFFu}) {
        mem_write(a, 0x12);
        EXPECT_EQ(mem_read(a), 0xFF) << std::hex << a;
    }
}

TEST_F(MemTest, StoresBehindD200AndD600UnlessMirrored) {
    EXPECT_EQ(mem_current_map[0xD240], ACCESS_D200);
    EXPECT_EQ(mem_current_map[0xD620], ACCESS_D600);
    mem_write(0xD240, 0x42);
    EXPECT_EQ(mem_read(0xD240), 0x42);
    mem_io_mirrors = 1;
    // The flag takes effect only when the maps are rebuilt.
    mem_build_maps();
    EXPECT_EQ(mem_current_map[0xD240], ACCESS_VIC + 0);
    EXPECT_EQ(mem_current_map[0xD620], ACCESS_SID + 0);
}

TEST_F(MemTest, TailWrapsIndexedAddressesIntoLowRam) {
    mem_ram[0x10] = 0x99;
    for (int config = 0; config < 8; config++) {
        const AccessType* map = mem_map_by_config[config];
        EXPECT_EQ(map[0xFFFF + 1], ACCESS_DDR);
        EXPECT_EQ(map[0xFFFF + 2], ACCESS_PORT);
        EXPECT_EQ(map[0xFFFF + 0x11], ACCESS_WRAP);
    }
    // 0xFFFF + 0x11 is 0x10010, which wraps to address 0x10.
    EXPECT_EQ(mem_read(0xFFFF + 0x11), 0x99);
    mem_write(0x0000, 0x2F);
    mem_write(0xFFFF + 2, 0x30);
    EXPECT_EQ(mem_ram[1], 0x30);
    EXPECT_EQ(mem_config(), 0);
}

TEST_F(MemTest, CiaRegistersRepeatEverySixteenBytes) {
    EXPECT_EQ(mem_current_map[0xDC10], ACCESS_CIA1 + 0);
    EXPECT_EQ(mem_current_map[0xDD3F], ACCESS_CIA2 + 0xF);
}

TEST(MachTest, FillRamPatternAndFirstReset) {
    mem_build_maps();
    mach_fill_ram();
    const uint8_t even[4] = {0xFF, 0xFF, 0, 0}, odd[4] = {0, 0, 0xFF, 0xFF};
    EXPECT_EQ(0, memcmp(mem_ram, even, 4));
    EXPECT_EQ(0, memcmp(mem_ram + 0x100, odd, 4));
    // The pattern flips from page to page, and 0xFFFC lies in odd page 0xFF.
    EXPECT_EQ(0, memcmp(mem_ram + 0xFFFC, odd, 4));
    mach_reset();
    EXPECT_EQ(mem_read(0), 0);
    EXPECT_EQ(mem_read(1), 0x10);
    EXPECT_EQ(mem_config(), 7);
}

}  // namespace
