// The VIC-II's registers as the 6510 sees them, the memory pointers, start-up and reset.
#include <cstdio>
#include <cstring>

#include "vic/vic.h"

// Keeps the register bytes and, beside them, the state derived from them: scroll values, colour
// words, memory pointers and the current renderer. CPU accesses go through two handler tables
// indexed by register number. A write handler stores the byte first and then refreshes what
// depends on it, so the line code need not decode registers again; a read handler fills in bits
// that the chip does not hold. Code that changes VicRegisters directly must update the derived
// state itself, as power-on does.
uint8_t VicRegisters[VIC_REGISTER_COUNT];
int vic_yscroll;
// The shown part of LineBuffer starts this many bytes before the display bytes, so sprites and the
// 38-column borders subtract it to stay in place while the graphics move.
int vic_xscroll;
uint32_t vic_border_word = vic_colour_word(PIXEL_BACKGROUND);
uint32_t vic_background_word = vic_colour_word(PIXEL_BACKGROUND);
const uint8_t* vic_bank_base = mem_ram;
const uint8_t* vic_matrix_base = mem_ram + 0x0400;
const uint8_t* vic_bitmap_base = mem_ram;
const uint8_t* vic_char_base = mem_char_rom;
VicRenderer vic_renderer = vic_render_text;

int VicFetch = 13;
int VicFetchAdd = 2;

constexpr uint32_t VIC_BANK_SIZE = 0x4000;
constexpr uint32_t CHAR_ROM_WINDOW = 0x1000;   // where banks 0 and 2 see the character ROM
// Leaves out address bit 15, so $1000 and $9000 both match the window while $5000 and $D000 do
// not.
constexpr uint32_t CHAR_ROM_WINDOW_MASK = 0x7000;
// vic_dump shows the character ROM at this C64-style address.
constexpr uint32_t DUMP_CHAR_ROM_ADDRESS = 0xC000;

// Stored colours must carry no other bits, because the background flag and the sprite code are
// ORed into the same pixel byte.
static uint8_t colour_of(uint8_t value) { return value & PIXEL_COLOUR_MASK; }

void vic_select_renderer() {
    const uint8_t cr1 = VicRegisters[VIC_CONTROL_1];
    const int ecm = (cr1 & VIC_CR1_ECM) ? 1 : 0;
    const int bmm = (cr1 & VIC_CR1_BMM) ? 1 : 0;
    const int mcm = (VicRegisters[VIC_CONTROL_2] & VIC_CR2_MCM) ? 1 : 0;
    // ECM and MCM together give 4 + 1 = 5, an invalid mode. Both control registers are read here,
    // so the new value has to be stored before the call.
    vic_renderer = DisplayModeTable[ecm * 4 + bmm * 2 + mcm];
}

void vic_set_pointers() {
    // The bank comes from outside the register file, so the pointers depend on two inputs and go
    // stale if either changes without a call here. With bank 0 and $D018 = $15, the matrix is at
    // $0400 and the characters come from the start of the ROM.
    const uint32_t bank = vic_bank_input() & 3;
    const uint8_t d018 = VicRegisters[VIC_MEMORY_POINTERS];
    const uint32_t bank_address = bank * VIC_BANK_SIZE;
    vic_bank_base = mem_ram + bank_address;
    // The masked nibble is already 16 times its value, so times 64 gives steps of 1 KiB.
    vic_matrix_base = vic_bank_base + (d018 & 0xF0) * 64;
    vic_bitmap_base = vic_bank_base + (d018 & 0x08) * 1024;
    const uint32_t char_address = bank_address + (d018 & 0x0E) * 1024;
    // The bank is part of the tested address, so only characters see the ROM, and only in banks 0
    // and 2; bitmap and sprite data come from RAM throughout.
    if ((char_address & CHAR_ROM_WINDOW_MASK) == CHAR_ROM_WINDOW)
        vic_char_base = mem_char_rom + (char_address & 0x0FFF);
    else
        vic_char_base = mem_ram + char_address;
}

// ---- Read handlers ----

static uint8_t read_stored(uint32_t address) { return VicRegisters[address & 0x3F]; }
static uint8_t read_colour(uint32_t address) { return VicRegisters[address & 0x3F] | 0xF0; }

static uint8_t read_control_1(uint32_t) {
    const int line = vic_visible_line();
    return uint8_t((VicRegisters[VIC_CONTROL_1] & 0x7F) | ((line & 0x100) >> 1));
}
static uint8_t read_raster(uint32_t) { return uint8_t(vic_visible_line() & 0xFF); }
static uint8_t read_light_pen_x(uint32_t) { return 0xE0; }
static uint8_t read_light_pen_y(uint32_t) { return 0x01; }
// Unconnected bits are set on the way out, here and in the next three handlers, leaving the stored
// byte as it was written.
static uint8_t read_control_2(uint32_t) { return VicRegisters[VIC_CONTROL_2] | 0xC0; }
static uint8_t read_memory_pointers(uint32_t) { return VicRegisters[VIC_MEMORY_POINTERS] | 0x01; }
static uint8_t read_irq_flags(uint32_t) { return VicRegisters[VIC_IRQ_FLAGS] | 0x70; }
static uint8_t read_irq_mask(uint32_t) { return VicRegisters[VIC_IRQ_MASK] | 0xF0; }

