// This display back end is not built yet.
#include "display/scr.h"
void scr_enter_graphics(int, char**, const char*) {}
void scr_reenter_graphics() {}
void scr_text_mode() {}
void scr_set_overscan(uint8_t) {}
void scr_draw_text(int, int, const char*) {}
