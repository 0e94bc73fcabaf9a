// A loader's own two-bit protocol, timed by the clock alone: the C64 and the drive run their
// halves of two_bit.s in this process, from every start phase of the drive against the C64.
#include "d1541_fixture.h"

#include "core/cpu.h"
#include "core/mem.h"
#include "machine_runner.h"
#include "program_runner.h"

namespace d1541_test {
namespace {

constexpr uint16_t C64_ROUTINE = 0xC000;
constexpr size_t DRIVE_ROUTINE_OFFSET = 0x100;   // in the file, past the C64 routine
constexpr uint16_t DRIVE_ROUTINE = 0x0500;
constexpr uint16_t DRIVE_DATA = 0x0600;
constexpr uint16_t RECEIVED = 0xC200;
constexpr uint16_t DONE = 0xC1FF;
constexpr uint8_t LINES_RELEASED = 0x38;         // C64IecOutputs with ATN, CLK and DATA released
constexpr uint8_t INPUTS_RELEASED = 0x85;
constexpr int PHASES = 70;                       // more than 64 consecutive drive cycles

struct TwoBitTransfer : D1541Test {
    std::string fixture;
    void SetUp() override {
        D1541Test::SetUp();
        fixture = ::read_file(std::string(PALOMIR_FIXTURE_DIR) + "/two_bit.bin");
        ASSERT_GT(fixture.size(), 2 + DRIVE_ROUTINE_OFFSET);
    }
    // The C64 waiting in its KERNAL, the drive at its routine `phase` cycles behind the C64's
    // start; returns the number of bytes that arrived wrong (256 when the transfer never ended).
    int transfer(uint32_t phase) {
        d1541_active = 0;   // the boot's reset leaves the drive alone
        machine_boot(kernal_running({0x4C, TEST_KERNAL_CODE & 0xFF, TEST_KERNAL_CODE >> 8}));
        d1541_active = 1;
        memcpy(mem_ram + C64_ROUTINE, fixture.data() + 2, DRIVE_ROUTINE_OFFSET);
        memcpy(d1541_ram + DRIVE_ROUTINE, fixture.data() + 2 + DRIVE_ROUTINE_OFFSET,
               fixture.size() - 2 - DRIVE_ROUTINE_OFFSET);
        for (int i = 0; i < 256; i++) d1541_ram[DRIVE_DATA + i] = uint8_t(i * 73 + 5);
        memset(mem_ram + RECEIVED, 0, 256);
        mem_ram[DONE] = 0;
        d1541_inputs = INPUTS_RELEASED;
        d1541_last_lines = LINES_RELEASED;
        d1541_cpu.pc = DRIVE_ROUTINE;
        d1541_cycles = phase;
        cpu_pc = C64_ROUTINE;
        for (int i = 0; i < 100 && mem_ram[DONE] != 0xAA; i++) machine_run_cycles(1000);
        if (mem_ram[DONE] != 0xAA) return 256;
        int wrong = 0;
        for (int i = 0; i < 256; i++) wrong += mem_ram[RECEIVED + i] != uint8_t(i * 73 + 5);
        return wrong;
    }
};

TEST_F(TwoBitTransfer, EveryByteArrivesAtEveryStartPhase) {
    for (uint32_t phase = 0; phase < PHASES; phase++) EXPECT_EQ(transfer(phase), 0) << "phase " << phase;
}

}  // namespace
}  // namespace d1541_test
