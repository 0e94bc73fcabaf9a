/*
 * Exercises the palette, overscan colour, mode switches, glyph lookup, status line and drive LED
 * on a virtual PC, and reads the results back from its registers and frame buffer. The services
 * keep their state in globals: one call sets a state, such as scr_show_status or scr_led_blink,
 * and each later draw call advances it by one frame. To prove that a call wrote nothing, a test
 * changes a pixel or register behind the service's back and expects the change to survive.
 */
#include <string>

#include "display_fixture.h"

namespace {

using DisplayServices = DisplayTest;

// Entry i takes colour i & 15, so the upper four bits of a pixel do not change what it shows: 0x86
// looks like 6.
TEST_F(DisplayServices, PaletteFillsAll256RegistersWithTheSixteenColoursRepeated) {
    scr_enter_graphics(0, nullptr, nullptr);
    PcScreen screen;
    pc_get_screen(&screen);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) ASSERT_EQ(screen.dac[i][c], Palette[i & 15][c]) << "entry " << i;
    EXPECT_EQ(screen.dac[14][2], 0x3F);   // light blue
    EXPECT_EQ(screen.dac[0x86][2], 0x27); // a flagged byte shows blue
}

TEST_F(DisplayServices, OverscanWriteResetsTheAttributeFlipFlopFirst) {
    // Leave the attribute controller expecting a data byte; the 0x3DA read must undo that.
    pc_inb(0x3DA);
    // Port 0x3C0 takes index and data in turn. This write is the index, so without a read of 0x3DA
    // the service's own index would be stored as data and its colour taken as an index.
    pc_outb(0x3C0, 0x31);
    scr_set_overscan(7);
    EXPECT_EQ(pc_overscan(), 7);
    scr_set_overscan(0x0E);
    EXPECT_EQ(pc_overscan(), 0x0E);
}

TEST_F(DisplayServices, OverscanIsWrittenOnlyWhenD020Changes) {
    scr_update_overscan(5);
    EXPECT_EQ(pc_overscan(), 5);
    EXPECT_EQ(scr_last_overscan, 5);
    scr_set_overscan(9);                 // behind the service's back
    scr_update_overscan(5);              // unchanged: no write
    EXPECT_EQ(pc_overscan(), 9);
    scr_update_overscan(6);
    EXPECT_EQ(pc_overscan(), 6);
}

TEST_F(DisplayServices, ReenteringGraphicsRewritesTheOverscanAtTheNextFrameEnd) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_update_overscan(3);
    scr_text_mode();
    scr_reenter_graphics();
    // No colour equals -1, so the next update writes even if the colour is the same as before the
    // mode change. The overscan is set to 0 below to make that write visible.
    EXPECT_EQ(scr_last_overscan, -1);
    scr_set_overscan(0);
    scr_update_overscan(3);
    EXPECT_EQ(pc_overscan(), 3);
}

// The timer runs at about 1193182 Hz, and 0x5D37 is 23863, which gives 50.0 interrupts a second.
TEST_F(DisplayServices, EnterGraphicsSetsTheTimerTo50HzAndReenterDoesNot) {
    scr_reenter_graphics();
    EXPECT_EQ(scr_graphics_on, 1);
    EXPECT_NE(pc_pit_channel0_count(), 0x5D37);
    scr_text_mode();
    scr_enter_graphics(0, nullptr, nullptr);
    EXPECT_EQ(pc_pit_channel0_count(), 0x5D37);
}

TEST_F(DisplayServices, EnterGraphicsAfterReenterDoesNothing) {
    scr_reenter_graphics();
    // A mode set clears the frame buffer, so this pixel survives only if scr_enter_graphics
    // returns early because graphics are already on.
    poke_pixel(200, 300, 0x0A);
    scr_enter_graphics(0, nullptr, nullptr);
    EXPECT_EQ(pixel(200, 300), 0x0A);             // no second mode set
    EXPECT_NE(pc_pit_channel0_count(), 0x5D37);   // and no timer write
}

TEST_F(DisplayServices, TextModeCallsTheBiosOnlyOnce) {
    scr_text_mode();                               // graphics were never on
    scr_enter_graphics(0, nullptr, nullptr);
    scr_text_mode();
    EXPECT_EQ(pc_video_mode(), PC_VIDEO_TEXT);
    EXPECT_EQ(scr_graphics_on, 0);
    pc_pokew(PC_TEXT_BUFFER, 0x1E41);
    scr_text_mode();                               // a second mode set would clear the text
    EXPECT_EQ(pc_peekw(PC_TEXT_BUFFER), 0x1E41);
}

struct GlyphCase {
    uint8_t character;
    unsigned code;
};

