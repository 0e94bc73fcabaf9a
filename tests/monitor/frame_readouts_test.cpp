// The frame read-outs' texts over virtual time, and the SID read-out command.
#include <cstring>

#include "monitor_fixture.h"
#include "pc/pc.h"

namespace monitor_test {
namespace {

using FrameReadouts = MonitorTest;

TEST_F(FrameReadouts, TimePerFrameNeedsAPreviousCall) {
    // A zero time marks that there was no earlier call, so the first call can only take the time
    // and must leave the text alone.
    mon_frame_prev_time = MonTime{0, 0};
    strcpy(mon_frame_time_text, "Please Wait");
    mon_show_time_per_frame();
    EXPECT_STREQ(mon_frame_time_text, "Please Wait");
    uint64_t before = pc_time_us();
    pc_frame_end();
    // One frame's microseconds divided by 10 equal the milliseconds of 100 such frames: 20000 us
    // would give 2000.
    long units = long((pc_time_us() - before) / 10);   // 10 us units: ms per 100 frames
    mon_show_time_per_frame();
    char expected[80];
    snprintf(expected, sizeof expected, "%4ldms/100 frames", units);
    EXPECT_STREQ(mon_frame_time_text, expected);
    // Guards against a clock that stands still, with which the text comparison would pass on zero.
    EXPECT_GT(units, 0);
}

TEST_F(FrameReadouts, TwentySecondsEvery1001Frames) {
    mon_20sec_prev_time = MonTime{0, 0};
    mon_20sec_countdown = 0;
    // The huge minimum is replaced by the first measurement, and the average of 0 gives way to it
    // as well.
    mon_20sec_min = 99999999;
    mon_20sec_avg = 0;
    strcpy(mon_20sec_text, "Please Wait");
    uint64_t start = pc_time_us();
    mon_show_time_per_20sec();   // the first call takes the time
    EXPECT_EQ(mon_20sec_countdown, MON_20SEC_RELOAD);
    EXPECT_STREQ(mon_20sec_text, "Please Wait");
    // These calls use up the countdown without changing the text; the measurement appears on the
    // call after them, so it spans MON_20SEC_RELOAD + 1 frames.
    for (int i = 0; i < MON_20SEC_RELOAD; i++) {
        pc_frame_end();
        mon_show_time_per_20sec();
    }
    EXPECT_STREQ(mon_20sec_text, "Please Wait");
    pc_frame_end();
    long ms = long((pc_time_us() - start) / 1000);
    mon_show_time_per_20sec();
    char expected[80];
    // After a single measurement all three numbers are the same.
    snprintf(expected, sizeof expected, "%5ld>%5ld~%5ld", ms, ms, ms);
    EXPECT_STREQ(mon_20sec_text, expected);
    EXPECT_EQ(mon_20sec_min, ms);
    EXPECT_EQ(mon_20sec_avg, ms);
}

TEST_F(FrameReadouts, FrameEndRunsTheChosenHook) {
    // % once: the frame end of the running program calls the time-per-frame read-out.
    mon_frame_prev_time = MonTime{0, 0};
    poke(0x1000, {0xEA, 0x02, 0x00});   // NOP, leave
    std::string out = run_monitor("%\nI\nC\n");
    EXPECT_NE(out.find(".Showing time per frame\n.Sid emulation with"), std::string::npos) << out;
    // The jump to itself keeps the CPU busy, so that frames pass without reaching a trap.
    poke(0x1000, {0x4C, 0x00, 0x10});   // JMP *
    cpu_pc = 0x1000;
    // The first frame end only takes the time, so at least two are needed before the text is
    // formatted.
    machine_run_frames(3);
    EXPECT_TRUE(mon_frame_prev_time.sec != 0 || mon_frame_prev_time.usec != 0);
    EXPECT_NE(strstr(mon_frame_time_text, "ms/100 frames"), nullptr) << mon_frame_time_text;
}

}  // namespace
}  // namespace monitor_test
