/*
 * Checks the bytes the VGA back end leaves in the virtual PC's video memory, and the video BIOS
 * calls it makes on the way. Tests enter mode 13h with scr_enter_graphics, which goes through the
 * fixture's recording BIOS hook. The frame tests then call scr_frame_start, which puts
 * scr_line_pos back to 0, and hand over raster lines with put_border or put_picture; a line from
 * 51 to 250 fills the next 320-byte row. Status text, LED and free text are drawn straight over
 * whatever the rows hold, until a later frame paints them again.
 */
#include <cstring>
#include <string>

#include "vga_fixture.h"

namespace {

using VgaBackEnd = VgaTest;

// Fills just the 64000 visible bytes with a nonzero value, so that clearing or overwriting shows.
// The rest of the 64 KiB window stays 0, which the frame test relies on.
void scribble_screen() {
    std::vector<uint8_t> junk(VGA_SCREEN_BYTES, 0x5A);
    scr_put_run(0, junk.data(), VGA_SCREEN_BYTES);
}

TEST_F(VgaBackEnd, ModeEntryIsBiosMode13hWithThePaletteAndNoOtherVideoCall) {
    scr_enter_graphics(0, nullptr, nullptr);
    ASSERT_EQ(vga_int10_calls.size(), 1u);
    const BiosRegisters& call = vga_int10_calls[0];
    EXPECT_EQ(call.eax, 0x0013u);
    // The OR is 0 only if every one of these registers is 0.
    EXPECT_EQ(call.ebx | call.ecx | call.edx | call.esi | call.edi | call.ebp, 0u);
    PcScreen screen;
    pc_get_screen(&screen);
    EXPECT_EQ(screen.mode, PC_VIDEO_13H);
    EXPECT_EQ(screen.width, 320);
    EXPECT_EQ(screen.height, 200);
    EXPECT_EQ(screen.pitch, 320);
    // The 16 colours repeat through all 256 DAC entries, so flag bits above the low nibble leave
    // the shown colour alone: entry 30 equals entry 14.
    for (int i = 0; i < 256; i++) ASSERT_EQ(screen.dac[i][2], Palette[i & 15][2]) << i;
    EXPECT_EQ(pc_pit_channel0_count(), 0x5D37);
    EXPECT_EQ(scr_graphics_on, 1);
}

TEST_F(VgaBackEnd, ReentryAfterTextModeSetsMode13hAgainAndTheBiosClearsTheScreen) {
    scr_enter_graphics(0, nullptr, nullptr);
    scribble_screen();
    // Offset 199 * 320 + 319 = 63999 is the last visible byte. Seeing the junk there first makes
    // the zeros below proof of a clear.
    EXPECT_EQ(pixel(199, 319), 0x5A);
    scr_text_mode();
    EXPECT_EQ(pc_video_mode(), PC_VIDEO_TEXT);
    scr_reenter_graphics();
    EXPECT_EQ(pc_video_mode(), PC_VIDEO_13H);
    EXPECT_EQ(vga_int10_calls.back().eax, 0x0013u);
    for (uint32_t i = 0; i < VGA_SCREEN_BYTES; i++) ASSERT_EQ(pc_video_memory()[i], 0) << i;
    // No colour is -1, so the overscan register is written again after the mode set.
    EXPECT_EQ(scr_last_overscan, -1);
}

// A whole drawn frame as the sequencer hands it over: lines 19-283, border and picture lines
// mixed. Rows 0-199 get lines 51-250 and nothing else is touched.
TEST_F(VgaBackEnd, FrameWritesRows0To199FromRasterLines51To250) {
    scr_enter_graphics(0, nullptr, nullptr);
    scribble_screen();
    // Drops the mode set's own call, so the check at the end covers the frame alone.
    vga_int10_calls.clear();
    scr_frame_start();
    EXPECT_EQ(scr_line_pos, 0u);
    uint8_t shown[320];
    for (int line = 19; line <= 283; line++) {
        if (line % 3 == 0) {
            put_border(line, uint8_t(line & 15));
        } else {
            for (int i = 0; i < 320; i++) shown[i] = uint8_t(line + i);
            put_picture(line, shown, 0x0F);
        }
    }
    EXPECT_EQ(scr_line_pos, VGA_SCREEN_BYTES);
    for (int line = 51; line <= 250; line++) {
        const uint32_t row = line - 51;
        for (uint32_t x = 0; x < 320; x++) {
            const uint8_t want = line % 3 == 0 ? uint8_t(line & 15) : uint8_t(line + x);
            ASSERT_EQ(pixel(row, x), want) << "line " << line << " x " << x;
        }
    }
    // The rest of the 64 KiB window is never written, and no bank is ever selected.
    for (uint32_t i = VGA_SCREEN_BYTES; i < 0x10000; i++) ASSERT_EQ(pc_video_memory()[i], 0) << i;
    EXPECT_TRUE(vga_int10_calls.empty());
}

TEST_F(VgaBackEnd, LinesOutsideTheDisplayWindowWriteNothing) {
    scr_enter_graphics(0, nullptr, nullptr);
    uint8_t shown[320];
    memset(shown, 7, sizeof shown);
    scr_frame_start();
    // 50 and 251 are the nearest lines on either side of the window.
    for (int line : {19, 47, 48, 50, 251, 282, 283}) {
        put_border(line, 3);
        put_picture(line, shown, 3);
    }
    EXPECT_EQ(scr_line_pos, 0u);
    for (uint32_t i = 0; i < VGA_SCREEN_BYTES; i++) ASSERT_EQ(pc_video_memory()[i], 0) << i;
    put_border(51, 3);
    EXPECT_EQ(pixel(0, 0), 3);
    EXPECT_EQ(pixel(0, 319), 3);
    EXPECT_EQ(pixel(1, 0), 0);
}

// A frame that ran past 200 rows (no sequencer does) stops at the screen's end.
TEST_F(VgaBackEnd, RowsPastTheScreenAreDropped) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_frame_start();
    for (int i = 0; i < 210; i++) put_border(100, 9);
    EXPECT_EQ(pixel(199, 319), 9);
    for (uint32_t i = VGA_SCREEN_BYTES; i < 0x10000; i++) ASSERT_EQ(pc_video_memory()[i], 0) << i;
}

