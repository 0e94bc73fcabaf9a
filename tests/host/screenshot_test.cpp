/*
 * Checks the path from a saved video state to a PNG file. Hand-made snapshots go through
 * host_screenshot_image, which gives a 0x00RRGGBB image with a 16-pixel overscan band on each
 * side, and in one test on through host_png_write and back through decode_png. Expected colours
 * are worked out here from the 6-bit DAC levels, apart from the host's own conversion.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/host.h"
#include "pc/pc.h"
#include "png_read.h"
#include "program_runner.h"

namespace {

// The picture uses colours 0 to 3 in diagonal stripes and leaves 4 to the overscan, so a shifted
// picture or a misplaced band shows up as a wrong colour.
HostSnapshot mode13h_snapshot() {
    HostSnapshot s;
    s.taken = true;
    s.mode = PC_VIDEO_13H;
    s.width = 320;
    s.height = 200;
    s.pixels.resize(320 * 200);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) s.pixels[y * 320 + x] = uint8_t((x + y) % 4);
    const uint8_t dac[5][3] = {{0, 0, 0}, {63, 32, 1}, {31, 62, 63}, {10, 20, 30}, {5, 6, 7}};
    memcpy(s.dac, dac, sizeof dac);
    s.overscan = 4;
    return s;
}

TEST(HostScreenshot, DacLevelsAreScaledFromSixToEightBitsRounded) {
    HostSnapshot s = mode13h_snapshot();
    PcScreen screen = host_snapshot_screen(s);
    EXPECT_EQ(host_dac_colour(screen, 0), 0x000000u);
    EXPECT_EQ(host_dac_colour(screen, 1), 0xFF8204u);   // 255, 129.5 -> 130, 4.05 -> 4
    EXPECT_EQ(host_dac_colour(screen, 2), 0x7DFBFFu);   // 125.48 -> 125, 250.95 -> 251
}

TEST(HostScreenshot, PngHoldsThePictureInsideABandOfOverscan) {
    HostSnapshot s = mode13h_snapshot();
    std::vector<uint32_t> image;
    int width, height;
    host_screenshot_image(s, &image, &width, &height);
    ASSERT_EQ(width, 320 + 2 * 16);
    ASSERT_EQ(height, 200 + 2 * 16);
    std::string dir = make_temp_dir();
    std::string path = dir + "/shot.png";
    ASSERT_TRUE(host_png_write(path.c_str(), image.data(), width, height));
    DecodedPng png = decode_png(read_file(path));
    // Removed before the assertions, which would leave the test at the first failure and the
    // directory behind.
    remove_tree(dir);
    ASSERT_TRUE(png.ok) << png.why;
    ASSERT_EQ(png.width, 352u);
    ASSERT_EQ(png.height, 232u);
    // Adding 31, half of 63 rounded down, makes the integer division round to nearest: 32 gives
    // 8191 / 63 = 130, where plain truncation would give 129.
    auto level = [](int v) { return uint32_t((v * 255 + 31) / 63); };
    auto colour = [&](const uint8_t* rgb) { return level(rgb[0]) << 16 | level(rgb[1]) << 8 | level(rgb[2]); };
    uint32_t overscan = colour(s.dac[4]);
    EXPECT_EQ(overscan, 0x14181Cu);
    for (uint32_t y = 0; y < png.height; y++) {
        for (uint32_t x = 0; x < png.width; x++) {
            // The picture covers x from 16 to 335 and y from 16 to 215.
            bool band = x < 16 || y < 16 || x >= 336 || y >= 216;
            // The band is tested first, so the unsigned x - 16 and y - 16 cannot wrap where they
            // are used.
            uint32_t expected = band ? overscan : colour(s.dac[((x - 16) + (y - 16)) % 4]);
            ASSERT_EQ(png.pixels[y * png.width + x], expected) << x << "," << y;
        }
    }
}

TEST(HostScreenshot, TextScreenIs720By400InsideTheBand) {
    HostSnapshot s;
    s.taken = true;
    s.mode = PC_VIDEO_TEXT;
    // Two bytes a cell, the character and then its attribute.
    s.text.assign(2 * 80 * 25, 0);
    s.text[0] = 'A';
    s.text[1] = 0x1F;                       // white on blue
    // Attribute 0x1F takes colour 1 as background and 15 as text. Level 42 scales to 170, the 0xAA
    // looked for below.
    s.dac[1][2] = 42;
    s.dac[15][0] = s.dac[15][1] = s.dac[15][2] = 63;
    std::vector<uint32_t> image;
    int width, height;
    host_screenshot_image(s, &image, &width, &height);
    ASSERT_EQ(width, 720 + 32);
    ASSERT_EQ(height, 400 + 32);
    // The first cell: 9 x 16 pixels, blue with some white glyph pixels; the cell beside it black.
    int white = 0, blue = 0;
    for (int y = 16; y < 32; y++)
        for (int x = 16; x < 25; x++) {
            uint32_t p = image[y * width + x];
            white += p == 0xFFFFFF;
            blue += p == 0x0000AA;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(blue, 40);
    // No pixel of the cell may have a third colour, including the ninth column.
    EXPECT_EQ(white + blue, 9 * 16);
    // Column 30 lies in the second cell, which spans 25 to 33.
    EXPECT_EQ(image[20 * width + 30], 0u);
}

TEST(HostScreenshot, WriteFailsForAnUnwritablePath) {
    uint32_t pixel = 0;
    EXPECT_FALSE(host_png_write("/nonexistent-dir/x.png", &pixel, 1, 1));
    // A width of 0 must be refused even though the directory can be written to.
    EXPECT_FALSE(host_png_write("/tmp/never.png", &pixel, 0, 1));
}

}  // namespace
