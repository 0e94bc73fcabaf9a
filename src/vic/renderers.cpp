// The display-mode renderers: one raster line of the display window into LineBuffer's 320
// display bytes, from the row fetched on the bad line and the current row counter.
#include <cstring>

#include "vic/pixel_groups.h"
#include "vic/vic.h"

const VicRenderer DisplayModeTable[8] = {
    vic_render_text,        // 0 standard text
    vic_render_mc_text,     // 1 multicolour text
    vic_render_bitmap,      // 2 standard bitmap
    vic_render_mc_bitmap,   // 3 multicolour bitmap
    vic_render_ecm_text,    // 4 extended-colour text
    vic_render_invalid,     // 5 ECM + MCM
    vic_render_invalid,     // 6 ECM + BMM
    vic_render_invalid,     // 7 ECM + BMM + MCM
};

constexpr uint32_t BITMAP_SIZE = 0x2000;
constexpr uint32_t IDLE_BYTE = 0x3FFF;
constexpr uint32_t IDLE_BYTE_ECM = 0x39FF;

// Eight pixels of a graphics byte, foreground f where a bit is set and background b (with its
// flag) where it is clear, written as one word.
static inline void put_hires_group(uint8_t* out, uint64_t foreground, uint64_t background, uint8_t g) {
    const uint64_t mask = vic_bit_masks.mask[g];
    const uint64_t pixels = (foreground & mask) | (background & ~mask);
    memcpy(out, &pixels, 8);
}
static inline uint64_t group_of(int colour) { return vic_pixel_group(colour); }
static inline uint64_t background_group_of(int colour) { return group_of(colour | PIXEL_BACKGROUND); }

// Eight multicolour pixels from four colour groups, written as one word.
static inline void put_multicolour_group(uint8_t* out, const uint64_t colours[4], uint8_t g) {
    const uint64_t* mask = vic_pair_masks.mask[g];
    const uint64_t pixels = (mask[0] & colours[0]) | (mask[1] & colours[1]) | (mask[2] & colours[2]) |
                            (mask[3] & colours[3]);
    memcpy(out, &pixels, 8);
}

void vic_render_text() {
    uint8_t* out = vic_display_bytes();
    const uint64_t background = background_group_of(VicRegisters[VIC_BACKGROUND_0]);
    const uint8_t* glyphs = vic_char_base + vic_rc;
    for (int c = 0; c < VIC_COLUMNS; c++, out += 8)
        put_hires_group(out, group_of(vic_colour_row[c]), background, glyphs[vic_matrix_line[c]]);
}

void vic_render_ecm_text() {
    uint8_t* out = vic_display_bytes();
    const uint8_t* glyphs = vic_char_base + vic_rc;
    for (int c = 0; c < VIC_COLUMNS; c++, out += 8) {
        // Matrix bits 6-7 choose one of $D021-$D024; the glyph is one of the first 64.
        const int code = vic_matrix_line[c] >> 3;
        const int background = VicRegisters[VIC_BACKGROUND_0 + (code >> 6)];
        put_hires_group(out, group_of(vic_colour_row[c]), background_group_of(background),
                        glyphs[(code & 63) * 8]);
    }
}

void vic_render_mc_text() {
    uint8_t* out = vic_display_bytes();
    const uint64_t background = background_group_of(VicRegisters[VIC_BACKGROUND_0]);
    uint64_t colours[4] = {
        background,
        background_group_of(VicRegisters[VIC_BACKGROUND_1]),
        group_of(VicRegisters[VIC_BACKGROUND_2]),
        0,
    };
    const uint8_t* glyphs = vic_char_base + vic_rc;
    for (int c = 0; c < VIC_COLUMNS; c++, out += 8) {
        const uint8_t g = glyphs[vic_matrix_line[c]];
        const int colour = vic_colour_row[c];
        // Colour RAM bit 3 makes the character multicolour; bits 0-2 are its own colour.
        if (colour & 8) {
            colours[3] = group_of(colour & 7);
            put_multicolour_group(out, colours, g);
        } else {
            put_hires_group(out, group_of(colour & 7), background, g);
        }
    }
}

// The bitmap byte of column c; the offset wraps inside the 8 KiB bitmap, so a video counter
// moved by late $D011 writes never reads past the bank.
static inline uint8_t bitmap_byte(int c) {
    const uint32_t offset = uint32_t(vic_vcbase * 8 + c * 8 + vic_rc) & (BITMAP_SIZE - 1);
    return vic_bitmap_base[offset];
}

void vic_render_bitmap() {
    uint8_t* out = vic_display_bytes();
    for (int c = 0; c < VIC_COLUMNS; c++, out += 8) {
        const int m = vic_matrix_line[c] >> 3;
        put_hires_group(out, group_of(m >> 4), background_group_of(m & 15), bitmap_byte(c));
    }
}

void vic_render_mc_bitmap() {
    uint8_t* out = vic_display_bytes();
    uint64_t colours[4];
    colours[0] = background_group_of(VicRegisters[VIC_BACKGROUND_0]);
    for (int c = 0; c < VIC_COLUMNS; c++, out += 8) {
        const int m = vic_matrix_line[c] >> 3;
        colours[1] = background_group_of(m >> 4);
        colours[2] = group_of(m & 15);
        colours[3] = group_of(vic_colour_row[c]);
        put_multicolour_group(out, colours, bitmap_byte(c));
    }
}

// The invalid modes show black foreground pixels.
void vic_render_invalid() { memset(vic_display_bytes(), 0, LINE_DISPLAY_BYTES); }

// Idle lines repeat the last byte of the bank (of $39FF with ECM): 1 bits black foreground.
void vic_render_idle() {
    const bool ecm = VicRegisters[VIC_CONTROL_1] & VIC_CR1_ECM;
    const uint8_t g = vic_bank_base[ecm ? IDLE_BYTE_ECM : IDLE_BYTE];
    uint8_t pixels[8];
    put_hires_group(pixels, 0, background_group_of(VicRegisters[VIC_BACKGROUND_0]), g);
    uint8_t* out = vic_display_bytes();
    for (int c = 0; c < VIC_COLUMNS; c++, out += 8) memcpy(out, pixels, 8);
}
