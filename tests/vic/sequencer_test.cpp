// The line states: bad lines and their stolen cycles, DEN and RSEL, open borders, frame skipping,
// the frame-start values and speed sync.
#include "vic_fixture.h"

namespace {

// Every pixel of the screen row of `line` is `colour` (8 border pixels each side included).
bool screen_row_is(int line, uint8_t colour) {
    const uint8_t* row = pc_video_memory() + (line + TEST_PICTURE_ROW_OFFSET) * TEST_ROW_BYTES + 152;
    for (int x = 0; x < 336; x++)
        if (row[x] != colour) return false;
    return true;
}

}  // namespace

TEST_F(VicTest, BadLinesStealFortyThreeCyclesOncePerRow) {
    text_screen();
    start_drawn_frame();
    for (int line = 0; line <= 311; line++) {
        const bool bad = line >= 48 && line <= 247 && (line & 7) == 3;
        ASSERT_EQ(next_line_steal(), bad ? VIC_BAD_LINE_STEAL : 0) << "line " << line;
    }
}

TEST_F(VicTest, BadLinesIn24RowModeAreStolenInTheBorderStates) {
    poke(VIC_CONTROL_1, 0x10 | 3);   // RSEL 0: 24 rows, lines 51-54 in the border state
    poke(VIC_CONTROL_2, 0x08);
    start_drawn_frame();
    finish_line(50);
    EXPECT_EQ(next_line_steal(), VIC_BAD_LINE_STEAL);
    EXPECT_EQ(vic_line_handler, vic_line_top_24_rows);
    EXPECT_EQ(vic_rc, 1);
    finish_line(58);
    EXPECT_EQ(next_line_steal(), VIC_BAD_LINE_STEAL);
    EXPECT_EQ(vic_line_handler, vic_line_display);
}

TEST_F(VicTest, DenClearAtLine48GivesBorderUntilLine250) {
    poke(VIC_CONTROL_1, 0x0B);   // DEN 0
    poke(VIC_BORDER, 14);
    start_drawn_frame();
    finish_line(48);
    poke(VIC_CONTROL_1, 0x1B);   // too late for this frame
    for (int line = 49; line <= 283; line++) ASSERT_EQ(next_line_steal(), 0u) << line;
    for (int line = 19; line <= 283; line++) ASSERT_TRUE(screen_row_is(line, background(14))) << line;
    // The next frame shows the display again.
    finish_frame();
    finish_line(50);
    EXPECT_EQ(next_line_steal(), VIC_BAD_LINE_STEAL);
}

TEST_F(VicTest, RowCounterPassesEightWhenNoLineMatchesTheScroll) {
    text_screen();
    mem_ram[0x3FFF] = 0x81;
    start_drawn_frame();
    finish_line(51);   // bad line with y-scroll 3
    for (int line = 52; line <= 70; line++) {
        // Keep the y-scroll one step ahead of every line so that none is a bad line.
        VicRegisters[VIC_CONTROL_1] = uint8_t(0x18 | ((line + 1) & 7));
        vic_yscroll = (line + 1) & 7;
        finish_line(line);
        if (line >= 59) {
            ASSERT_GT(vic_rc, 8);
            for (int x = 0; x < 320; x++) ASSERT_EQ(display()[x], (x & 7) == 0 || (x & 7) == 7 ? 0 : background(0));
        }
    }
}

TEST_F(VicTest, LowerBorderOpensWhenRselDropsBetween246And250) {
    text_screen();
    poke(VIC_BORDER, 2);
    mem_ram[0x3FFF] = 0;
    // Sprite 0 at Y 255 - 1: its low line byte matches line 255 inside the open border.
    mem_ram[0x07F8] = 0x80;
    memset(mem_ram + 0x2000, 0xFF, 63);
    poke(VIC_SPRITE_ENABLE, 1);
    poke(0, 24);
    poke(1, 254);
    poke(VIC_SPRITE_COLOUR, 7);
    start_drawn_frame();
    finish_line(247);
    poke(VIC_CONTROL_1, 0x13);   // RSEL 0 after 246
    finish_line(283);
    EXPECT_EQ(vic_top_border_handler, vic_line_top_border_sprites);
    EXPECT_EQ(screen_pixel(260, 0), background(7));   // the sprite in the open border
    EXPECT_EQ(screen_pixel(260, 30), background(0));   // idle fill around it
    EXPECT_EQ(screen_pixel(282, 30), background(0));
    EXPECT_TRUE(screen_row_is(283, 0));        // never written: line 282 was the last
    // The next frame draws the upper border as picture lines (idle fill), then closes again.
    poke(VIC_CONTROL_1, 0x1B);
    finish_line(30);
    EXPECT_EQ(screen_pixel(30, 30), background(0));
    EXPECT_EQ(screen_pixel(30, -1), background(2));
    finish_line(283);
    EXPECT_EQ(vic_top_border_handler, vic_line_top_border);
    EXPECT_TRUE(screen_row_is(270, background(2)));
}

TEST_F(VicTest, ClosedLowerBorderWhenRselIsClearAt246) {
    text_screen();
    poke(VIC_BORDER, 2);
    start_drawn_frame();
    finish_line(245);
    poke(VIC_CONTROL_1, 0x13);
    finish_line(246);
    EXPECT_EQ(vic_line_handler, vic_line_bottom_24_rows);
    finish_line(283);
    for (int line = 247; line <= 283; line++) ASSERT_TRUE(screen_row_is(line, background(2))) << line;
    EXPECT_EQ(vic_top_border_handler, vic_line_top_border);
}

