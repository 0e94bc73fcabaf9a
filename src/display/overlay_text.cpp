// Text drawn from the character ROM over or beside the picture: the status line and the
// monitor's read-outs.
#include <cstdio>

#include "core/mem.h"
#include "display/scr.h"

static constexpr int GLYPH_ROWS = 8;
static constexpr int GLYPH_WIDTH = 8;
static constexpr uint8_t TEXT_FOREGROUND = 1;   // white
static constexpr uint8_t TEXT_BACKGROUND = 0;   // black

const uint8_t* scr_glyph(uint8_t c) {
    unsigned code = c;
    if (code >= 0x41 && code <= 0x5F) code -= 0x40;        // upper case and [\]^_ : screen codes 1-31
    else if (code >= 0x61 && code <= 0x7F) code += 0xA0;   // lower case: the second set, $101-$11F
    return &mem_char_rom[code * GLYPH_ROWS];
}

static void draw_glyph(uint32_t offset, const uint8_t* glyph) {
    for (int row = 0; row < GLYPH_ROWS; row++) {
        uint8_t pixels[GLYPH_WIDTH];
        for (int bit = 0; bit < GLYPH_WIDTH; bit++)
            pixels[bit] = (glyph[row] & (0x80 >> bit)) ? TEXT_FOREGROUND : TEXT_BACKGROUND;
        scr_put_run(offset + row * scr_layout.row_bytes, pixels, GLYPH_WIDTH);
    }
}

// Negative coordinates are taken as the large unsigned values they become, so they fail the bound.
void scr_draw_text(int x, int y, const char* text) {
    uint32_t column = static_cast<uint32_t>(x);
    const uint32_t row = static_cast<uint32_t>(y);
    for (const char* p = text; *p; p++, column += GLYPH_WIDTH) {
        if (column > scr_layout.text_max_x || row > scr_layout.text_max_y) {
            printf("Give correct coordinates\n");
            return;
        }
        const uint32_t offset = row * scr_layout.row_bytes + scr_layout.text_origin + column;
        draw_glyph(offset, scr_glyph(static_cast<uint8_t>(*p)));
    }
}
