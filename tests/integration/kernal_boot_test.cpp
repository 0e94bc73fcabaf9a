// Commodore's KERNAL starting on the emulated machine.
#include <gtest/gtest.h>

#include "core/mem.h"
#include "machine_runner.h"

namespace {

TEST(KernalBoot, ResetRunsTheRamTestAndSetsTheMemoryBounds) {
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    machine_run_frames(150);
    // RAMTAS leaves the bottom of BASIC memory at $0800 and its top at $A000.
    EXPECT_EQ(mem_ram[0x0281] | mem_ram[0x0282] << 8, 0x0800);
    EXPECT_EQ(mem_ram[0x0283] | mem_ram[0x0284] << 8, 0xA000);
    // The screen editor's start: the screen at $0400 and the cursor colour light blue.
    EXPECT_EQ(mem_ram[0x0288], 0x04);
    EXPECT_EQ(mem_ram[0x0286], 14);
}

}  // namespace
