// Sprites over a character screen: windows, expansion, multicolour, priority, collisions and
// their interrupts, DMA cycles, and the line margins.
#include "vic_fixture.h"

namespace {

constexpr uint8_t BG = 6;
constexpr uint8_t SOLID_CHAR = 1;   // glyph of all ones in the RAM character set at $3000

struct VicSprites : VicTest {
    void SetUp() override {
        VicTest::SetUp();
        poke(VIC_CONTROL_1, 0x1B);
        poke(VIC_CONTROL_2, 0x08);
        poke(VIC_MEMORY_POINTERS, 0x1C);   // matrix $0400, characters $3000 in RAM
        poke(VIC_BACKGROUND_0, BG);
        memset(mem_ram + 0x3000 + SOLID_CHAR * 8, 0xFF, 8);
    }
    // Sprite n from block 128 + n at (x, y), enabled.
    static void sprite(int n, int x, int y, uint8_t colour) {
        mem_ram[0x07F8 + n] = uint8_t(128 + n);
        poke(2 * n, uint8_t(x));
        poke(VIC_SPRITE_X_MSB, uint8_t((VicRegisters[VIC_SPRITE_X_MSB] & ~(1 << n)) | ((x >> 8) << n)));
        poke(2 * n + 1, uint8_t(y));
        poke(VIC_SPRITE_COLOUR + n, colour);
        poke(VIC_SPRITE_ENABLE, uint8_t(VicRegisters[VIC_SPRITE_ENABLE] | (1 << n)));
    }
    static uint8_t* data(int n) { return mem_ram + (128 + n) * 64; }
    static void fill_data(int n, uint8_t value) { memset(data(n), value, 63); }
    // The display byte of sprite X position x (at x-scroll 0).
    static uint8_t at(int x) { return display()[x - 24]; }
    static uint8_t sprite_pixel(int n, uint8_t colour) { return uint8_t(colour | (n << PIXEL_SPRITE_SHIFT)); }
};

}  // namespace

TEST_F(VicSprites, WindowOfTwentyOneLinesAndItsRows) {
    for (int r = 0; r < 21; r++) {
        data(0)[3 * r] = uint8_t(r + 1);
        data(0)[3 * r + 2] = 0x01;
    }
    sprite(0, 100, 50, 1);
    start_drawn_frame();
    for (int line = 51; line <= 72; line++) {
        finish_line(line);
        const int r = line - 51;
        for (int i = 0; i < 24; i++) {
            bool set = line <= 71 && ((i < 8 && ((r + 1) & (0x80 >> i))) || i == 23);
            ASSERT_EQ(at(100 + i), set ? background(1) : background(BG)) << "line " << line << " pixel " << i;
        }
    }
}

TEST_F(VicSprites, YExpansionRepeatsEachRowAndXExpansionDoublesEachPixel) {
    for (int r = 0; r < 21; r++) data(0)[3 * r] = uint8_t(r + 1);
    sprite(0, 100, 50, 1);
    poke(VIC_SPRITE_Y_EXPAND, 1);
    poke(VIC_SPRITE_X_EXPAND, 1);
    start_drawn_frame();
    for (int line = 51; line <= 93; line++) {
        finish_line(line);
        const int r = (line - 51) / 2;
        for (int i = 0; i < 48; i++) {
            const bool set = line <= 92 && i < 16 && ((r + 1) & (0x80 >> (i / 2)));
            ASSERT_EQ(at(100 + i), set ? background(1) : background(BG)) << "line " << line << " pixel " << i;
        }
    }
}

TEST_F(VicSprites, MulticolourPairs) {
    for (int r = 0; r < 21; r++) data(3)[3 * r] = 0x1B;   // pairs 00 01 10 11
    sprite(3, 100, 60, 2);
    poke(VIC_SPRITE_MC_0, 4);
    poke(VIC_SPRITE_MC_1, 5);
    poke(VIC_SPRITE_MULTICOLOUR, 1 << 3);
    start_drawn_frame();
    finish_line(61);
    const uint8_t c4 = background(sprite_pixel(3, 4)), c2 = background(sprite_pixel(3, 2)),
                  c5 = background(sprite_pixel(3, 5));
    const uint8_t want[8] = {background(BG), background(BG), c4, c4, c2, c2, c5, c5};
    for (int i = 0; i < 8; i++) EXPECT_EQ(at(100 + i), want[i]) << i;
    // X-expanded, each pair covers four pixels.
    poke(VIC_SPRITE_X_EXPAND, 1 << 3);
    finish_line(62);
    for (int i = 0; i < 16; i++) EXPECT_EQ(at(100 + i), want[i / 2]) << i;
}