// Reading a collision register clears it.
static uint8_t read_collisions(uint32_t address) {
    // Taken before the clear, or the CPU would see 0. Drawing only ORs bits in, so until this read
    // sprite_pass sets the interrupt flag again on each line with sprites.
    const uint8_t value = VicRegisters[address & 0x3F];
    VicRegisters[address & 0x3F] = 0;
    return value;
}

// ---- Write handlers ----

static void write_stored(uint32_t address, uint8_t value) { VicRegisters[address & 0x3F] = value; }
static void write_ignored(uint32_t, uint8_t) {}
static void write_colour(uint32_t address, uint8_t value) { VicRegisters[address & 0x3F] = colour_of(value); }

static void write_sprite_y(uint32_t address, uint8_t value) {
    const int r = address & 0x3F;
    VicRegisters[r] = value;
    SpriteRecord[r >> 1].y_plus_1 = value + 1;
}

static void write_raster(uint32_t, uint8_t value) {
    // This is the line to compare with; reading $D012 returns the current line instead.
    VicRegisters[VIC_RASTER] = value;
    vic_compare_line_rule();
}

static void write_control_2(uint32_t, uint8_t value) {
    VicRegisters[VIC_CONTROL_2] = value;
    vic_xscroll = value & 7;
    vic_select_renderer();
}

static void write_memory_pointers(uint32_t, uint8_t value) {
    VicRegisters[VIC_MEMORY_POINTERS] = value;
    vic_set_pointers();
}

static void write_border(uint32_t, uint8_t value) {
    VicRegisters[VIC_BORDER] = colour_of(value);
    vic_border_word = vic_colour_word(colour_of(value) | PIXEL_BACKGROUND);
}

static void write_background(uint32_t, uint8_t value) {
    VicRegisters[VIC_BACKGROUND_0] = colour_of(value);
    // This word fills the x-scroll gap before the sprites are drawn. Its background flag lets
    // sprites with low priority show there and prevents a foreground collision.
    vic_background_word = vic_colour_word(colour_of(value) | PIXEL_BACKGROUND);
}

static void write_sprite_colour(uint32_t address, uint8_t value) {
    const int r = address & 0x3F;
    const int n = r - VIC_SPRITE_COLOUR;
    VicRegisters[r] = colour_of(value);
    // The sprite number travels in each pixel so that a sprite drawn later can tell whom it
    // covers. Colour 7 written to $D029 gives n = 2 and the byte $47.
    SpriteRecord[n].colour_word = vic_colour_word(uint8_t(colour_of(value) | (n << PIXEL_SPRITE_SHIFT)));
}

#define SPRITE_POSITION_READS read_stored, read_stored
#define SPRITE_POSITION_WRITES write_stored, write_sprite_y

const ReadHandler vic_read_handlers[VIC_REGISTER_COUNT] = {
    SPRITE_POSITION_READS, SPRITE_POSITION_READS,   // $D000-$D003 sprites 0-1 X, Y
    SPRITE_POSITION_READS, SPRITE_POSITION_READS,   // $D004-$D007
    SPRITE_POSITION_READS, SPRITE_POSITION_READS,   // $D008-$D00B
    SPRITE_POSITION_READS, SPRITE_POSITION_READS,   // $D00C-$D00F
    read_stored,            // $D010 sprite X bit 8
    read_control_1,         // $D011
    read_raster,            // $D012
    read_light_pen_x,       // $D013
    read_light_pen_y,       // $D014
    read_stored,            // $D015 sprite enable
    read_control_2,         // $D016
    read_stored,            // $D017 sprite Y expand
    read_memory_pointers,   // $D018
    read_irq_flags,         // $D019
    read_irq_mask,          // $D01A
    read_stored,            // $D01B sprite priority
    read_stored,            // $D01C sprite multicolour
    read_stored,            // $D01D sprite X expand
    read_collisions,        // $D01E sprite-sprite
    read_collisions,        // $D01F sprite-background
    read_colour,            // $D020 border
    read_colour,            // $D021 background 0
    read_colour, read_colour, read_colour,   // $D022-$D024 backgrounds 1-3
    read_colour, read_colour,                // $D025-$D026 sprite multicolours
    read_colour, read_colour, read_colour, read_colour,   // $D027-$D02E sprite colours
    read_colour, read_colour, read_colour, read_colour,
};

