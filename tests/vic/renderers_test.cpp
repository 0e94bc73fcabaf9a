// The display modes, line by line in LineBuffer, against pixels computed here from memory.
#include "vic_fixture.h"

namespace {

// Four different nonzero colours, so a mixed-up background register shows and none looks like the
// invalid modes' 0.
constexpr uint8_t BG0 = 6, BG1 = 2, BG2 = 5, BG3 = 9;
constexpr uint32_t BITMAP = 0x2000;

uint8_t matrix_byte(int row, int col) { return mem_ram[0x0400 + row * 40 + col]; }
// Colour RAM keeps its colour in the upper nibble of each byte.
uint8_t colour_of(int row, int col) { return mem_colour_ram[row * 40 + col] >> 4; }
bool bit_at(uint8_t g, int x) { return (g >> (7 - (x & 7))) & 1; }
// Masking with 6 gives both pixels of a pair the same shift: x 2 and 3 both read bits 5 and 4.
uint8_t pair_at(uint8_t g, int x) { return (g >> (6 - (x & 6))) & 3; }
// The flag keeps a background pixel distinct from a foreground pixel of the same colour.
uint8_t bg(uint8_t c) { return uint8_t(c | PIXEL_BACKGROUND); }

uint8_t model_text(int row, int rc, int x) {
    const int col = x / 8;
    return bit_at(vic_test_glyph(matrix_byte(row, col), rc), x) ? colour_of(row, col) : bg(BG0);
}
// The top two bits of the matrix byte choose the background and the low six the glyph: 0xC5 is
// glyph 5 on BG3.
uint8_t model_ecm(int row, int rc, int x) {
    const int col = x / 8;
    const uint8_t m = matrix_byte(row, col);
    static const uint8_t backgrounds[4] = {BG0, BG1, BG2, BG3};
    return bit_at(vic_test_glyph(m & 63, rc), x) ? colour_of(row, col) : bg(backgrounds[m >> 6]);
}
// Bit 3 of the cell's colour decides per cell: colour 3 gives single pixels in colour 3, colour 11
// gives pixel pairs whose value 3 is also colour 3. Pair values 0 and 1 count as background, 2 and
// 3 as foreground.
uint8_t model_mc_text(int row, int rc, int x) {
    const int col = x / 8;
    const uint8_t g = vic_test_glyph(matrix_byte(row, col), rc);
    const uint8_t c = colour_of(row, col);
    if (!(c & 8)) return bit_at(g, x) ? uint8_t(c & 7) : bg(BG0);
    const uint8_t colours[4] = {bg(BG0), bg(BG1), BG2, uint8_t(c & 7)};
    return colours[pair_at(g, x)];
}
uint8_t bitmap_byte(int row, int rc, int col) { return mem_ram[BITMAP + (row * 40 + col) * 8 + rc]; }
uint8_t model_bitmap(int row, int rc, int x) {
    const int col = x / 8;
    const uint8_t m = matrix_byte(row, col);
    return bit_at(bitmap_byte(row, rc, col), x) ? uint8_t(m >> 4) : bg(m & 15);
}
// Pair value 1 takes the matrix byte's upper nibble and still counts as background; 2 takes the
// lower nibble and 3 the colour RAM.
uint8_t model_mc_bitmap(int row, int rc, int x) {
    const int col = x / 8;
    const uint8_t m = matrix_byte(row, col);
    const uint8_t colours[4] = {bg(BG0), bg(m >> 4), uint8_t(m & 15), colour_of(row, col)};
    return colours[pair_at(bitmap_byte(row, rc, col), x)];
}
// Plain 0 without the background flag, whatever the memory holds.
uint8_t model_invalid(int, int, int) { return 0; }

struct ModeCase {
    const char* name;
    uint8_t d011, d016, d018;
    uint8_t (*model)(int row, int rc, int x);
};

// In d011, 0x40 selects extended colour and 0x20 the bitmap; in d016, 0x10 selects multicolour.
// Both d018 values put the matrix at 0x0400; 0x14 takes characters from the ROM, 0x18 puts the
// bitmap at 0x2000.
const ModeCase MODES[] = {
    {"Text", 0x1B, 0x08, 0x14, model_text},
    {"MulticolourText", 0x1B, 0x18, 0x14, model_mc_text},
    {"ExtendedColourText", 0x5B, 0x08, 0x14, model_ecm},
    {"Bitmap", 0x3B, 0x08, 0x18, model_bitmap},
    {"MulticolourBitmap", 0x3B, 0x18, 0x18, model_mc_bitmap},
    {"InvalidEcmMulticolour", 0x5B, 0x18, 0x14, model_invalid},
    {"InvalidEcmBitmap", 0x7B, 0x08, 0x18, model_invalid},
    {"InvalidAll", 0x7B, 0x18, 0x18, model_invalid},
};

struct VicModes : VicTest, ::testing::WithParamInterface<ModeCase> {};

}  // namespace