TEST_F(VicSprites, PriorityBehindTheForeground) {
    mem_ram[0x0400 + 40 + 10] = SOLID_CHAR;   // row 1, column 10: x 80-87, lines 59-66
    mem_colour_ram[40 + 10] = 7 << 4;
    fill_data(2, 0xFF);
    sprite(2, 24 + 76, 55, 3);   // covers x 76-99
    poke(VIC_SPRITE_PRIORITY, 1 << 2);
    start_drawn_frame();
    finish_line(60);
    EXPECT_EQ(display()[79], background(3) | (2 << PIXEL_SPRITE_SHIFT));   // over background: shows
    EXPECT_EQ(display()[80], 7 | (2 << PIXEL_SPRITE_SHIFT));               // foreground stays
    EXPECT_EQ(peek(VIC_SPRITE_BACKGROUND), 1 << 2);
    // In front it covers the character and takes on the foreground flag.
    poke(VIC_SPRITE_PRIORITY, 0);
    finish_line(61);
    EXPECT_EQ(display()[80], 3 | (2 << PIXEL_SPRITE_SHIFT));
    EXPECT_EQ(display()[79], background(3) | (2 << PIXEL_SPRITE_SHIFT));
}

TEST_F(VicSprites, LowerNumberedSpriteLiesOnTopAndBothCollide) {
    fill_data(2, 0xFF);
    fill_data(5, 0xFF);
    sprite(2, 100, 60, 2);
    sprite(5, 110, 60, 5);
    poke(VIC_IRQ_MASK, VIC_IRQ_SPRITE_SPRITE);
    start_drawn_frame();
    finish_line(61);
    EXPECT_EQ(at(125), background(5) | (5 << PIXEL_SPRITE_SHIFT));
    EXPECT_EQ(at(110), background(2) | (2 << PIXEL_SPRITE_SHIFT));
    EXPECT_EQ(VicRegisters[VIC_SPRITE_SPRITE], (1 << 2) | (1 << 5));
    EXPECT_EQ(VicRegisters[VIC_SPRITE_BACKGROUND], 0);
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS] & ~VIC_IRQ_RASTER, VIC_IRQ_REQUESTED | VIC_IRQ_SPRITE_SPRITE);
    EXPECT_EQ(cpu_irq_line, 1);
    // The flag comes back on every sprite line until the collision register is read.
    poke(VIC_IRQ_FLAGS, 0xFF);
    EXPECT_EQ(cpu_irq_line, 0);
    finish_line(62);
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS] & VIC_IRQ_SPRITE_SPRITE, VIC_IRQ_SPRITE_SPRITE);
    poke(VIC_IRQ_FLAGS, 0xFF);
    EXPECT_EQ(peek(VIC_SPRITE_SPRITE), (1 << 2) | (1 << 5));
    EXPECT_EQ(peek(VIC_SPRITE_SPRITE), 0);
    poke(VIC_SPRITE_ENABLE, 1 << 2);   // sprite 5 is still displayed; it ends with its window
    finish_line(63);
    EXPECT_EQ(VicRegisters[VIC_SPRITE_SPRITE], (1 << 2) | (1 << 5));
    EXPECT_EQ(at(125), background(5) | (5 << PIXEL_SPRITE_SHIFT));
}

TEST_F(VicSprites, BackgroundCollisionRaisesItsInterrupt) {
    mem_ram[0x0400 + 40 + 10] = SOLID_CHAR;
    fill_data(1, 0xFF);
    sprite(1, 24 + 70, 58, 1);
    poke(VIC_IRQ_MASK, VIC_IRQ_SPRITE_BACKGROUND);
    start_drawn_frame();
    finish_line(58);
    EXPECT_EQ(VicRegisters[VIC_SPRITE_BACKGROUND], 0);   // no character under it yet
    finish_line(59);
    EXPECT_EQ(VicRegisters[VIC_SPRITE_BACKGROUND], 1 << 1);
    EXPECT_EQ(VicRegisters[VIC_IRQ_FLAGS] & ~VIC_IRQ_RASTER, VIC_IRQ_REQUESTED | VIC_IRQ_SPRITE_BACKGROUND);
    EXPECT_EQ(cpu_irq_line, 1);
}