TEST_F(DisplayServices, GlyphRuleMapsCharactersToScreenCodes) {
    const GlyphCase cases[] = {
        {0x41, 0x01}, {0x5A, 0x1A}, {0x5F, 0x1F},    // upper case and [\]^_ -> 1-31
        {0x61, 0x101}, {0x7A, 0x11A}, {0x7F, 0x11F}, // lower case -> second set
        {0x40, 0x40}, {0x60, 0x60},                  // graphic symbols of the first set
        {0x20, 0x20}, {0x30, 0x30}, {0x3F, 0x3F},    // blank, digits, punctuation as they are
        {0x80, 0x80}, {0xC1, 0xC1}, {0xFF, 0xFF},    // codes above 127 as unsigned bytes
    };
    // A glyph takes eight bytes, so code 0x101 starts at offset 0x808, in the second 2 KB of the
    // ROM.
    for (const GlyphCase& c : cases)
        EXPECT_EQ(scr_glyph(c.character) - mem_char_rom, static_cast<ptrdiff_t>(c.code * 8))
            << "character " << int(c.character);
}

// ---- Status line ----

TEST_F(DisplayServices, StatusTextIsDrawnAboveThePictureAndBlankedAtItsLastFrame) {
    scr_enter_graphics(0, nullptr, nullptr);
    // Each draw first lowers the count and shows the text while it is still above zero. A count of
    // 3 therefore gives two visible frames, and the third draw overwrites the text with blanks.
    scr_show_status("Hi 5", 3);
    scr_draw_status();
    EXPECT_EQ(scr_status_frames, 2);
    expect_glyph_at(0, 152, 0x08);         // H
    expect_glyph_at(0, 160, 0x109);        // i
    // Code 0x20 has a pattern of its own in the test ROM (row 0 is 0xA1), so a drawn blank can be
    // told from untouched pixels.
    expect_glyph_at(0, 168, 0x20);
    expect_glyph_at(0, 176, 0x35);
    EXPECT_EQ(pixel(0, 184), 0);           // nothing past the text
    scr_draw_status();
    expect_glyph_at(0, 152, 0x08);
    scr_draw_status();                     // the last frame end blanks it
    EXPECT_EQ(scr_status_frames, 0);
    EXPECT_STREQ(scr_status_text, "    ");
    for (uint32_t column = 152; column < 184; column += 8) expect_glyph_at(0, column, 0x20);
    poke_pixel(3, 152, 0x0C);
    scr_draw_status();                     // idle: nothing drawn
    EXPECT_EQ(pixel(3, 152), 0x0C);
}

TEST_F(DisplayServices, StatusForOneFrameIsNeverSeenAndZeroFramesDrawNothing) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_show_status("A", 0);
    scr_draw_status();
    EXPECT_STREQ(scr_status_text, "A");
    // Row 1 of glyph 1 is 53, an odd value that would light column 159, so a drawn A would be
    // noticed here.
    for (int r = 0; r < 8; r++) EXPECT_EQ(pixel(r, 152 + 7), 0);
    scr_show_status("A", 1);
    scr_draw_status();
    expect_glyph_at(0, 152, 0x20);
    scr_show_status("A", -5);   // taken as 0, not as a count that never reaches 0
    EXPECT_EQ(scr_status_frames, 0);
}

TEST_F(DisplayServices, StatusTextKeepsItsFirst40CharactersAsUnsignedBytes) {
    scr_enter_graphics(0, nullptr, nullptr);
    std::string text(45, '0');
    // As a signed char this byte is negative. It must still select glyph 0xC1 and not an address
    // before the ROM.
    text[0] = static_cast<char>(0xC1);
    text[39] = '9';
    scr_show_status(text.c_str(), 2);
    EXPECT_EQ(strlen(scr_status_text), 40u);
    EXPECT_EQ(scr_status_text[40], 0);
    testing::internal::CaptureStdout();
    scr_draw_status();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_glyph_at(0, 152, 0xC1);
    expect_glyph_at(0, 152 + 39 * 8, 0x39);
    for (int r = 0; r < 8; r++) EXPECT_EQ(pixel(r, 472), 0);
}

TEST_F(DisplayServices, NewStatusReplacesTextAndCount) {
    scr_show_status("LONGER TEXT", 50);
    scr_show_status("OK", 2);
    EXPECT_STREQ(scr_status_text, "OK");
    EXPECT_EQ(scr_status_frames, 2);
    // Index 5 held the R of LONGER, so the rest of the buffer is cleared and not just cut off
    // after the new text.
    EXPECT_EQ(scr_status_text[5], 0);
}

TEST_F(DisplayServices, ShorterTextAndExpiryBlankEverythingTheLongerTextShowed) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_show_status("sound off", 50);
    scr_draw_status();
    expect_glyph_at(0, 152 + 8 * 8, 0x106);   // f
    scr_show_status("sound on", 3);
    scr_draw_status();
    expect_glyph_at(0, 152 + 7 * 8, 0x10E);   // n
    expect_glyph_at(0, 152 + 8 * 8, 0x20);    // the f of "off" blanked
    EXPECT_STREQ(scr_status_text, "sound on");
    scr_show_status("ab", 2);
    scr_draw_status();
    for (uint32_t column = 152 + 2 * 8; column < 152 + 8 * 8; column += 8) expect_glyph_at(0, column, 0x20);
    // The ninth cell was last used by "sound off". Blanking has to cover the width of the text
    // shown just before, not the widest one so far, so this pixel must survive. Glyphs draw only 0
    // and 1, so 0x0C cannot come from them.
    poke_pixel(0, 152 + 8 * 8, 0x0C);         // outside what "sound on" and "ab" covered
    scr_show_status("sound on", 50);
    scr_draw_status();
    scr_show_status("x", 1);                  // expires at once: blanks over all of "sound on"
    scr_draw_status();
    for (uint32_t column = 152; column < 152 + 8 * 8; column += 8) expect_glyph_at(0, column, 0x20);
    EXPECT_EQ(pixel(0, 152 + 8 * 8), 0x0C);
    EXPECT_EQ(scr_status_shown, 0);
}

