// VIC-II: raster-line sequencer, registers and raster interrupt, renderers, sprites.
// The chip is modelled a raster line at a time: each line event renders the whole line into
// LineBuffer and hands it to the display back end.
#pragma once
#include <cstdint>
#include "core/mem.h"
#include "core/sched.h"

constexpr uint32_t VIC_CYCLES_PER_LINE = 63;
constexpr uint32_t VIC_LINES_PER_FRAME = 312;
constexpr uint32_t VIC_CYCLES_PER_FRAME = VIC_CYCLES_PER_LINE * VIC_LINES_PER_FRAME;
constexpr uint32_t VIC_BAD_LINE_STEAL = 43;

extern uint32_t VicAction;              // slot SLOT_VIC_LINE, never off
extern EventHandler vic_line_handler;   // the current line state
extern uint32_t IrqAction;              // slot SLOT_VIC_IRQ
void vic_raster_irq_event();

// Settings from the command line (-f, -F, -r, -u, -v) and the hot keys.
extern int VicFetch;
extern int VicFetchAdd;
extern int Updates;
extern int Refreshes;
extern int SyncSpeed;

extern void (*vic_frame_hook)();
void vic_frame_hook_none();

void vic_init();
// Everything the chip holds as at power-on; the command-line settings above are kept.
void vic_power_on();
void vic_reset();
// Recomputes the memory pointers from $D018 and the bank the board's wiring gives (0-3).
void vic_set_pointers();
extern uint32_t (*vic_bank_input)();

extern const ReadHandler vic_read_handlers[VIC_REGISTER_COUNT];
extern const WriteHandler vic_write_handlers[VIC_REGISTER_COUNT];

// ---- Registers ----
// Register numbers that the other subsystems and the tests name.
enum : int {
    VIC_SPRITE_X_MSB = 0x10,
    VIC_CONTROL_1 = 0x11,      // $D011: bit 7 raster bit 8, ECM, BMM, DEN, RSEL, y-scroll
    VIC_RASTER = 0x12,
    VIC_SPRITE_ENABLE = 0x15,
    VIC_CONTROL_2 = 0x16,      // $D016: MCM, CSEL, x-scroll
    VIC_SPRITE_Y_EXPAND = 0x17,
    VIC_MEMORY_POINTERS = 0x18,
    VIC_IRQ_FLAGS = 0x19,
    VIC_IRQ_MASK = 0x1A,
    VIC_SPRITE_PRIORITY = 0x1B,
    VIC_SPRITE_MULTICOLOUR = 0x1C,
    VIC_SPRITE_X_EXPAND = 0x1D,
    VIC_SPRITE_SPRITE = 0x1E,
    VIC_SPRITE_BACKGROUND = 0x1F,
    VIC_BORDER = 0x20,
    VIC_BACKGROUND_0 = 0x21,
    VIC_BACKGROUND_1 = 0x22,
    VIC_BACKGROUND_2 = 0x23,
    VIC_BACKGROUND_3 = 0x24,
    VIC_SPRITE_MC_0 = 0x25,
    VIC_SPRITE_MC_1 = 0x26,
    VIC_SPRITE_COLOUR = 0x27,  // + sprite number
};
constexpr uint8_t VIC_CR1_RSEL = 0x08;
constexpr uint8_t VIC_CR1_DEN = 0x10;
constexpr uint8_t VIC_CR1_BMM = 0x20;
constexpr uint8_t VIC_CR1_ECM = 0x40;
constexpr uint8_t VIC_CR2_CSEL = 0x08;
constexpr uint8_t VIC_CR2_MCM = 0x10;
constexpr uint8_t VIC_IRQ_RASTER = 0x01;
constexpr uint8_t VIC_IRQ_SPRITE_BACKGROUND = 0x02;
constexpr uint8_t VIC_IRQ_SPRITE_SPRITE = 0x04;
constexpr uint8_t VIC_IRQ_REQUESTED = 0x80;

extern uint8_t VicRegisters[VIC_REGISTER_COUNT];   // $D000-$D02E as stored; CIA1 reads $D019
extern int IrqRasterline;          // raster compare line, 9 bits; -1 after a reset (no line yet)
extern int vic_yscroll;            // $D011 AND 7
extern int vic_xscroll;            // $D016 AND 7
extern uint32_t vic_border_word;       // ColourWord of $D020 with the background flag
extern uint32_t vic_background_word;   // ColourWord of $D021 with the background flag
extern const uint8_t vic_rmw_opcodes[256];   // read-modify-write opcodes that can address $D019

// Memory as the VIC sees it; every pointer lies inside the 16 KiB bank (or the character ROM).
extern const uint8_t* vic_bank_base;     // C64 RAM + $4000 x bank (CIA2 port A bits 0-1, inverted)
extern const uint8_t* vic_matrix_base;   // video matrix: bank + ($D018 AND $F0) x 64
extern const uint8_t* vic_bitmap_base;   // bitmap: bank + ($D018 AND 8) x 1024
extern const uint8_t* vic_char_base;     // character generator, the ROM image at $1000/$9000

