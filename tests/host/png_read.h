// Reads back the PNG files the host writes, for the tests.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Check ok before using the rest: on failure why names the first check that failed, but width and
// height may already hold the header's values.
struct DecodedPng {
    bool ok = false;
    std::string why;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB
};

// The top byte is widened to unsigned first, since shifting a byte of 0x80 or more left by 24
// would not fit in an int.
inline uint32_t png_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Reads back what the writer makes: 8-bit RGB, no interlace, rows with filter type 0.
inline DecodedPng decode_png(const std::string& file) {
    DecodedPng png;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(file.data());
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || memcmp(data, SIGNATURE, 8) != 0) return png.why = "signature", png;
    std::vector<uint8_t> idat;
    bool ended = false;
    for (size_t at = 8; at < file.size() && !ended;) {
        // An empty chunk takes 12 bytes: 4 of length, 4 of type and 4 of CRC.
        if (file.size() - at < 12) return png.why = "truncated chunk", png;
        uint32_t length = png_be32(data + at);
        // Compared by subtraction, so a huge length field cannot wrap past the end of the file.
        if (file.size() - at - 12 < length) return png.why = "chunk length", png;
        std::string type(file.data() + at + 4, 4);
        const uint8_t* body = data + at + 8;
        // The CRC covers the type and the body but not the length field, hence the start at offset
        // 4 and the 4 extra bytes.
        if (crc32(0, data + at + 4, length + 4) != png_be32(body + length)) return png.why = "crc " + type, png;
        if (type == "IHDR") {
            if (length != 13) return png.why = "IHDR length", png;
            png.width = png_be32(body);
            png.height = png_be32(body + 4);
            if (body[8] != 8 || body[9] != 2 || body[10] || body[11] || body[12]) return png.why = "IHDR", png;
        } else if (type == "IDAT") {
            // The IDAT chunks together carry one zlib stream, so they are joined before inflating.
            idat.insert(idat.end(), body, body + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended) return png.why = "no IEND", png;
    // One filter byte, then three bytes a pixel: 352 pixels make a row of 1057 bytes.
    size_t row = 1 + 3 * size_t(png.width);
    std::vector<uint8_t> raw(row * png.height);
    uLongf raw_size = raw.size();
    // A stream that inflates to more than the buffer makes zlib fail; a shorter one is caught by
    // the size comparison.
    if (uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK || raw_size != raw.size())
        return png.why = "inflate", png;
    for (uint32_t y = 0; y < png.height; y++) {
        if (raw[y * row] != 0) return png.why = "filter", png;
        for (uint32_t x = 0; x < png.width; x++) {
            const uint8_t* p = &raw[y * row + 1 + 3 * x];
            png.pixels.push_back(uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
        }
    }
    png.ok = true;
    return png;
}

