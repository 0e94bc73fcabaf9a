// This display back end is not built yet.
#include "display/scr.h"
const ScrLayout scr_layout = {320, 0, 312, 192, 192 * 320 + 312};
void scr_set_mode() {}
void scr_put_run(uint32_t, const uint8_t*, uint32_t) {}
uint32_t scr_line_pos;
void scr_frame_start() { scr_line_pos = 0; }
void scr_put_border_line(uint32_t) {}
void scr_put_picture_line(const uint8_t*, uint32_t) {}