// Position is the register number, so order matters. $D022-$D026 need only a plain store because
// the renderers read them afresh on each line.
const WriteHandler vic_write_handlers[VIC_REGISTER_COUNT] = {
    SPRITE_POSITION_WRITES, SPRITE_POSITION_WRITES,   // $D000-$D003
    SPRITE_POSITION_WRITES, SPRITE_POSITION_WRITES,   // $D004-$D007
    SPRITE_POSITION_WRITES, SPRITE_POSITION_WRITES,   // $D008-$D00B
    SPRITE_POSITION_WRITES, SPRITE_POSITION_WRITES,   // $D00C-$D00F
    write_stored,            // $D010
    vic_write_control_1,     // $D011
    write_raster,            // $D012
    write_ignored,           // $D013
    write_ignored,           // $D014
    write_stored,            // $D015
    write_control_2,         // $D016
    write_stored,            // $D017
    write_memory_pointers,   // $D018
    vic_write_irq_flags,     // $D019
    vic_write_irq_mask,      // $D01A
    write_stored,            // $D01B
    write_stored,            // $D01C
    write_stored,            // $D01D
    write_ignored,           // $D01E
    write_ignored,           // $D01F
    write_border,            // $D020
    write_background,        // $D021
    write_colour, write_colour, write_colour,   // $D022-$D024
    write_colour, write_colour,                 // $D025-$D026
    write_sprite_colour, write_sprite_colour, write_sprite_colour, write_sprite_colour,
    write_sprite_colour, write_sprite_colour, write_sprite_colour, write_sprite_colour,
};

// ---- Start-up, reset and the monitor's summary ----

void vic_init() {
    vic_frame_hook = vic_frame_hook_none;
    vic_bank_base = mem_ram;
    // These are fixed defaults, not the result of decoding $D018, and they hold until
    // vic_set_pointers runs.
    vic_matrix_base = mem_ram + 0x0400;
    vic_bitmap_base = mem_ram;
    vic_char_base = mem_char_rom;
    memset(vic_colour_row, 0, sizeof vic_colour_row);
    memset(vic_matrix_line, 0, sizeof vic_matrix_line);
}

void vic_power_on() {
    // This bypasses the write handlers, so the derived values are reset by hand below.
    memset(VicRegisters, 0, sizeof VicRegisters);
    vic_yscroll = 0;
    vic_xscroll = 0;
    vic_border_word = vic_colour_word(PIXEL_BACKGROUND);
    vic_background_word = vic_colour_word(PIXEL_BACKGROUND);
    // With the row counter at 8, the first bad line adds 40 and so starts at matrix offset 0.
    vic_vcbase = -40;
    vic_rc = 8;
    vic_last_sync_tick = 0;
    // Makes the next vic_read_ticks take the current BIOS tick as its zero point.
    vic_ticks_started = false;
    vic_first_tick = 0;
    memset(LineBuffer, 0, sizeof LineBuffer);
    for (VicSpriteState& sprite : SpriteRecord) sprite = VicSpriteState{};
    // Must follow the clearing of LineBuffer, since it puts the margin fill back.
    vic_reset();
    vic_init();
}

static uint32_t dump_address(const uint8_t* pointer) {
    // The pointer may lie in either of two arrays; the second half of the character ROM shows as
    // $C800.
    if (pointer >= mem_char_rom && pointer < mem_char_rom + sizeof mem_char_rom)
        return DUMP_CHAR_ROM_ADDRESS + uint32_t(pointer - mem_char_rom);
    return uint32_t(pointer - mem_ram);
}

void vic_dump() {
    static const struct {
        VicRenderer renderer;
        const char* name;
    } mode_names[] = {
        {vic_render_text, "Text\n"},
        {vic_render_mc_text, "Multi-color-text\n"},
        {vic_render_ecm_text, "Extended-color-text\n"},
        {vic_render_bitmap, "Bitmap\n"},
        {vic_render_mc_bitmap, "Multi-color-bitmap\n"},
    };
    printf("VicFetch %d VicFetchAdd %d\n", VicFetch, VicFetchAdd);
    printf("Bank $%04X V-Ram $%04X B-Ram $%04X C-Ram $%04X\n", dump_address(vic_bank_base),
           dump_address(vic_matrix_base), dump_address(vic_bitmap_base), dump_address(vic_char_base));
    // Stays when no entry matches, as with vic_render_invalid, which is not in the list.
    const char* name = "Illegal\n";
    for (const auto& mode : mode_names)
        if (mode.renderer == vic_renderer) name = mode.name;
    printf("Displaymode: %s", name);
}

void vic_reset() {
    vic_line_handler = vic_line_frame_end;
    vic_top_border_handler = vic_line_top_border;
    vic_renderer = vic_render_text;
    Rasterline = 0;
    // No line yet, so that a first compare write of line 0 counts as a change and arms it.
    IrqRasterline = -1;
    // Counts of 1 run out at the first frame end, which then reloads them from Updates and
    // Refreshes.
    vic_skip_count = 1;
    vic_sync_count = 1;
    VicAction = 0;
    IrqAction = EVENT_OFF;
    // Sprite DMA cycles are looked up by distance from the last sprite, so each line has to start
    // from this value.
    vic_last_sprite = VIC_NO_SPRITE;
    vic_clear_margins();
}
