// The screen layout and the output of raster lines and overlay pixels into the banked window.
#include <cstring>

#include "display/scr.h"
#include "pc/pc.h"

static constexpr uint32_t ROW_BYTES = 1024;
static constexpr uint32_t VISIBLE_ROWS = 480;
static constexpr uint32_t BANK_BYTES = 0x10000;
static constexpr uint32_t PICTURE_ROW = 108;      // raster line 19
static constexpr uint32_t PICTURE_COLUMN = 152;
static constexpr uint32_t PICTURE_ORIGIN = PICTURE_ROW * ROW_BYTES + PICTURE_COLUMN;   // 110744
static constexpr uint32_t SIDE_BORDER_PIXELS = 8;
static constexpr uint32_t PICTURE_PIXELS = 320;
static constexpr uint32_t LINE_PIXELS = SIDE_BORDER_PIXELS + PICTURE_PIXELS + SIDE_BORDER_PIXELS;
static constexpr uint32_t LED_ROW = 393;
static constexpr uint32_t LED_COLUMN = 144;

// The status line and the read-outs start at column 152 above the picture, the LED sits to the
// lower left of it; neither is ever covered by picture lines.
const ScrLayout scr_layout = {
    ROW_BYTES,
    PICTURE_COLUMN,
    1016,
    392,
    LED_ROW * ROW_BYTES + LED_COLUMN,
};

uint32_t scr_line_pos;

// One output line, assembled so that it reaches the window in one copy.
static uint8_t line_bytes[LINE_PIXELS];

void scr_put_run(uint32_t offset, const uint8_t* pixels, uint32_t count) {
    while (count > 0) {
        const uint32_t window_offset = offset % BANK_BYTES;
        const uint32_t n = count < BANK_BYTES - window_offset ? count : BANK_BYTES - window_offset;
        scr_set_bank(static_cast<int>(offset / BANK_BYTES));
        pc_mem_put(PC_VIDEO_WINDOW + window_offset, pixels, n);
        offset += n;
        pixels += n;
        count -= n;
    }
}

void scr_frame_start() { scr_line_pos = PICTURE_ORIGIN; }

static void fill_border(uint8_t* dst, uint32_t bytes, uint32_t border_word) {
    for (uint32_t i = 0; i < bytes; i += 4) memcpy(dst + i, &border_word, 4);
}

// A row never crosses a bank boundary, so a line costs one copy and at most one bank switch.
// Lines past the visible rows are dropped rather than written beyond the cleared banks.
static void put_line() {
    if (scr_line_pos < VISIBLE_ROWS * ROW_BYTES) [[likely]] {
        scr_set_bank(static_cast<int>(scr_line_pos / BANK_BYTES));
        pc_mem_put(PC_VIDEO_WINDOW + scr_line_pos % BANK_BYTES, line_bytes, LINE_PIXELS);
    }
    scr_line_pos += ROW_BYTES;
}

void scr_put_border_line(uint32_t border_word) {
    fill_border(line_bytes, LINE_PIXELS, border_word);
    put_line();
}

// Not inlined: where the caller's line buffer is known to lie apart from line_bytes, GCC joins
// the pieces below into one 320-byte copy and makes that a slow string move.
[[gnu::noinline]] void scr_put_picture_line(const uint8_t* shown, uint32_t border_word) {
    fill_border(line_bytes, SIDE_BORDER_PIXELS, border_word);
    // In 16-byte pieces: a single copy of 320 bytes becomes a slow string move.
    for (uint32_t i = 0; i < PICTURE_PIXELS; i += 16) memcpy(line_bytes + SIDE_BORDER_PIXELS + i, shown + i, 16);
    fill_border(line_bytes + SIDE_BORDER_PIXELS + PICTURE_PIXELS, SIDE_BORDER_PIXELS, border_word);
    put_line();
}
