// The sprite engine: display windows, DMA cycles, and drawing into LineBuffer with priorities
// and collision detection.
#include "core/sched.h"
#include "vic/vic.h"

VicSpriteState SpriteRecord[8];
int vic_last_sprite = VIC_NO_SPRITE;

constexpr int SPRITE_ROWS = 21;
constexpr int SPRITE_LAST_ROW = SPRITE_ROWS - 1;             // 20
constexpr int SPRITE_LAST_ROW_EXPANDED = 2 * SPRITE_ROWS - 1;   // 41
constexpr int SPRITE_BYTES_PER_ROW = 3;
constexpr int SPRITE_BLOCK_BYTES = 64;
constexpr uint32_t SPRITE_POINTERS = 0x3F8;   // after the video matrix's 1000 bytes
constexpr int SPRITE_MAX_X = 344;             // further right nothing is drawn
constexpr int SPRITE_FIRST_SHOWN_X = 24;      // X of the first shown pixel

// Cycles stolen, by the distance from the sprite processed before on this line.
static const uint8_t vic_sprite_dma_cycles[12] = {5, 2, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5};

// Code bits of a pixel byte to the collision bit of the sprite they name (sprite 0 has none).
struct CodeBitTable {
    uint8_t bit[256];
};
static constexpr CodeBitTable make_code_bits() {
    CodeBitTable t{};
    for (int b = 0; b < 256; b++) t.bit[b] = (b >> PIXEL_SPRITE_SHIFT) ? uint8_t(1 << (b >> PIXEL_SPRITE_SHIFT)) : 0;
    return t;
}
static constexpr CodeBitTable code_bits = make_code_bits();

static int last_row_for(int n) {
    return (VicRegisters[VIC_SPRITE_Y_EXPAND] >> n) & 1 ? SPRITE_LAST_ROW_EXPANDED : SPRITE_LAST_ROW;
}

void vic_sprite_activate() {
    const uint8_t enable = VicRegisters[VIC_SPRITE_ENABLE];
    for (int n = 0; n < 8; n++) {
        VicSpriteState& s = SpriteRecord[n];
        s.start_line = 0;
        if (!((enable >> n) & 1)) continue;
        const int rows = last_row_for(n);
        if (s.y_plus_1 <= Rasterline && Rasterline < s.y_plus_1 + rows) {
            s.start_line = s.y_plus_1;
            s.last_row = rows;
        }
    }
}

// What a sprite's pixels found under them, gathered while drawing.
struct SpriteHits {
    uint8_t foreground;   // PIXEL_BACKGROUND set when some covered pixel was foreground
    uint8_t sprites;      // collision bits of the sprites whose pixels were covered
};

// One non-transparent pixel of sprite code `code` and colour byte `c` over *p.
template <bool BEHIND>
static inline void put_pixel(uint8_t* p, uint8_t c, uint8_t code, SpriteHits& hits, const uint8_t* bits) {
    const uint8_t old = *p;
    hits.foreground |= uint8_t(~old & PIXEL_BACKGROUND);
    hits.sprites |= bits[old];
    if (!BEHIND) *p = uint8_t(c | (old & PIXEL_BACKGROUND));
    else if (old & PIXEL_BACKGROUND) *p = uint8_t(c | PIXEL_BACKGROUND);
    else *p = uint8_t((old & PIXEL_COLOUR_MASK) | code);
}

// One rule for all eight renderers; data holds the row's three bytes, dst its first pixel.
template <bool BEHIND, bool XEXP, bool MC>
static void draw_row(int n, const uint8_t* data, uint8_t* dst) {
    const uint32_t bits24 = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
    if (bits24 == 0) return;
    const uint8_t code = uint8_t(n << PIXEL_SPRITE_SHIFT);
    const uint8_t* bits = code_bits.bit;
    SpriteHits hits = {0, 0};
    if (MC) {
        const uint8_t colours[4] = {
            0,
            uint8_t(VicRegisters[VIC_SPRITE_MC_0] | code),
            uint8_t(SpriteRecord[n].colour_word & 0xFF),
            uint8_t(VicRegisters[VIC_SPRITE_MC_1] | code),
        };
        constexpr int width = XEXP ? 4 : 2;
        for (int pair = 0; pair < 12; pair++) {
            const uint32_t v = (bits24 >> (22 - 2 * pair)) & 3;
            if (v == 0) continue;
            uint8_t* p = dst + pair * width;
            for (int i = 0; i < width; i++) put_pixel<BEHIND>(p + i, colours[v], code, hits, bits);
        }
    } else {
        const uint8_t c = uint8_t(SpriteRecord[n].colour_word & 0xFF);
        constexpr int width = XEXP ? 2 : 1;
        for (int bit = 0; bit < 24; bit++) {
            if (!((bits24 >> (23 - bit)) & 1)) continue;
            uint8_t* p = dst + bit * width;
            for (int i = 0; i < width; i++) put_pixel<BEHIND>(p + i, c, code, hits, bits);
        }
    }
    if (hits.foreground) VicRegisters[VIC_SPRITE_BACKGROUND] |= uint8_t(1 << n);
    if (hits.sprites) VicRegisters[VIC_SPRITE_SPRITE] |= uint8_t(hits.sprites | (1 << n));
}