TEST_F(VicTest, FirstFrameAfterResetDrawsNothing) {
    text_screen();
    poke(VIC_BORDER, 5);
    finish_frame();
    for (int line = 19; line <= 283; line++) ASSERT_TRUE(screen_row_is(line, 0)) << line;
    finish_frame();
    EXPECT_TRUE(screen_row_is(19, background(5)));
    EXPECT_TRUE(screen_row_is(283, background(5)));
}

TEST_F(VicTest, UpdatesThreeDrawsOneFrameInThree) {
    Updates = 3;
    text_screen();
    poke(VIC_RASTER, 100);
    poke(VIC_IRQ_MASK, 0);
    finish_frame();   // the reset's frame
    int drawn = 0;
    for (int frame = 0; frame < 9; frame++) {
        const bool drawing = vic_line_handler == vic_line_pre_display;
        poke(VIC_BORDER, uint8_t(frame + 1));
        VicRegisters[VIC_IRQ_FLAGS] = 0;
        uint32_t stolen = 0;
        for (int line = 0; line <= 311; line++) stolen += next_line_steal();
        EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS] & VIC_IRQ_RASTER, VIC_IRQ_RASTER) << frame;
        EXPECT_EQ(stolen, drawing ? 25 * VIC_BAD_LINE_STEAL : 0) << frame;
        EXPECT_EQ(screen_pixel(100, -1) == background(uint8_t(frame + 1)), drawing) << frame;
        drawn += drawing;
    }
    EXPECT_EQ(drawn, 3);
}

TEST_F(VicTest, FrameEndRestartsTheCountersAndTheLine) {
    text_screen();
    start_drawn_frame();
    EXPECT_EQ(Rasterline, 0);
    EXPECT_EQ(vic_vcbase, -40);
    EXPECT_EQ(vic_rc, 8);
    finish_line(60);
    EXPECT_EQ(vic_vcbase, 40);
    finish_frame();
    EXPECT_EQ(vic_vcbase, -40);
    EXPECT_EQ(vic_rc, 8);
    EXPECT_EQ(scr_line_pos, 108u * TEST_ROW_BYTES + 152);
}

TEST_F(VicTest, SpeedSyncWaitsForTheTicksAndTakesRefreshesBelowOneAsOne) {
    SyncSpeed = 1;
    for (int refreshes : {0, -5, 1, 2}) {
        Refreshes = refreshes;
        mach_reset();
        finish_frame();   // the reset's frame ends with a sync
        const uint32_t first = vic_last_sync_tick;
        finish_frame();
        finish_frame();
        // Two frames take just under two ticks: one sync of two ticks or two syncs of one.
        EXPECT_EQ(vic_last_sync_tick - first, 2u) << refreshes;
    }
}

// A sync over more ticks than a second holds (-u 100) still waits for all of them.
TEST_F(VicTest, SpeedSyncWaitsForManyTicks) {
    SyncSpeed = 1;
    Refreshes = 100;
    mach_reset();
    finish_frame();   // the reset's frame ends with a sync
    const uint32_t first = vic_last_sync_tick;
    vic_sync_count = 1;   // the next frame end syncs again
    finish_frame();
    EXPECT_GE(vic_last_sync_tick - first, 100u);
}

TEST_F(VicTest, NoWaitWithSpeedSyncOff) {
    const uint64_t start = pc_clock_us();
    for (int i = 0; i < 5; i++) finish_frame();
    // Only the frame ends advance the virtual clock: five frames of 19,656 cycles.
    EXPECT_LT(pc_clock_us() - start, 5u * 20000u + 1000u);
}

// The video counter is 10 bits: a row that starts near its end wraps to the matrix start.
TEST_F(VicTest, BadLineFetchWrapsAtTheEndOfTheMatrix) {
    poke(VIC_CONTROL_1, 0x18);   // y-scroll 0: line 48 is a bad line
    poke(VIC_MEMORY_POINTERS, 0x14);
    for (int i = 0; i < 1024; i++) {
        mem_ram[0x0400 + i] = uint8_t(i);
        mem_colour_ram[i] = uint8_t((i & 15) << 4);
    }
    start_drawn_frame();
    finish_line(47);
    vic_vcbase = 1000;
    vic_rc = 0;
    finish_line(48);
    for (int i = 0; i < 40; i++) {
        const int offset = (1000 + i) & 1023;
        ASSERT_EQ(vic_matrix_line[i], (offset & 0xFF) * 8) << i;
        ASSERT_EQ(vic_colour_row[i], offset & 15) << i;
    }
}

TEST_F(VicTest, LateYScrollWriteAtLine51MovesTheCounterWrapped) {
    text_screen();
    poke(VIC_CONTROL_1, 0x1B);
    start_drawn_frame();
    finish_line(50);
    Cycle = VicAction - 40;   // 40 cycles before line 51's event
    vic_vcbase = 1000;
    poke(VIC_CONTROL_1, 0x1A);
    EXPECT_EQ(vic_rc, 7);
    EXPECT_EQ(vic_vcbase, (1000 + 40 + 12) & 1023);
}
