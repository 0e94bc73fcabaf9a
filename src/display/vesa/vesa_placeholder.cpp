// This display back end is not built yet.
#include "display/scr.h"
void scr_enter_graphics(int, char**, const char*) {}
void scr_reenter_graphics() {}
void scr_text_mode() {}
void scr_set_overscan(uint8_t) {}
void scr_draw_text(int, int, const char*) {}
uint32_t scr_line_pos;
void scr_frame_start() { scr_line_pos = 0; }
void scr_put_border_line(uint32_t) {}
void scr_put_picture_line(const uint8_t*, uint32_t) {}
