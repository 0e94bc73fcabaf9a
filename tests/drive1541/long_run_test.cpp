// The true 1541 in the machine, in this process, with Commodore's KERNAL and DOS: a file written
// and read back again and again while the C64's clock is rebased under it.
#include "drive/drive_fixture.h"

#include "core/cpu.h"
#include "core/mem.h"
#include "core/sched.h"
#include "drive/1541/d1541.h"
#include "drive/serial/iec.h"
#include "machine_runner.h"
#include "program_runner.h"
#include "sid/sid.h"
#include "vic/vic.h"

namespace {

constexpr uint16_t ROUTINE = 0xC000;
constexpr uint16_t PASSES = 0xC1F0;
constexpr uint16_t ERRORS = 0xC1F2;
constexpr int BOOT_FRAMES = 150;
constexpr uint16_t KEY_WAIT_FIRST = 0xE5CD;   // the screen editor waiting for a key
constexpr uint16_t KEY_WAIT_LAST = 0xE5D4;

uint16_t word_at(uint16_t address) { return uint16_t(mem_ram[address] | mem_ram[address + 1] << 8); }

class TrueDriveLongRun : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        std::string rom = testdata_path("roms/1541roms.c64");
        if (rom.empty() || testdata_path("roms/romimage.c64").empty())
            GTEST_SKIP() << "Commodore's ROMs not found in the test data folder";
        std::string bytes = ::read_file(rom);
        ASSERT_GE(bytes.size(), sizeof d1541_rom);
        memcpy(d1541_rom, bytes.data(), sizeof d1541_rom);
        TestImage image = format_image();
        write_file("disk.d64", image.bytes);
        free(d64_image_path);
        d64_image_path = strdup("disk.d64");
        d1541_slow_mode = 1;
        d1541_active = 1;
        ASSERT_TRUE(machine_boot_with_roms());   // its reset mounts the image and starts the drive
    }
    void TearDown() override {
        d1541_active = 0;
        d1541_slow_mode = 0;
        DriveTest::TearDown();
    }
    // Every time stamp of the C64 moved to `cycle`, right after the machine reset.
    static void start_clock_at(uint32_t cycle) {
        Cycle = VicAction = Action = sid_sample_cycle = cycle;
        for (SidGateShadow& gate : sid_gate) gate.gate_cycle = cycle;
    }
};

TEST_F(TrueDriveLongRun, AFileReadBackAcrossThreeRebasesIsExact) {
    // The first rebase comes about a second after the routine starts.
    start_clock_at(CYCLE_REBASE_LIMIT - (BOOT_FRAMES + 50) * CYCLES_PER_FRAME);
    machine_run_frames(BOOT_FRAMES);
    for (int i = 0; i < 100 && !(cpu_pc >= KEY_WAIT_FIRST && cpu_pc <= KEY_WAIT_LAST); i++) machine_run_cycles(100);
    std::string routine = ::read_file(std::string(PALOMIR_FIXTURE_DIR) + "/seq_loop.bin");
    ASSERT_GT(routine.size(), 2u);
    memcpy(mem_ram + ROUTINE, routine.data() + 2, routine.size() - 2);
    memset(mem_ram + PASSES, 0, 4);
    cpu_pc = ROUTINE;
    // On to the end of the pass after the third rebase.
    int rebases = 0;
    uint16_t passes_then = 0;
    for (int frame = 0; frame < 50 * 60; frame++) {
        uint32_t before = Cycle;
        machine_run_frames(1);
        if (Cycle < before && ++rebases == 3) passes_then = word_at(PASSES);
        if (rebases >= 3 && word_at(PASSES) > passes_then) break;
    }
    ASSERT_EQ(rebases, 3);
    EXPECT_GT(word_at(PASSES), passes_then);
    EXPECT_GE(word_at(PASSES), 2);
    EXPECT_EQ(word_at(ERRORS), 0) << word_at(PASSES) << " passes";
}

}  // namespace
