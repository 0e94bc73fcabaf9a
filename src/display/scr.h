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

// Raster-line output. scr_line_pos is the frame-buffer offset of the next output line;
// scr_frame_start (frame end, raster line 311) puts it back at the picture origin.
extern uint32_t scr_line_pos;
void scr_frame_start();
void scr_put_border_line(uint32_t border_word);
// shown: the 320 pixel bytes of the line as shown (LineBuffer's first display byte - xscroll).
void scr_put_picture_line(const uint8_t* shown, uint32_t border_word);
void scr_update_overscan(uint8_t d020);   // frame-end step: overscan from $D020 when it changed

// Shared services.
void scr_show_status(const char* text, int frames);
void scr_led_off();
void scr_led_blink();
void scr_draw_status();             // frame-end status-line step
void scr_draw_led();                // frame-end drive-LED step