using SpriteRenderer = void (*)(int n, const uint8_t* data, uint8_t* dst);
static void vic_sprite_front(int n, const uint8_t* d, uint8_t* p) { draw_row<false, false, false>(n, d, p); }
static void vic_sprite_front_xexp(int n, const uint8_t* d, uint8_t* p) { draw_row<false, true, false>(n, d, p); }
static void vic_sprite_front_mc(int n, const uint8_t* d, uint8_t* p) { draw_row<false, false, true>(n, d, p); }
static void vic_sprite_front_xexp_mc(int n, const uint8_t* d, uint8_t* p) { draw_row<false, true, true>(n, d, p); }
static void vic_sprite_behind(int n, const uint8_t* d, uint8_t* p) { draw_row<true, false, false>(n, d, p); }
static void vic_sprite_behind_xexp(int n, const uint8_t* d, uint8_t* p) { draw_row<true, true, false>(n, d, p); }
static void vic_sprite_behind_mc(int n, const uint8_t* d, uint8_t* p) { draw_row<true, false, true>(n, d, p); }
static void vic_sprite_behind_xexp_mc(int n, const uint8_t* d, uint8_t* p) { draw_row<true, true, true>(n, d, p); }

// Indexed by priority ($D01B) x 4 + X expansion ($D01D) x 2 + multicolour ($D01C).
static const SpriteRenderer sprite_renderers[8] = {
    vic_sprite_front,  vic_sprite_front_mc,  vic_sprite_front_xexp,  vic_sprite_front_xexp_mc,
    vic_sprite_behind, vic_sprite_behind_mc, vic_sprite_behind_xexp, vic_sprite_behind_xexp_mc,
};

void vic_draw_sprite(int n) {
    VicSpriteState& s = SpriteRecord[n];
    int row;
    if (s.start_line != 0) {
        row = Rasterline - s.start_line;
        // A row beyond the window (no sprite pass ran for a while) ends the sprite undrawn.
        if (row < 0 || row > s.last_row) {
            s.start_line = 0;
            return;
        }
        if (row == s.last_row) s.start_line = 0;   // the last row is still drawn
    } else {
        s.start_line = s.y_plus_1 | (Rasterline & 0x100);
        s.last_row = last_row_for(n);
        row = 0;
    }
    Cycle += vic_sprite_dma_cycles[vic_last_sprite - n];
    vic_last_sprite = n;

    int x = VicRegisters[2 * n];
    if ((VicRegisters[VIC_SPRITE_X_MSB] >> n) & 1) x += 256;
    if (x > SPRITE_MAX_X) return;

    const int r = (VicRegisters[VIC_SPRITE_Y_EXPAND] >> n) & 1 ? row >> 1 : row;
    const uint32_t block = vic_matrix_base[SPRITE_POINTERS + n];
    // The data offset is six bits wide, so a row past the 21st stays inside the sprite's block.
    const uint8_t* block_data = vic_bank_base + block * SPRITE_BLOCK_BYTES;
    const uint32_t offset = uint32_t(SPRITE_BYTES_PER_ROW * r);
    const uint8_t data[SPRITE_BYTES_PER_ROW] = {
        block_data[offset & (SPRITE_BLOCK_BYTES - 1)],
        block_data[(offset + 1) & (SPRITE_BLOCK_BYTES - 1)],
        block_data[(offset + 2) & (SPRITE_BLOCK_BYTES - 1)],
    };
    uint8_t* dst = vic_display_bytes() + (x - SPRITE_FIRST_SHOWN_X - vic_xscroll);
    const int index = ((VicRegisters[VIC_SPRITE_PRIORITY] >> n) & 1) * 4 +
                      ((VicRegisters[VIC_SPRITE_X_EXPAND] >> n) & 1) * 2 +
                      ((VicRegisters[VIC_SPRITE_MULTICOLOUR] >> n) & 1);
    sprite_renderers[index](n, data, dst);
}
