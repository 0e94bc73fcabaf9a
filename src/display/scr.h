// Display services shared by both back ends, and the back-end operations of the build.
#pragma once
#include <cstdint>

#include "pc/pc.h"

// The display as at program start: text mode, no status text, the LED not drawn, and the back
// end's own state.
void scr_power_on();
void scr_led_power_on();

// ---- Mode entry and the VGA registers (shared; the back end supplies scr_set_mode) ----
extern int scr_graphics_on;         // 1 while the back end's graphics mode is set
extern int scr_last_overscan;       // $D020 last given to the overscan register; -1 forces an update

// Mode set, palette, 50 Hz timer; nothing while graphics are on. The arguments are ignored.
void scr_enter_graphics(int argc, char** argv, const char* geometry);
// Mode set and palette (no timer), and the next frame end rewrites the overscan register.
void scr_reenter_graphics();
void scr_text_mode();               // BIOS text mode 03h, once while graphics are on
void scr_set_overscan(uint8_t colour);
void scr_update_overscan(uint8_t d020);   // frame-end step: overscan from $D020 when it changed

// The 16 C64 colours as 6-bit red, green, blue; DAC entry i holds Palette[i & 15].
extern const uint8_t Palette[16][3];
void scr_load_palette();
void scr_set_timer_50hz();          // PIT channel 0 count 0x5D37: the BIOS tick every 20 ms

// The video BIOS call: the seven registers loaded before INT 10h and stored back after it.
struct Int10Registers {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
};
void scr_call_int10(Int10Registers* regs);
// The software-interrupt entry scr_call_int10 raises: pc_int86; a test may put its own BIOS in front.
extern void (*scr_int86)(uint8_t interrupt, BiosRegisters* regs);

// ---- Overlay text, status line and drive LED (shared) ----
// Glyph of an overlay character: upper-case letters and $5B-$5F to screen codes 1-31, lower-case
// letters to the second character set; 8 bytes of mem_char_rom, bit 7 the leftmost pixel.
const uint8_t* scr_glyph(uint8_t c);
// Text at the back end's overlay position (x, y) in white on black, 8 pixels a character;
// "Give correct coordinates\n" and the rest not drawn once x or y passes the back end's bound.
void scr_draw_text(int x, int y, const char* text);

constexpr int SCR_STATUS_LENGTH = 40;
extern char scr_status_text[SCR_STATUS_LENGTH + 1];   // the last byte stays 0
extern int scr_status_frames;                         // frame ends left to show it; 0 = idle
extern int scr_status_shown;                          // characters the status line shows now
void scr_show_status(const char* text, int frames);
void scr_draw_status();             // frame-end status-line step

extern int scr_led_count;           // frame ends until the next toggle; 0 = the LED is not drawn
extern int scr_led_period;          // frame ends between toggles; 0 = lit steadily
extern int scr_led_lit;             // 1 = red fill
void scr_led_off();
void scr_led_blink();
void scr_led_on();                  // lit steadily (no period) until scr_led_off
void scr_draw_led();                // frame-end drive-LED step

// ---- Back end: the screen's form and memory ----
struct ScrLayout {
    uint32_t row_bytes;     // frame-buffer bytes from one screen row to the next
    uint32_t text_origin;   // frame-buffer offset of overlay position (0, 0), the status line
    uint32_t text_max_x;    // overlay characters may start at x <= text_max_x, y <= text_max_y
    uint32_t text_max_y;
    uint32_t led_corner;    // frame-buffer offset of the drive LED's top-left pixel
};
extern const ScrLayout scr_layout;
void scr_set_mode();        // the back end's mode set (clears the screen)
void scr_backend_power_on();   // the back end's own state as at program start
// Writes count pixel bytes at a frame-buffer offset (the back end maps it onto the video window).
void scr_put_run(uint32_t offset, const uint8_t* pixels, uint32_t count);

// Raster-line output. scr_line_pos is the frame-buffer offset of the next output line;
// scr_frame_start (frame end, raster line 311) puts it back at the picture origin.
extern uint32_t scr_line_pos;
void scr_frame_start();
void scr_put_border_line(uint32_t border_word);
// shown: the 320 pixel bytes of the line as shown (LineBuffer's first display byte - xscroll).
void scr_put_picture_line(const uint8_t* shown, uint32_t border_word);

// ---- VESA back end ----
extern int scr_current_bank;        // bank last selected through the BIOS; -1 = none yet
void scr_set_bank(int bank);        // INT 10h 4F05h, only when the bank changes
void scr_set_vesa_mode();           // mode 0101h, 1024-byte lines, banks 0-7 cleared