// ---- Drive LED ----

constexpr uint32_t LED_ROW = 393, LED_COLUMN = 144;

// Samples a pixel inside the dot: 2 while it is lit, 0 once it has been drawn dark.
uint8_t led_fill() { return DisplayTest::pixel(LED_ROW + 3, LED_COLUMN + 3); }

TEST_F(DisplayServices, LedBlinksRedFor49FramesThenDarkFor50) {
    scr_enter_graphics(0, nullptr, nullptr);
    poke_pixel(LED_ROW, LED_COLUMN, 0x0D);          // a corner the dot leaves alone
    poke_pixel(LED_ROW + 1, LED_COLUMN + 1, 0x0D);  // outline
    scr_led_blink();
    for (int frame = 1; frame <= 49; frame++) {
        scr_draw_led();
        ASSERT_EQ(led_fill(), 2) << "frame " << frame;
    }
    EXPECT_EQ(pixel(LED_ROW, LED_COLUMN), 0x0D);
    EXPECT_EQ(pixel(LED_ROW + 1, LED_COLUMN + 1), 0);
    EXPECT_EQ(pixel(LED_ROW + 1, LED_COLUMN + 2), 2);
    EXPECT_EQ(pixel(LED_ROW + 7, LED_COLUMN + 5), 0);
    // The cycle is 99 frames long, 49 red and 50 dark, so the 100th drawing is red again.
    for (int frame = 50; frame <= 99; frame++) {
        scr_draw_led();
        ASSERT_EQ(led_fill(), 0) << "frame " << frame;
    }
    scr_draw_led();
    EXPECT_EQ(led_fill(), 2);
}

TEST_F(DisplayServices, LedCellMatchesTheDotPattern) {
    scr_enter_graphics(0, nullptr, nullptr);
    // The cell is filled with 0x0F first, so that the black outline (0) can be told from the
    // corners the dot leaves untouched.
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t c = 0; c < 8; c++) poke_pixel(LED_ROW + r, LED_COLUMN + c, 0x0F);
    scr_led_blink();
    scr_draw_led();
    static const char* const expected[8] = {
        "..OOOO..", ".OFFFFO.", "OFFFFFFO", "OFFFFFFO",
        "OFFFFFFO", "OFFFFFFO", ".OFFFFO.", "..OOOO..",
    };
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t c = 0; c < 8; c++) {
            const char k = expected[r][c];
            EXPECT_EQ(pixel(LED_ROW + r, LED_COLUMN + c), k == '.' ? 0x0F : k == 'F' ? 2 : 0)
                << r << "," << c;
        }
}

TEST_F(DisplayServices, LedOffDarkensARedDotOnceThenDrawsNothing) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_led_blink();
    scr_draw_led();
    scr_led_off();
    scr_draw_led();
    EXPECT_EQ(led_fill(), 0);
    poke_pixel(LED_ROW + 3, LED_COLUMN + 3, 0x09);
    scr_draw_led();
    EXPECT_EQ(led_fill(), 0x09);
}

TEST_F(DisplayServices, LedOffAfterADarkDrawingDrawsNothing) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_led_blink();
    // The dot is already dark, so switching off leaves no drawing pending and even the first draw
    // after it must keep the 0x09.
    for (int i = 0; i < 50; i++) scr_draw_led();   // the 50th is dark
    scr_led_off();
    poke_pixel(LED_ROW + 3, LED_COLUMN + 3, 0x09);
    scr_draw_led();
    EXPECT_EQ(led_fill(), 0x09);
}

TEST_F(DisplayServices, BlinkWhileBlinkingRestartsThePhase) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_led_blink();
    for (int i = 0; i < 60; i++) scr_draw_led();   // in the dark phase
    EXPECT_EQ(led_fill(), 0);
    scr_led_blink();
    for (int i = 0; i < 49; i++) scr_draw_led();
    EXPECT_EQ(led_fill(), 2);
    scr_draw_led();
    EXPECT_EQ(led_fill(), 0);
}

TEST_F(DisplayServices, BlinkAfterOffTakesOverBeforeTheDarkDrawing) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_led_blink();
    scr_draw_led();
    scr_led_off();
    scr_led_blink();
    scr_draw_led();
    EXPECT_EQ(led_fill(), 2);
    // The first blink had already used one frame, so 49 after this single draw shows that the
    // count started afresh.
    EXPECT_EQ(scr_led_count, 49);
}

}  // namespace
