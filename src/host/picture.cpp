// What the video card's screen shows, as 8-bit RGB through the DAC: graphics pixel by pixel, text
// in the host's own glyphs, its attribute nibbles naming DAC entries 0-15.
#include "host/host.h"

constexpr int MAX_PICTURE_SIDE = 4096;   // anything larger is not a mode of this card

static uint32_t dac_level(uint8_t v) { return (uint32_t(v & 0x3F) * 255 + 31) / 63; }

uint32_t host_dac_colour(const PcScreen& screen, uint8_t index) {
    if (!screen.dac) return 0;
    const uint8_t* rgb = screen.dac[index];
    return dac_level(rgb[0]) << 16 | dac_level(rgb[1]) << 8 | dac_level(rgb[2]);
}

void host_picture_size(const PcScreen& screen, int* width, int* height) {
    if (screen.mode == PC_VIDEO_TEXT) {
        *width = HOST_TEXT_COLUMNS * HOST_TEXT_CELL_WIDTH;
        *height = HOST_TEXT_ROWS * HOST_TEXT_CELL_HEIGHT;
        return;
    }
    bool sane = screen.width > 0 && screen.height > 0 && screen.width <= MAX_PICTURE_SIDE &&
                screen.height <= MAX_PICTURE_SIDE;
    *width = sane ? screen.width : 0;
    *height = sane ? screen.height : 0;
}

static void draw_text(const PcScreen& screen, uint32_t* out, int stride) {
    for (int row = 0; row < HOST_TEXT_ROWS; row++) {
        for (int column = 0; column < HOST_TEXT_COLUMNS; column++) {
            const uint8_t* cell = screen.text ? screen.text + 2 * (row * HOST_TEXT_COLUMNS + column)
                                              : nullptr;
            uint8_t character = cell ? cell[0] : ' ';
            uint8_t attribute = cell ? cell[1] : 0;
            // Attribute bit 7 is blinking on a VGA card; the host shows it steady.
            uint32_t fg = host_dac_colour(screen, attribute & 0x0F);
            uint32_t bg = host_dac_colour(screen, (attribute >> 4) & 7);
            const uint8_t* glyph = host_glyph(character);
            for (int y = 0; y < HOST_TEXT_CELL_HEIGHT; y++) {
                // The 8 x 8 glyphs are drawn with each row twice; the ninth column is the gap.
                uint8_t bits = glyph[y / 2];
                uint32_t* p = out + (row * HOST_TEXT_CELL_HEIGHT + y) * stride +
                              column * HOST_TEXT_CELL_WIDTH;
                for (int x = 0; x < 8; x++) p[x] = (bits & (0x80 >> x)) ? fg : bg;
                p[8] = bg;
            }
        }
    }
}

void host_picture_draw(const PcScreen& screen, uint32_t* out, int stride) {
    int width, height;
    host_picture_size(screen, &width, &height);
    if (screen.mode == PC_VIDEO_TEXT) {
        draw_text(screen, out, stride);
        return;
    }
    uint32_t colours[256];
    for (int i = 0; i < 256; i++) colours[i] = host_dac_colour(screen, uint8_t(i));
    for (int y = 0; y < height; y++) {
        const uint8_t* src = screen.pixels ? screen.pixels + size_t(y) * size_t(screen.pitch) : nullptr;
        for (int x = 0; x < width; x++) out[y * stride + x] = src ? colours[src[x]] : 0;
    }
}
