// The screen layout of mode 13h and the output of the display window, raster lines 51-250,
// one 320-byte row each from row 0; the border above and below it is left to the overscan colour.
#include <cstring>

#include "display/scr.h"
#include "pc/pc.h"
#include "vic/vic.h"

static constexpr uint32_t ROW_BYTES = 320;
static constexpr uint32_t ROWS = 200;
static constexpr uint32_t SCREEN_BYTES = ROW_BYTES * ROWS;   // 64000
static constexpr int FIRST_SHOWN_LINE = 51;
static constexpr int LAST_SHOWN_LINE = 250;
static constexpr uint32_t LED_ROW = 192;
static constexpr uint32_t LED_COLUMN = 312;

// The status line, the read-outs and the LED are drawn over the picture; the next drawn frame
// paints them over again.
const ScrLayout scr_layout = {
    ROW_BYTES,
    0,
    312,
    192,
    LED_ROW * ROW_BYTES + LED_COLUMN,
};

uint32_t scr_line_pos;

static uint8_t border_row[ROW_BYTES];

// Bytes past the screen's last row are dropped.
void scr_put_run(uint32_t offset, const uint8_t* pixels, uint32_t count) {
    if (offset >= SCREEN_BYTES) return;
    if (count > SCREEN_BYTES - offset) count = SCREEN_BYTES - offset;
    pc_mem_put(PC_VIDEO_WINDOW + offset, pixels, count);
}

void scr_frame_start() { scr_line_pos = 0; }

// The sequencer hands over raster lines 19-283; the line being processed is Rasterline.
static bool in_display_window() {
    return Rasterline >= FIRST_SHOWN_LINE && Rasterline <= LAST_SHOWN_LINE;
}

// One output row: 320 bytes at scr_line_pos, no side border, no bank.
static void vga_put_line(const uint8_t* bytes) {
    if (scr_line_pos < SCREEN_BYTES) [[likely]]
        pc_mem_put(PC_VIDEO_WINDOW + scr_line_pos, bytes, ROW_BYTES);
    scr_line_pos += ROW_BYTES;
}

void scr_put_border_line(uint32_t border_word) {
    if (!in_display_window()) return;
    for (uint32_t i = 0; i < ROW_BYTES; i += 4) memcpy(border_row + i, &border_word, 4);
    vga_put_line(border_row);
}

void scr_put_picture_line(const uint8_t* shown, uint32_t) {
    if (!in_display_window()) return;
    vga_put_line(shown);
}