TEST_F(VgaBackEnd, FortyCharacterStatusTextSpansColumns0To319OverThePicture) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_frame_start();
    for (int line = 51; line <= 250; line++) put_border(line, 14);
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:;";
    ASSERT_EQ(text.size(), 40u);
    testing::internal::CaptureStdout();
    scr_show_status(text.c_str(), 5);
    scr_draw_status();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int i = 0; i < 40; i++) {
        const uint8_t c = uint8_t(text[i]);
        // Capitals become codes 1-26 (A, 0x41, gives 1); digits and punctuation keep their
        // character value.
        expect_glyph_at(0, 8 * i, c >= 0x41 && c <= 0x5A ? c - 0x40 : c);
    }
    EXPECT_EQ(pixel(8, 0), 14);
    // The next drawn frame paints the picture over it.
    scr_frame_start();
    for (int line = 51; line <= 250; line++) put_border(line, 6);
    for (uint32_t x = 0; x < 320; x++) ASSERT_EQ(pixel(0, x), 6) << x;
}

TEST_F(VgaBackEnd, LedDotLiesOverTheBottomRightCorner) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_frame_start();
    for (int line = 51; line <= 250; line++) put_border(line, 14);
    scr_led_blink();
    scr_draw_led();
    // Row 0 ..OOOO.., row 3 OFFFFFFO: outline black, fill red, corners untouched.
    EXPECT_EQ(pixel(192, 312), 14);
    EXPECT_EQ(pixel(192, 314), 0);
    EXPECT_EQ(pixel(195, 312), 0);
    EXPECT_EQ(pixel(195, 315), 2);
    EXPECT_EQ(pixel(199, 319), 14);
    EXPECT_EQ(pixel(199, 313), 14);
    EXPECT_EQ(pixel(199, 315), 0);
    // One pixel above and one pixel left of the 8 x 8 cell that starts at row 192, column 312.
    EXPECT_EQ(pixel(191, 315), 14);
    EXPECT_EQ(pixel(195, 311), 14);
    // After scr_led_off the red dot is drawn once more dark, until the picture covers it.
    scr_led_off();
    scr_draw_led();
    EXPECT_EQ(pixel(195, 315), 0);
    scr_frame_start();
    for (int line = 51; line <= 250; line++) put_border(line, 5);
    // The dark dot was a single redraw: a further call must leave the new picture's 5 in place.
    scr_draw_led();
    EXPECT_EQ(pixel(195, 315), 5);
}

TEST_F(VgaBackEnd, DrawTextAtXAndY) {
    scr_enter_graphics(0, nullptr, nullptr);
    testing::internal::CaptureStdout();
    // scr_draw_text takes x first, while the pixel helpers take the row first: this is row 40,
    // column 16.
    scr_draw_text(16, 40, "a@`");
    // The last cell that fits, as 312 + 8 = 320 and 192 + 8 = 200.
    scr_draw_text(312, 192, "Z");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_glyph_at(40, 16, 0x101);
    expect_glyph_at(40, 24, 0x40);
    expect_glyph_at(40, 32, 0x60);
    EXPECT_EQ(pixel(40, 15), 0x00);
    expect_glyph_at(192, 312, 0x1A);
}

TEST_F(VgaBackEnd, DrawTextPastTheBoundsPrintsAndStops) {
    struct Case {
        int x, y;
        const char* text;
        int drawn;   // characters drawn before the message
    };
    const Case cases[] = {
        {313, 0, "A", 0},
        {0, 193, "A", 0},
        {-8, 0, "A", 0},
        {0, -1, "A", 0},
        {296, 100, "ABCD", 3},   // 296, 304, 312 drawn; 320 passes the bound
    };
    for (const Case& c : cases) {
        scr_enter_graphics(0, nullptr, nullptr);
        // Leaving and reentering graphics forces a mode set, which clears what an earlier case
        // drew.
        scr_text_mode();
        scr_reenter_graphics();
        testing::internal::CaptureStdout();
        scr_draw_text(c.x, c.y, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Give correct coordinates\n") << c.x;
        for (int i = 0; i < c.drawn; i++) expect_glyph_at(c.y, c.x + 8 * i, c.text[i] - 0x40);
        uint32_t written = 0;
        for (uint32_t i = 0; i < VGA_SCREEN_BYTES; i++) written += pc_video_memory()[i] != 0;
        // The last case has drawn three glyphs before its message, so the empty-screen check
        // applies only to cases that stop at once.
        if (c.drawn == 0) {
            EXPECT_EQ(written, 0u) << c.x << "," << c.y;
        }
    }
}

}  // namespace
