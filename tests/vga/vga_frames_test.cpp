// Frames of the VIC-II's sequencer through the VGA back end: which raster lines reach which
// rows of the 320 x 200 screen.
#include "machine_runner.h"
#include "vic/vic_fixture.h"

namespace {

struct VgaFrames : VicTest {
    static uint8_t pixel(int row, int x) { return pc_video_memory()[row * 320 + x]; }
    static bool row_is(int row, uint8_t value) {
        for (int x = 0; x < 320; x++)
            if (pixel(row, x) != value) return false;
        return true;
    }
    // Text screen, border light blue, background blue, colour RAM black.
    static void blue_screen() {
        text_screen();
        poke(VIC_BORDER, 14);
        poke(VIC_BACKGROUND_0, 6);
    }
    // No shown pixel of the row is border.
    static bool row_is_picture(int row) {
        for (int x = 0; x < 320; x++)
            if (pixel(row, x) == background(14)) return false;
        return true;
    }
};

TEST_F(VgaFrames, TwentyFiveRowsFillRows0To199WithThePicture) {
    blue_screen();
    start_drawn_frame();
    finish_line(311);
    for (int row = 0; row < 200; row++) ASSERT_TRUE(row_is_picture(row)) << row;
    // Row r is raster line r + 51, as the renderer left it in the line buffer for the last line.
    for (int x = 0; x < 320; x++) ASSERT_EQ(pixel(199, x), vic_line_shown()[x]) << x;
}

TEST_F(VgaFrames, TwentyFourRowsShowBorderInRows0To3And196To199) {
    blue_screen();
    poke(VIC_CONTROL_1, 0x13);   // RSEL 0, y-scroll 3
    start_drawn_frame();
    finish_line(311);
    for (int row = 0; row < 200; row++) {
        if (row < 4 || row >= 196) ASSERT_TRUE(row_is(row, background(14))) << row;
        else ASSERT_TRUE(row_is_picture(row)) << row;
    }
}

TEST_F(VgaFrames, DisplaySwitchedOffAtLine48GivesBorderInEveryRow) {
    blue_screen();
    poke(VIC_CONTROL_1, 0x0B);   // DEN 0
    start_drawn_frame();
    finish_line(100);
    poke(VIC_CONTROL_1, 0x1B);   // too late for this frame
    finish_line(311);
    for (int row = 0; row < 200; row++) ASSERT_TRUE(row_is(row, background(14))) << row;
}

// A frame with an open lower border, then one whose border colour follows the raster line:
// its row r shows the colour set for raster line r + 51.
TEST_F(VgaFrames, AfterAnOpenLowerBorderThePictureStillBeginsInRow0WithLine51) {
    blue_screen();
    start_drawn_frame();
    finish_line(247);
    poke(VIC_CONTROL_1, 0x13);   // RSEL 0 after 246: the lower border opens
    finish_line(282);
    EXPECT_EQ(vic_top_border_handler, vic_line_top_border_sprites);
    EXPECT_EQ(scr_line_pos, 64000u);   // lines 251-282 wrote nothing
    finish_line(311);
    poke(VIC_CONTROL_1, 0x0B);   // DEN 0: every line of the window is a border line
    for (int line = 0; line <= 283; line++) {
        poke(VIC_BORDER, uint8_t(line & 15));
        finish_line(line);
    }
    EXPECT_EQ(scr_line_pos, 64000u);
    for (int row = 0; row < 200; row++) ASSERT_TRUE(row_is(row, background((row + 51) & 15))) << row;
}

TEST_F(VgaFrames, ThirtyEightColumnsShowBorderInColumns0To6And311To319) {
    blue_screen();
    poke(VIC_CONTROL_2, 0x00);   // CSEL 0
    start_drawn_frame();
    finish_line(311);
    for (int row : {0, 100, 199}) {
        for (int x = 0; x < 320; x++) {
            const bool border = x <= 6 || x >= 311;
            ASSERT_EQ(pixel(row, x) == background(14), border) << "row " << row << " x " << x;
        }
    }
}

// The booted machine's BASIC start screen, pixel for pixel from its screen memory and the ROM.
TEST(VgaBootedFrames, BasicStartScreenFillsTheWholeScreen) {
    scr_graphics_on = 0;
    scr_last_overscan = -1;
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 is not in the test data folder " << PALOMIR_TESTDATA_DIR;
    machine_run_frames(150);
    const std::string text = machine_screen_text();
    ASSERT_NE(text.find("**** COMMODORE 64 BASIC V2 ****"), std::string::npos) << text;
    ASSERT_NE(text.find("READY."), std::string::npos) << text;
    for (int row = 0; row < 200; row++) {
        for (int x = 0; x < 320; x++) {
            const int text_row = row / 8, col = x / 8;
            if (text_row == 6 && col == 0) continue;   // the blinking cursor
            const uint8_t code = mem_ram[0x0400 + text_row * 40 + col];
            const bool set = (mem_char_rom[code * 8 + row % 8] >> (7 - x % 8)) & 1;
            const uint8_t want = set ? uint8_t(mem_colour_ram[text_row * 40 + col] >> 4)
                                     : uint8_t(6 | PIXEL_BACKGROUND);
            ASSERT_EQ(pc_video_memory()[row * 320 + x], want) << "row " << row << " x " << x;
        }
    }
    EXPECT_EQ(pc_overscan(), 14);
    EXPECT_EQ(pc_video_mode(), PC_VIDEO_13H);
}

}  // namespace
