// Reset and RESTORE keys on a running machine with a small KERNAL of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/sched.h"
#include "input/kbd.h"
#include "machine_runner.h"
#include "monitor/mon.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "vic/vic.h"

namespace {

constexpr uint16_t RESET_CODE = 0xE000;
constexpr uint16_t NMI_CODE = 0xE010;
constexpr uint16_t RESET_COUNT = 0xC000;
constexpr uint16_t NMI_COUNT = 0xC001;

// Reset: INC $C000, and from the second reset on the trap that ends cpu_run (a machine reset
// switches off the slot the runner stops with); then a loop. NMI: INC $C001, then a loop.
std::string loop_kernal() {
    std::string rom(20480, '\0');
    auto kernal = [&](uint16_t address, std::initializer_list<uint8_t> bytes) {
        size_t at = 0x2000 + (address - 0xE000);
        for (uint8_t b : bytes) rom[at++] = char(b);
    };
    kernal(RESET_CODE, {0xEE, 0x00, 0xC0,     // inc $c000
                        0xAD, 0x00, 0xC0,     // lda $c000
                        0xC9, 0x02,           // cmp #2
                        0x90, 0x02,           // bcc loop
                        0x02, 0x00,           // trap 0: cpu_run returns
                        0x4C, 0x0C, 0xE0});   // loop: jmp loop
    kernal(NMI_CODE, {0xEE, 0x01, 0xC0, 0x4C, 0x13, 0xE0});
    kernal(0xFFFA, {NMI_CODE & 0xFF, NMI_CODE >> 8, RESET_CODE & 0xFF, RESET_CODE >> 8});
    return rom;
}

class HotKeysMachine : public ::testing::Test {
protected:
    void SetUp() override {
        pc_set_host_hooks(nullptr);
        machine_boot(loop_kernal());
        mem_ram[RESET_COUNT] = 0;
        mem_ram[NMI_COUNT] = 0;
        kbd_install();
        machine_run_frames(2);
    }
    void TearDown() override { kbd_remove(); }
    // Bytes from the keyboard, delivered on IRQ1 at once; the frame end's poll takes them.
    static void keyboard(std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) pc_kbc_receive(byte);
        pc_inb(0x64);
    }
};

TEST_F(HotKeysMachine, BreakResetsTheMachineOnItsRelease) {
    ASSERT_EQ(mem_ram[RESET_COUNT], 1);
    keyboard({0xE0, 0x46});   // Break pressed
    machine_run_frames(2);
    EXPECT_EQ(mem_ram[RESET_COUNT], 1);
    keyboard({0xE0, 0xC6});   // released: the reset at the next frame end
    mon_slot_time = Cycle + 2 * CYCLES_PER_FRAME;   // a bound, should the reset not come
    mon_slot_handler = [] {
        mem_ram[RESET_COUNT] = 0x80;   // marks the bound's own reset
        cpu_reset();
    };
    sched_next_event();
    cpu_run();
    EXPECT_EQ(mem_ram[RESET_COUNT], 2);
    EXPECT_EQ(mem_ram[NMI_COUNT], 0);
    // The reset came inside the frame end of line 311, whose remaining steps still ran.
    EXPECT_EQ(Rasterline, 1);
    EXPECT_LT(Cycle, VIC_CYCLES_PER_LINE);
}

TEST_F(HotKeysMachine, EndIsRestoreAnNmiOnItsRelease) {
    keyboard({0xE0, 0x4F});   // End pressed
    machine_run_frames(2);
    EXPECT_EQ(mem_ram[NMI_COUNT], 0);
    keyboard({0xE0, 0xCF});   // released
    machine_run_frames(2);
    EXPECT_EQ(mem_ram[NMI_COUNT], 1);
    EXPECT_EQ(cpu_pc, NMI_CODE + 3);
    EXPECT_EQ(mem_ram[RESET_COUNT], 1);
}

}  // namespace
