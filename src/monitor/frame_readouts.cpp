// The on-screen read-outs drawn at each frame end (vic_frame_hook), chosen in turn by %.
#include <cstdio>

#include "core/cpu.h"
#include "display/scr.h"
#include "monitor/mon.h"
#include "vic/vic.h"

// Measures emulation speed or shows the program counter, one read-out at a time. The function in
// vic_frame_hook is itself the record of the current mode, and mon_cycle_frame_hook moves it on.
// The texts persist between frames because they are redrawn even when no new measurement is due.
char mon_frame_time_text[40] = "Please Wait";
char mon_20sec_text[40] = "Please Wait";
MonTime mon_frame_prev_time, mon_20sec_prev_time;
int32_t mon_20sec_countdown, mon_20sec_min, mon_20sec_avg;

// Zero in both fields means no earlier reading, so there is no interval yet.
static bool time_taken(const MonTime& t) { return t.sec != 0 || t.usec != 0; }

// The frame's wall time in units of 10 us, which reads as milliseconds per 100 frames.
void mon_show_time_per_frame() {
    MonTime now = mon_time_of_day();
    if (time_taken(mon_frame_prev_time)) {
        // A 20 ms frame gives 2000. A negative microsecond difference is made up by the seconds.
        long units = (now.sec - mon_frame_prev_time.sec) * 100000 + (now.usec - mon_frame_prev_time.usec) / 10;
        snprintf(mon_frame_time_text, sizeof mon_frame_time_text, "%4ldms/100 frames", units);
    }
    scr_draw_text(MON_FRAME_HOOK_X, 0, mon_frame_time_text);
    mon_frame_prev_time = now;
}

void mon_show_program_counter() {
    char text[8];
    snprintf(text, sizeof text, "$%04X", cpu_pc);
    scr_draw_text(MON_PC_HOOK_X, 0, text);
}

// Every 1001 frames (about 20 seconds) the wall time they took, its minimum and a running average.
void mon_show_time_per_20sec() {
    // Starting from 0, the first call only takes the starting time.
    if (--mon_20sec_countdown < 0) {
        mon_20sec_countdown = MON_20SEC_RELOAD;
        MonTime now = mon_time_of_day();
        if (time_taken(mon_20sec_prev_time)) {
            long v = (now.sec - mon_20sec_prev_time.sec) * 1000 + (now.usec - mon_20sec_prev_time.usec) / 1000;
            if (v < mon_20sec_min) mon_20sec_min = int32_t(v);
            // The first value seeds the average, later ones weigh a third: 20000 then 20300 gives
            // 20100.
            mon_20sec_avg = mon_20sec_avg == 0 ? int32_t(v) : int32_t((v + 2 * long(mon_20sec_avg)) / 3);
            snprintf(mon_20sec_text, sizeof mon_20sec_text, "%5ld>%5ld~%5ld", v, long(mon_20sec_min),
                     long(mon_20sec_avg));
        }
        mon_20sec_prev_time = now;
    }
    scr_draw_text(MON_FRAME_HOOK_X, 0, mon_20sec_text);
}

void mon_cycle_frame_hook() {
    if (vic_frame_hook == mon_show_time_per_frame) {
        vic_frame_hook = mon_show_program_counter;
        printf("Showing program counter\n");
    } else if (vic_frame_hook == mon_show_program_counter) {
        vic_frame_hook = mon_show_time_per_20sec;
        // High enough for the first measurement to replace it.
        mon_20sec_min = 99999999;
        mon_20sec_avg = 0;
        printf("Showing time per 20Sec\n");
    } else if (vic_frame_hook == mon_show_time_per_20sec) {
        vic_frame_hook = vic_frame_hook_none;
        printf("Showing nothing\n");
    } else {
        // Any hook not named above also leads here.
        vic_frame_hook = mon_show_time_per_frame;
        printf("Showing time per frame\n");
    }
}