bool vic_irq_active();             // $D019 bit 7: the VIC's output on the IRQ line it shares with CIA1
// The VIC's interrupt output, wired by the board: raised when an enabled source sets $D019
// bit 7; vic_update_irq_line after bit 7 may have changed, which recomputes the shared line
// from both chips' outputs and never raises it anew.
extern void (*vic_raise_irq)();
extern void (*vic_update_irq_line)();
// "VicFetch ..", the pointers and the display mode, on the standard output (monitor).
void vic_dump();

// ---- Pixel format and the line buffer ----
// PixelByte: bits 0-3 colour, bit 4 background flag, bits 5-7 the code of the sprite that drew it.
constexpr uint8_t PIXEL_COLOUR_MASK = 0x0F;
constexpr uint8_t PIXEL_BACKGROUND = 0x10;
constexpr int PIXEL_SPRITE_SHIFT = 5;
constexpr uint32_t COLOUR_WORD_BYTES = 0x01010101;   // a byte repeated four times
// ColourWord: four identical PixelBytes.
constexpr uint32_t vic_colour_word(uint8_t pixel) { return pixel * COLOUR_WORD_BYTES; }

constexpr int LINE_LEFT_MARGIN = 32;    // sprites from X = 0 and the x-scroll window
constexpr int LINE_DISPLAY_BYTES = 320;
constexpr int LINE_RIGHT_MARGIN = 48;   // an X-expanded sprite at X = 344
constexpr int LINE_BUFFER_SIZE = LINE_LEFT_MARGIN + LINE_DISPLAY_BYTES + LINE_RIGHT_MARGIN;
extern uint8_t LineBuffer[LINE_BUFFER_SIZE];
// First display byte of the line (pixel 0 of the display window).
inline uint8_t* vic_display_bytes() { return LineBuffer + LINE_LEFT_MARGIN; }
// First byte the screen shows: the picture moves right by the x-scroll.
inline const uint8_t* vic_line_shown() { return LineBuffer + LINE_LEFT_MARGIN - vic_xscroll; }
// The byte the margins hold where nothing is drawn: colour 0, background.
constexpr uint8_t LINE_MARGIN_FILL = PIXEL_BACKGROUND;
void vic_clear_margins();

// ---- Display-mode renderers ----
using VicRenderer = void (*)();
extern VicRenderer vic_renderer;                // chosen by ECM, BMM and MCM
extern const VicRenderer DisplayModeTable[8];   // indexed by ECM x 4 + BMM x 2 + MCM
void vic_render_text();
void vic_render_mc_text();
void vic_render_bitmap();
void vic_render_mc_bitmap();
void vic_render_ecm_text();
void vic_render_invalid();
void vic_render_idle();

// ---- Raster-line sequencer ----
extern int Rasterline;            // the line whose event is next, 0-311
extern EventHandler vic_top_border_handler;   // the state entered at line 19
extern int vic_vcbase;            // video counter base of the current text row; -40 at frame start
extern int vic_rc;                // row counter; the renderer runs while it is at most 7
constexpr int VIC_COLUMNS = 40;
// The current row as fetched on its bad line (valid from vic_init on): the colour RAM colours
// 0-15, and the video-matrix bytes times 8 (the offset of a character's first glyph byte).
extern uint8_t vic_colour_row[VIC_COLUMNS];
extern uint16_t vic_matrix_line[VIC_COLUMNS];
extern int vic_skip_count;        // frames left until the next drawn frame
extern int vic_sync_count;        // drawn frames left until the next speed sync
extern uint32_t vic_last_sync_tick;

// The twelve line states; one of them is vic_line_handler.
void vic_line_pre_display();
void vic_line_top_border();
void vic_line_top_border_sprites();
void vic_line_48_to_50();
void vic_line_48_to_50_sprites();
void vic_line_top_24_rows();
void vic_line_display();
void vic_line_display_off();
void vic_line_bottom_24_rows();
void vic_line_bottom_border();
void vic_line_open_border();
void vic_line_frame_end();

// Wired by the board: the per-frame work of the whole system, and whether speed sync gives
// way to a sound card that paces the emulation itself.
extern void (*vic_frame_end)();
extern bool (*vic_sync_gives_way)();
uint32_t vic_read_ticks();      // BIOS ticks since the first call after power-on
extern bool vic_ticks_started;  // vic_read_ticks has taken its first tick
extern uint32_t vic_first_tick;

// ---- Sprites ----
struct VicSpriteState {
    int y_plus_1;           // $D001 + 2n, plus 1 (1-256)
    int start_line;         // raster line of row 0, bit 8 included; 0 = not displayed
    int last_row;           // index of the last row drawn: 20, or 41 when Y-expanded at its start
    uint32_t colour_word;   // colour x $01010101 OR (n x 32) x $01010101
};
extern VicSpriteState SpriteRecord[8];
constexpr int VIC_NO_SPRITE = 10;
extern int vic_last_sprite;     // sprite last processed on this line; VIC_NO_SPRITE = none
void vic_sprite_activate();
void vic_draw_sprite(int n);

// ---- Between the VIC's own files ----
int vic_visible_line();                     // the raster line as the CPU sees it now
void vic_compare_line_rule();               // after a $D011 or $D012 store
void vic_write_control_1(uint32_t address, uint8_t value);   // $D011
void vic_write_irq_flags(uint32_t address, uint8_t value);   // $D019
void vic_write_irq_mask(uint32_t address, uint8_t value);    // $D01A
void vic_select_renderer();                 // from ECM, BMM ($D011) and MCM ($D016)
