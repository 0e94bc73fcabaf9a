// Placeholder until the VIC-II lands: a line event every 63 cycles and a frame end every 312 lines.
#include "vic/vic.h"
#include "pc/pc.h"
uint32_t VicAction;
uint32_t IrqAction = EVENT_OFF;
int VicFetch = 13, VicFetchAdd = 2, Updates = 1, Refreshes = 1, SyncSpeed = 0;
static int placeholder_line;
// VicAction moves on from its own old value and not from the current cycle, so an event served
// late does not shift the lines after it. At a frame end the rebase comes first and the 63 is
// added to whatever value it leaves.
static void placeholder_line_event() {
    if (++placeholder_line == 312) {
        placeholder_line = 0;
        sched_rebase();
        pc_frame_end();
    }
    VicAction += 63;
    sched_next_event();
}
EventHandler vic_line_handler = placeholder_line_event;
void vic_frame_hook_none() {}
void (*vic_frame_hook)() = vic_frame_hook_none;
void vic_raster_irq_event() { IrqAction = EVENT_OFF; sched_next_event(); }
void vic_init() {}
// The line event is due at cycle 0 again, and the first frame end comes with the 312th event after
// this.
void vic_reset() { VicAction = 0; IrqAction = EVENT_OFF; placeholder_line = 0; vic_line_handler = placeholder_line_event; }
void vic_set_pointers() {}
static uint8_t placeholder_read(uint32_t) { return 0; }
static void placeholder_write(uint32_t, uint8_t) {}
#define R4 placeholder_read, placeholder_read, placeholder_read, placeholder_read
#define W4 placeholder_write, placeholder_write, placeholder_write, placeholder_write
// Eleven groups of four and three single entries make 47, one for each register from $D000 to
// $D02E.
const ReadHandler vic_read_handlers[VIC_REGISTER_COUNT] = {R4, R4, R4, R4, R4, R4, R4, R4, R4, R4, R4, placeholder_read, placeholder_read, placeholder_read};
const WriteHandler vic_write_handlers[VIC_REGISTER_COUNT] = {W4, W4, W4, W4, W4, W4, W4, W4, W4, W4, W4, placeholder_write, placeholder_write, placeholder_write};