TEST_F(VicSprites, DmaCyclesDependOnTheDistanceBetweenSprites) {
    struct Case {
        int first, second;
        uint32_t cycles;
    };
    const Case cases[] = {{7, 6, 5 + 2}, {7, 5, 5 + 4}, {7, 3, 5 + 5}, {4, 4, 5}};
    for (const Case& c : cases) {
        mach_reset();
        poke(VIC_SPRITE_ENABLE, 0);
        sprite(c.first, 100, 51, 1);
        sprite(c.second, 400, 51, 1);   // beyond X 344: not drawn, still fetched
        start_drawn_frame();
        finish_line(51);                // line 51 is a bad line; 52 is not
        EXPECT_EQ(next_line_steal(), c.cycles) << c.first << " " << c.second;
    }
}

TEST_F(VicSprites, SpriteStartedInTheUpperBorderShowsItsMiddleRow) {
    for (int r = 0; r < 21; r++) data(0)[3 * r] = uint8_t(r + 1);
    sprite(0, 100, 40, 1);   // lines 41-61
    start_drawn_frame();
    finish_line(51);
    EXPECT_EQ(at(100 + 4), background(1));   // row 10: 0x0B = 00001011
    EXPECT_EQ(at(100 + 5), background(BG));
    // 24 rows: the display starts at line 55 with row 14 (0x0F).
    poke(VIC_CONTROL_1, 0x13);
    finish_frame();
    finish_line(55);
    for (int i = 0; i < 8; i++) EXPECT_EQ(at(100 + i), i >= 4 ? background(1) : background(BG)) << i;
}

TEST_F(VicSprites, NoSpriteIsDrawnWithEnableClear) {
    fill_data(0, 0xFF);
    sprite(0, 100, 60, 1);
    start_drawn_frame();
    finish_line(61);
    EXPECT_EQ(at(100), background(1));
    poke(VIC_SPRITE_ENABLE, 0);
    finish_line(62);
    EXPECT_EQ(at(100), background(BG));
}

// In 38 columns the border covers only part of the left margin: after a sprite line the whole
// margin is cleared, so a later sprite there finds no trace of the earlier one.
TEST_F(VicSprites, LeftMarginHoldsNoStaleSpriteCodes) {
    poke(VIC_CONTROL_2, 0x00);   // 38 columns
    fill_data(3, 0xFF);
    fill_data(1, 0xFF);
    sprite(3, 16, 50, 3);   // lines 51-71, x 16-39: margin and the first pixels
    sprite(1, 16, 71, 1);   // starts on line 72
    start_drawn_frame();
    finish_line(71);
    EXPECT_EQ(peek(VIC_SPRITE_SPRITE), 0);
    finish_line(72);
    EXPECT_EQ(peek(VIC_SPRITE_SPRITE), 0);
    // Shown pixels 0-6 are border, over the sprite too.
    EXPECT_EQ(screen_pixel(72, 0), background(0));
    EXPECT_EQ(screen_pixel(72, 6), background(0));
    EXPECT_EQ(screen_pixel(72, 7), background(sprite_pixel(1, 1)));
}

// In 40 columns with x-scroll, the pixels scrolled in at the left show background, and a sprite
// at X 24 covers them.
TEST_F(VicSprites, SpriteAtTheLeftEdgeShowsInTheScrolledInPixels) {
    poke(VIC_CONTROL_2, 0x08 | 3);
    fill_data(0, 0xFF);
    sprite(0, 24, 60, 1);
    start_drawn_frame();
    finish_line(60);
    for (int x = 0; x < 3; x++) EXPECT_EQ(screen_pixel(60, x), background(BG)) << x;
    finish_line(61);
    for (int x = 0; x < 24; x++) EXPECT_EQ(screen_pixel(61, x), background(1)) << x;
    EXPECT_EQ(screen_pixel(61, 24), background(BG));
}
