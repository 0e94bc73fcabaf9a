// The sprite engine: display windows, DMA cycles, and drawing into LineBuffer with priorities
// and collision detection.
#include <cstring>

#include "core/sched.h"
#include "vic/pixel_groups.h"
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
    uint64_t foreground;   // PIXEL_BACKGROUND clear in some covered pixel: a bit of it is set
    uint8_t sprites;       // collision bits of the sprites whose pixels were covered
};

constexpr uint64_t GROUP_BACKGROUND = PIXEL_BACKGROUND * PIXEL_GROUP_BYTES;
constexpr uint64_t GROUP_COLOUR = PIXEL_COLOUR_MASK * PIXEL_GROUP_BYTES;
constexpr uint64_t GROUP_CODE = 0xE0 * PIXEL_GROUP_BYTES;

// Eight pixels at p: `set` marks the non-transparent ones, `colours` their colour bytes (the
// sprite's code included). A pixel in front keeps the background flag of what it covers; one
// behind shows only over background, and over foreground leaves the colour with its own code.
template <bool BEHIND>
static inline void put_group(uint8_t* p, uint64_t set, uint64_t colours, uint64_t code, SpriteHits& hits) {
    if (set == 0) return;
    uint64_t old;
    memcpy(&old, p, 8);
    const uint64_t flags = old & GROUP_BACKGROUND;
    uint64_t drawn;
    if (!BEHIND) {
        drawn = colours | flags;
    } else {
        const uint64_t over_background = (flags >> 4) * 0xFF;   // $FF where old has the flag
        drawn = (over_background & (colours | GROUP_BACKGROUND)) |
                (~over_background & ((old & GROUP_COLOUR) | code));
    }
    const uint64_t pixels = (set & drawn) | (~set & old);
    memcpy(p, &pixels, 8);
    hits.foreground |= set & ~flags & GROUP_BACKGROUND;
    uint64_t codes = set & old & GROUP_CODE;
    for (; codes != 0; codes >>= 8) hits.sprites |= code_bits.bit[codes & 0xFF];
}

// One rule for all eight renderers; data holds the row's three bytes, dst its first pixel.
// A group of eight pixels comes from a data byte, or from a nibble when X-expanded.
template <bool BEHIND, bool XEXP, bool MC>
static void draw_row(int n, const uint8_t* data, uint8_t* dst) {
    const uint32_t bits24 = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
    if (bits24 == 0) return;
    const uint8_t code = uint8_t(n << PIXEL_SPRITE_SHIFT);
    const uint64_t code_group = vic_pixel_group(code);
    const uint8_t own = uint8_t(SpriteRecord[n].colour_word & 0xFF);
    constexpr int GROUPS = XEXP ? 6 : 3;
    constexpr int GROUP_BITS = XEXP ? 4 : 8;
    SpriteHits hits = {0, 0};
    uint64_t colours[4] = {0, vic_pixel_group(own), 0, 0};
    if (MC) {
        colours[1] = vic_pixel_group(VicRegisters[VIC_SPRITE_MC_0] | code);
        colours[2] = vic_pixel_group(own);
        colours[3] = vic_pixel_group(VicRegisters[VIC_SPRITE_MC_1] | code);
    }
    for (int i = 0; i < GROUPS; i++) {
        const uint32_t g = (bits24 >> (24 - GROUP_BITS * (i + 1))) & ((1u << GROUP_BITS) - 1);
        uint64_t set, group_colours;
        if (MC) {
            const uint64_t* masks = XEXP ? vic_wide_pair_masks.mask[g] : vic_pair_masks.mask[g];
            set = ~masks[0];
            group_colours = (masks[1] & colours[1]) | (masks[2] & colours[2]) | (masks[3] & colours[3]);
        } else {
            set = XEXP ? vic_wide_bit_masks.mask[g] : vic_bit_masks.mask[g];
            group_colours = colours[1];
        }
        put_group<BEHIND>(dst + 8 * i, set, group_colours, code_group, hits);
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
