// Eight PixelBytes as one 64-bit word, the first pixel in its lowest byte: the masks that turn
// graphics bits into pixels, shared by the display-mode renderers and the sprites.
#pragma once
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "a pixel group is stored with its first pixel first");

constexpr uint64_t PIXEL_GROUP_BYTES = 0x0101010101010101;   // a byte repeated eight times

// Every group of bits of g that covers `width` pixels, leftmost first: the mask of the pixels
// whose group equals `value`.
constexpr uint64_t vic_group_mask(int g, int bits, int groups, int value) {
    uint64_t mask = 0;
    const int width = 8 / groups;
    for (int i = 0; i < groups; i++)
        if (((g >> (bits * (groups - 1 - i))) & ((1 << bits) - 1)) == value)
            mask |= ((uint64_t(1) << (8 * width)) - 1) << (8 * width * i);
    return mask;
}

// A graphics byte as eight pixels: $FF where its bit is set.
struct VicBitMasks {
    uint64_t mask[256];
};
constexpr VicBitMasks vic_make_bit_masks(int bits_per_byte) {
    VicBitMasks t{};
    for (int g = 0; g < (1 << bits_per_byte); g++) t.mask[g] = vic_group_mask(g, 1, bits_per_byte, 1);
    return t;
}
inline constexpr VicBitMasks vic_bit_masks = vic_make_bit_masks(8);        // one pixel a bit
inline constexpr VicBitMasks vic_wide_bit_masks = vic_make_bit_masks(4);   // a nibble, two a bit

// Pairs of bits as eight pixels: mask[g][k] is $FF where the pixel's pair is k.
struct VicPairMasks {
    uint64_t mask[256][4];
};
constexpr VicPairMasks vic_make_pair_masks(int bits_per_byte) {
    VicPairMasks t{};
    for (int g = 0; g < (1 << bits_per_byte); g++)
        for (int k = 0; k < 4; k++) t.mask[g][k] = vic_group_mask(g, 2, bits_per_byte / 2, k);
    return t;
}
inline constexpr VicPairMasks vic_pair_masks = vic_make_pair_masks(8);        // two pixels a pair
inline constexpr VicPairMasks vic_wide_pair_masks = vic_make_pair_masks(4);   // a nibble, four a pair

inline constexpr uint64_t vic_pixel_group(int pixel) { return uint64_t(pixel) * PIXEL_GROUP_BYTES; }
