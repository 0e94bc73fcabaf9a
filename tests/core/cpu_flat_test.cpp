// The interpreter on the flat-RAM bench bus: the 6502 test images, run whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cpu_flat.h"
#include "program_runner.h"

namespace {

// Loads a test image at $0000 and runs it from start until PC reaches stop (or a step limit).
bool cpu_flat_run_image(const char* name, uint16_t start, uint16_t stop) {
    std::string path = testdata_path(name);
    if (path.empty()) return false;
    std::string image = read_file(path);
    memset(cpu_flat_ram, 0, sizeof cpu_flat_ram);
    memcpy(cpu_flat_ram, image.data(), std::min(image.size(), sizeof cpu_flat_ram));
    cpu_flat_regs = CpuRegisters{};
    cpu_flat_regs.s = 0xFF;
    cpu_flat_regs.p = CPU_FLAG_I;
    cpu_flat_regs.pc = start;
    cpu_flat_cycles = 0;
    cpu_flat_stop_pc = stop;
    cpu_flat_cycle_limit = 400000000;   // far more than either test needs
    cpu_flat_run();
    return true;
}

TEST(CpuFlatBus, FunctionalTestReachesItsSuccessLoop) {
    if (!cpu_flat_run_image("6502/6502_functional_test.bin", 0x0400, 0x3469))
        GTEST_SKIP() << "6502 test images not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    EXPECT_EQ(cpu_flat_regs.pc, 0x3469) << "the test failed at the loop at this address";
}

TEST(CpuFlatBus, DecimalTestOfAccumulatorAndCarryPasses) {
    if (!cpu_flat_run_image("6502/6502_decimal_test_ac.bin", 0x0200, 0x025B))
        GTEST_SKIP() << "6502 test images not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    ASSERT_EQ(cpu_flat_regs.pc, 0x025B);
    EXPECT_EQ(cpu_flat_ram[0x1B], 0) << "decimal result wrong";
}

}  // namespace