TEST_P(VicModes, RendersEveryLineOfTheDisplayWindow) {
    const ModeCase& mode = GetParam();
    // The step of 7 is odd, so the 1000 cells run through all 256 codes. Without i / 40 the
    // colours would repeat every second row.
    for (int i = 0; i < 1000; i++) {
        mem_ram[0x0400 + i] = uint8_t(i * 7 + 3);
        mem_colour_ram[i] = uint8_t(((i * 5 + i / 40) & 15) << 4);
    }
    // 13 * 256 is 0 modulo 256, so without i >> 8 each 256-byte block would be the same and a
    // fetch from the wrong block could pass.
    for (int i = 0; i < 8000; i++) mem_ram[BITMAP + i] = uint8_t(i * 13 + 7 + (i >> 8));
    poke(VIC_BACKGROUND_0, BG0);
    poke(VIC_BACKGROUND_1, BG1);
    poke(VIC_BACKGROUND_2, BG2);
    poke(VIC_BACKGROUND_3, BG3);
    poke(VIC_CONTROL_1, mode.d011);
    poke(VIC_CONTROL_2, mode.d016);
    poke(VIC_MEMORY_POINTERS, mode.d018);
    start_drawn_frame();
    // y-scroll 3: the first bad line is 51, row r starts at line 51 + 8r.
    for (int line = 51; line <= 250; line++) {
        // The buffer holds one line at a time, so each is compared before the next is run.
        finish_line(line);
        const int row = (line - 51) / 8, rc = (line - 51) % 8;
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(display()[x], mode.model(row, rc, x)) << mode.name << " line " << line << " x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, VicModes, ::testing::ValuesIn(MODES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VicTest, IdleLineRepeatsLastBankByte) {
    mem_ram[0x3FFF] = 0xA5;
    mem_ram[0x39FF] = 0x0F;
    poke(VIC_BACKGROUND_0, 3);
    vic_render_idle();
    for (int x = 0; x < 320; x++) ASSERT_EQ(display()[x], bit_at(0xA5, x) ? 0 : bg(3)) << x;
    // With ECM set, address bits 9 and 10 are forced low: 0x3FFF becomes 0x39FF.
    poke(VIC_CONTROL_1, VIC_CR1_ECM);
    vic_render_idle();
    for (int x = 0; x < 320; x++) ASSERT_EQ(display()[x], bit_at(0x0F, x) ? 0 : bg(3)) << x;
}

TEST_F(VicTest, CharacterGeneratorComesFromRomInBanksZeroAndTwoOnly) {
    poke(VIC_MEMORY_POINTERS, 0x14);
    EXPECT_EQ(vic_char_base, mem_char_rom);
    poke(VIC_MEMORY_POINTERS, 0x16);
    EXPECT_EQ(vic_char_base, mem_char_rom + 0x800);
    EXPECT_EQ(vic_matrix_base, mem_ram + 0x0400);
    // Bank 2 ($8000): CIA2 port A outputs 01 on the bank bits.
    Cia2.regs[CIA_DDRA] = 0x03;
    // The bank is the inverse of the two port bits: 01 gives bank 2, 10 gives bank 1. Writing the
    // CIA fields directly bypasses any register write, hence the explicit vic_set_pointers.
    Cia2.regs[CIA_PRA] = 0x01;
    vic_set_pointers();
    EXPECT_EQ(vic_bank_base, mem_ram + 0x8000);
    EXPECT_EQ(vic_char_base, mem_char_rom + 0x800);
    // Bank 1 ($4000) sees RAM at $5800.
    Cia2.regs[CIA_PRA] = 0x02;
    vic_set_pointers();
    EXPECT_EQ(vic_char_base, mem_ram + 0x5800);
    // The upper nibble 3 puts the matrix at 0x4000 + 0xC00, and bit 3 the bitmap at 0x4000 +
    // 0x2000.
    poke(VIC_MEMORY_POINTERS, 0x38);
    EXPECT_EQ(vic_bitmap_base, mem_ram + 0x6000);
    EXPECT_EQ(vic_matrix_base, mem_ram + 0x4C00);
    // Input bits read as 1: bank 0.
    Cia2.regs[CIA_DDRA] = 0;
    vic_set_pointers();
    EXPECT_EQ(vic_bank_base, mem_ram);
}

// A late $D011 write can leave the video counter near the end of the matrix: the bitmap offset
// wraps inside its 8 KiB, so even the top bank is never read past.
TEST_F(VicTest, BitmapFetchWrapsInsideTheBitmapAtTheTopOfMemory) {
    Cia2.regs[CIA_DDRA] = 0x03;
    Cia2.regs[CIA_PRA] = 0x00;   // bank 3, $C000
    poke(VIC_MEMORY_POINTERS, 0x08);   // bitmap $E000
    for (int i = 0; i < 0x2000; i++) mem_ram[0xE000 + i] = uint8_t(i ^ (i >> 8));
    for (int c = 0; c < 40; c++) vic_matrix_line[c] = 0x10 * 8;   // foreground 1, background 0
    // Column 13 reads offset 8080 + 104 + 5 = 8189; column 14 would reach 8197 and wraps to 5.
    // Unwrapped, it would lie beyond the 64 KiB of RAM.
    vic_vcbase = 1010;
    vic_rc = 5;
    vic_render_bitmap();
    for (int x = 0; x < 320; x++) {
        const uint32_t offset = uint32_t(1010 * 8 + (x / 8) * 8 + 5) & 0x1FFF;
        const uint8_t g = mem_ram[0xE000 + offset];
        ASSERT_EQ(display()[x], bit_at(g, x) ? 1 : bg(0)) << x;
    }
}
