// Display services shared by both back ends, and the back-end operations of the build.
#pragma once
#include <cstdint>

extern int scr_last_overscan;       // $D020 last given to the overscan register; -1 forces an update

// Back-end operations.
void scr_enter_graphics(int argc, char** argv, const char* geometry);
void scr_reenter_graphics();
void scr_text_mode();
void scr_set_overscan(uint8_t colour);
void scr_draw_text(int row, int column, const char* text);

// Shared services.
void scr_show_status(const char* text, int frames);
void scr_led_off();
void scr_led_blink();
void scr_draw_status();             // frame-end status-line step
void scr_draw_led();                // frame-end drive-LED step
