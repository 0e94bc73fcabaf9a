// Placeholder until the display services land.
#include "display/scr.h"
int scr_last_overscan;
void scr_show_status(const char*, int) {}
void scr_led_off() {}
void scr_led_blink() {}
void scr_draw_status() {}
void scr_draw_led() {}
void scr_update_overscan(uint8_t) {}
