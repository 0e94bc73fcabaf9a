/*
 * Drives the PC layer's clock, tick counter, disk query, host hooks and exit path, partly through
 * interrupt calls with register values and partly through direct functions. Delays and frame ends
 * move the clock, and the tick count is derived from it. Time differences are compared exactly,
 * except after switching to real time, where only a lower bound can hold.
 */
#include <sys/statvfs.h>

#include <vector>

#include "pc_fixture.h"

namespace {

using PcBiosTest = PcTest;

TEST_F(PcBiosTest, DelayWaitsCxDxMicrosecondsOnTheClock) {
    uint64_t start = pc_clock_us();
    pc_call(0x15, 0x8600, 0, 0x0001, 0x86A0);   // 100000 us
    EXPECT_EQ(pc_clock_us() - start, 100000u);
    pc_delay_ms(250);
    EXPECT_EQ(pc_clock_us() - start, 350000u);
    EXPECT_EQ(pc_bios_ticks(), 6u);            // 0.35 s at 18.2 Hz
    EXPECT_EQ(pc_time_us(), pc_clock_us());
}

TEST_F(PcBiosTest, FreeDiskSpaceOfTheWorkingDirectoryFitsSixteenBits) {
    struct statvfs fs;
    ASSERT_EQ(statvfs(".", &fs), 0);
    BiosRegisters r = pc_call(0x21, 0x3600, 0, 0, 0);
    uint32_t sectors = r.eax & 0xFFFF, free_clusters = r.ebx & 0xFFFF, bytes = r.ecx & 0xFFFF;
    ASSERT_NE(sectors, 0xFFFFu);
    EXPECT_EQ(bytes, 512u);
    EXPECT_GE(sectors, 1u);
    EXPECT_LE(sectors, 64u);
    EXPECT_LE(free_clusters, r.edx & 0xFFFF);
    uint64_t free_bytes = uint64_t(fs.f_bavail) * fs.f_frsize;
    uint64_t reported = uint64_t(sectors) * free_clusters * bytes;
    EXPECT_LE(reported, free_bytes);
    // Rounding down to whole clusters may lose less than one cluster. From 2 GiB on the 16-bit
    // counts cannot express the space, since 64 * 65535 * 512 is just below it, so only the upper
    // bound is checked.
    if (free_bytes < (2ull << 30)) {
        EXPECT_GT(reported + sectors * bytes, free_bytes);
    }
    EXPECT_EQ(pc_call(0x21, 0x3600, 0, 0, 9).eax & 0xFFFF, 0xFFFFu);   // no drive I:
}

std::vector<char> hook_order;
void on_present() { hook_order.push_back('p'); }
void on_poll() { hook_order.push_back('q'); }

TEST_F(PcBiosTest, FrameEndPresentsThenPolls) {
    hook_order.clear();
    PcHostHooks hooks{on_present, on_poll, nullptr};
    pc_set_host_hooks(&hooks);
    pc_frame_end();
    EXPECT_EQ(hook_order, (std::vector<char>{'p', 'q'}));
    hook_order.clear();
    // A yield polls the host without presenting a frame.
    dpmi_yield();
    EXPECT_EQ(hook_order, std::vector<char>{'q'});
}

TEST_F(PcBiosTest, RealTimeFollowsTheSteadyClock) {
    pc_init(PC_TIME_REAL);
    EXPECT_EQ(pc_time_mode(), PC_TIME_REAL);
    uint64_t start = pc_clock_us();
    pc_delay_ms(3);
    EXPECT_GE(pc_clock_us() - start, 3000u);
    pc_frame_end();
    EXPECT_EQ(pc_frame_count(), 1u);
}

TEST_F(PcBiosTest, TickCountThroughInt1A) {
    for (int i = 0; i < 100; i++) pc_frame_end();
    BiosRegisters r = pc_call(0x1A, 0x0000);
    // The count is split over two registers, the high word in CX and the low word in DX.
    EXPECT_EQ((r.ecx & 0xFFFF) << 16 | (r.edx & 0xFFFF), pc_bios_ticks());
    EXPECT_EQ(pc_bios_ticks(), 36u);
}

void exit_with_seven(int status) {
    // Exit code 7 appears only if the handler received the requested status.
    if (status == 3) _exit(7);
}

TEST(PcExitTest, RequestExitRunsTheProgramsExitPath) {
    // Each statement runs in a child process, so neither the exit nor the handler reaches the
    // other tests.
    EXPECT_EXIT((pc_set_exit_handler(exit_with_seven), pc_request_exit(3)), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT((pc_set_exit_handler(nullptr), pc_request_exit(4)), ::testing::ExitedWithCode(4), "");
}

}  // namespace
