// Whole frames of the booted machine in the virtual video card, against pictures built here
// from the C64's memory and the character ROM.
#include <gtest/gtest.h>

#include "machine_runner.h"
#include "vic_fixture.h"

namespace {

const uint8_t* screen_row(int raster_line) {
    return pc_video_memory() + (raster_line + TEST_PICTURE_ROW_OFFSET) * TEST_ROW_BYTES + 152;
}

// The 25-row text screen as the VIC shows it with y-scroll 3, characters from the ROM at $1000.
uint8_t text_pixel(int line, int x, uint8_t background_colour) {
    const int row = (line - 51) / 8, rc = (line - 51) % 8, col = x / 8;
    const uint8_t code = mem_ram[0x0400 + row * 40 + col];
    const uint8_t g = mem_char_rom[code * 8 + rc];
    const uint8_t colour = mem_colour_ram[row * 40 + col] >> 4;
    return ((g >> (7 - (x & 7))) & 1) ? colour : uint8_t(background_colour | PIXEL_BACKGROUND);
}

uint8_t background(uint8_t colour) { return uint8_t(colour | PIXEL_BACKGROUND); }

// A boot after another test's: the mode set and the overscan register must be written again
// on the freshly powered PC.
bool boot() {
    scr_graphics_on = 0;
    scr_last_overscan = -1;
    return machine_boot_with_roms();
}

}  // namespace

TEST(VicFrames, BasicStartScreen) {
    if (!boot()) GTEST_SKIP() << "Commodore's ROM image is not in the test data folder " << PALOMIR_TESTDATA_DIR;
    machine_run_frames(150);
    const std::string text = machine_screen_text();
    ASSERT_NE(text.find("**** COMMODORE 64 BASIC V2 ****"), std::string::npos) << text;
    ASSERT_NE(text.find("READY."), std::string::npos) << text;
    const uint8_t border = background(14);
    for (int line = 19; line <= 283; line++) {
        const uint8_t* row = screen_row(line);
        const bool picture = line >= 51 && line <= 250;
        for (int x = 0; x < 336; x++) {
            const int px = x - 8;
            // The cursor cell blinks between the frame's drawing and now: not compared.
            if (picture && px >= 0 && px < 8 && (line - 51) / 8 == 6) continue;
            const uint8_t want = picture && px >= 0 && px < 320 ? text_pixel(line, px, 6) : border;
            ASSERT_EQ(row[x], want) << "line " << line << " x " << x;
        }
    }
    EXPECT_EQ(pc_overscan(), 14);
}

TEST(VicFrames, SpritesOverTheBasicScreen) {
    if (!boot()) GTEST_SKIP() << "Commodore's ROM image is not in the test data folder " << PALOMIR_TESTDATA_DIR;
    machine_run_frames(150);
    memset(mem_ram + 13 * 64, 0xFF, 63);
    for (int n = 0; n < 8; n++) {
        mem_ram[0x07F8 + n] = 13;
        mem_write(0xD000 + 2 * n, uint8_t(60 + 16 * n));
        mem_write(0xD001 + 2 * n, uint8_t(80 + 8 * n));
        mem_write(0xD027 + n, uint8_t(n + 1));
    }
    mem_write(0xD017, 0xFF);
    mem_write(0xD01D, 0xFF);
    mem_write(0xD015, 0xFF);
    machine_run_frames(2);
    // Sprite 0 at X 60, Y 80, 48 x 42 pixels, on top of all the others.
    for (int line = 81; line <= 122; line++)
        for (int x = 36; x < 36 + 48; x++) ASSERT_EQ(screen_row(line)[8 + x] & 15, 1) << line << " " << x;
    EXPECT_EQ(screen_row(80)[8 + 36], background(6));
    EXPECT_EQ(screen_row(123)[8 + 36], background(6));
    // Sprite 7 (Y 136) shows where no other sprite lies.
    EXPECT_EQ(screen_row(175)[8 + 60 + 16 * 7 - 24 + 40] & 15, 8);
    EXPECT_EQ(mem_read(0xD01E), 0xFF);
    EXPECT_NE(mem_read(0xD01F), 0);   // the text of row 3 lies under sprite 0
}
