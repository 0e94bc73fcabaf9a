// The raster-line sequencer: one event per raster line, twelve line states, bad lines, the
// sprite pass, the line hand-off to the display back end, the frame end and speed sync.
#include <cstring>

#include "display/scr.h"
#include "pc/pc.h"
#include "vic/vic.h"

uint32_t VicAction;
EventHandler vic_line_handler = vic_line_frame_end;
EventHandler vic_top_border_handler = vic_line_top_border;
int Rasterline;
int vic_vcbase = -40;
int vic_rc = 8;
uint8_t vic_colour_row[VIC_COLUMNS];
uint16_t vic_matrix_line[VIC_COLUMNS];
int vic_skip_count = 1;
int vic_sync_count = 1;
uint32_t vic_last_sync_tick;
bool vic_ticks_started;
uint32_t vic_first_tick;
uint8_t LineBuffer[LINE_BUFFER_SIZE];

int Updates = 1;
int Refreshes = 1;
int SyncSpeed = 0;

void vic_frame_hook_none() {}
void (*vic_frame_hook)() = vic_frame_hook_none;

constexpr int LAST_LINE = int(VIC_LINES_PER_FRAME) - 1;   // 311
constexpr int VCBASE_FRAME_START = -40;
constexpr int VCBASE_LAST_ROW = 959;          // no bad line once the counter has passed row 24
constexpr int RC_IDLE = 8;
constexpr int VIDEO_MATRIX_SIZE = 1024;       // the video counter is 10 bits wide
// Speed sync gives up a second after the ticks it waits for are due, even at the BIOS's own
// 18.2 Hz before the timer is set to 50 Hz, so a stopped timer never hangs the emulation.
constexpr uint64_t SYNC_WAIT_SLACK_US = 1000000;
constexpr uint64_t SYNC_WAIT_US_PER_TICK = 54925;

// The per-line tail every state ends with.
static void next_line() {
    Rasterline++;
    VicAction += VIC_CYCLES_PER_LINE;
    sched_next_event();
}

static void enter_at_once(EventHandler state) {
    vic_line_handler = state;
    state();
}

static bool rsel() { return VicRegisters[VIC_CONTROL_1] & VIC_CR1_RSEL; }
static bool den() { return VicRegisters[VIC_CONTROL_1] & VIC_CR1_DEN; }

// A bad line fetches the row's video matrix and colours and keeps the CPU off the bus for 43
// cycles, taken at once at the line event.
static void bad_line_test(bool limited) {
    if ((Rasterline & 7) != vic_yscroll) return;
    if (limited && vic_vcbase > VCBASE_LAST_ROW) return;
    if (vic_rc > 7) vic_vcbase = (vic_vcbase + VIC_COLUMNS) & (VIDEO_MATRIX_SIZE - 1);
    vic_rc = 0;
    if (vic_vcbase >= 0 && vic_vcbase + VIC_COLUMNS <= VIDEO_MATRIX_SIZE) [[likely]] {
        const uint8_t* colours = mem_colour_ram + vic_vcbase;
        const uint8_t* matrix = vic_matrix_base + vic_vcbase;
        for (int i = 0; i < VIC_COLUMNS; i++) {
            vic_colour_row[i] = colours[i] >> 4;
            vic_matrix_line[i] = uint16_t(matrix[i] * 8);
        }
    } else {
        for (int i = 0; i < VIC_COLUMNS; i++) {
            const uint32_t offset = uint32_t(vic_vcbase + i) & (VIDEO_MATRIX_SIZE - 1);
            vic_colour_row[i] = mem_colour_ram[offset] >> 4;
            vic_matrix_line[i] = uint16_t(vic_matrix_base[offset] * 8);
        }
    }
    Cycle += VIC_BAD_LINE_STEAL;
}

static void fill_words(uint8_t* dst, int bytes, uint32_t word) {
    for (int i = 0; i < bytes; i += 4) memcpy(dst + i, &word, 4);
}

void vic_clear_margins() {
    memset(LineBuffer, LINE_MARGIN_FILL, LINE_LEFT_MARGIN);
    memset(LineBuffer + LINE_LEFT_MARGIN + LINE_DISPLAY_BYTES, LINE_MARGIN_FILL, LINE_RIGHT_MARGIN);
}

// Draws the sprites of this line; true when at least one was taken. Collisions become
// interrupt flags once per sprite line.
static bool sprite_pass() {
    const uint8_t enable = VicRegisters[VIC_SPRITE_ENABLE];
    if (enable == 0) return false;
    const int line_low = Rasterline & 0xFF;
    for (int n = 7; n >= 0; n--) {
        const VicSpriteState& s = SpriteRecord[n];
        if (s.start_line != 0 || (((enable >> n) & 1) && line_low == s.y_plus_1)) vic_draw_sprite(n);
    }
    if (vic_last_sprite == VIC_NO_SPRITE) return false;
    vic_last_sprite = VIC_NO_SPRITE;
    uint8_t& flags = VicRegisters[VIC_IRQ_FLAGS];
    if (VicRegisters[VIC_SPRITE_BACKGROUND]) flags |= VIC_IRQ_SPRITE_BACKGROUND;
    if (VicRegisters[VIC_SPRITE_SPRITE]) flags |= VIC_IRQ_SPRITE_SPRITE;
    if (flags & VicRegisters[VIC_IRQ_MASK] & (VIC_IRQ_SPRITE_BACKGROUND | VIC_IRQ_SPRITE_SPRITE)) {
        flags |= VIC_IRQ_REQUESTED;
        vic_raise_irq();
    }
    return true;
}

// A picture line: graphics, sprites, the side margins, out to the screen.
static void picture_line(VicRenderer render) {
    render();
    const bool forty_columns = VicRegisters[VIC_CONTROL_2] & VIC_CR2_CSEL;
    // The x-scroll window shows background in 40 columns; filled before the sprites so that
    // a sprite at the left edge stays visible in it.
    if (forty_columns) fill_words(vic_display_bytes() - 8, 8, vic_background_word);
    const bool sprites = sprite_pass();
    if (!forty_columns) {
        // 38 columns: shown pixels 0-6 and 311-319 are border, over sprites too.
        uint8_t* shown = LineBuffer + LINE_LEFT_MARGIN - vic_xscroll;
        fill_words(shown - 1, 8, vic_border_word);
        fill_words(shown + 311, 12, vic_border_word);
    }
    scr_put_picture_line(vic_line_shown(), vic_border_word);
    // Sprite pixels in the margins must not survive into the next line's collisions.
    if (sprites) vic_clear_margins();
}

static void display_picture() { picture_line(vic_rc <= 7 ? vic_renderer : vic_render_idle); }

static void border_line() { scr_put_border_line(vic_border_word); }

// The end of the display window, shared by the display and the display-off states.
static void display_window_transitions() {
    if (Rasterline == 246 && !rsel()) vic_line_handler = vic_line_bottom_24_rows;
    else if (Rasterline == 250) vic_line_handler = rsel() ? vic_line_bottom_border : vic_line_open_border;
}

// ---- The line states ----

void vic_line_pre_display() {
    if (Rasterline == 18) {
        vic_sprite_activate();
        vic_line_handler = vic_top_border_handler;
    }
    next_line();
}

void vic_line_top_border() {
    border_line();
    if (Rasterline == 47) vic_line_handler = vic_line_48_to_50;
    next_line();
}

void vic_line_top_border_sprites() {
    picture_line(vic_render_idle);
    if (Rasterline == 47) {
        vic_sprite_activate();
        vic_line_handler = vic_line_48_to_50_sprites;
    }
    next_line();
}

// The tests of lines 48-51 shared by both forms of the state; true when the line was handed on.
static bool window_start_tests() {
    if (Rasterline == 51) {
        if (rsel()) {
            vic_sprite_activate();
            enter_at_once(vic_line_display);
        } else {
            enter_at_once(vic_line_top_24_rows);
        }
        return true;
    }
    if (Rasterline == 48 && !den()) {
        enter_at_once(vic_line_display_off);
        return true;
    }
    return false;
}

void vic_line_48_to_50() {
    if (window_start_tests()) return;
    bad_line_test(false);
    border_line();
    vic_rc++;
    next_line();
}

void vic_line_48_to_50_sprites() {
    if (window_start_tests()) return;
    bad_line_test(true);
    display_picture();
    vic_rc++;
    next_line();
}

void vic_line_top_24_rows() {
    bad_line_test(false);
    border_line();
    vic_rc++;
    if (Rasterline == 54) {
        vic_sprite_activate();
        vic_line_handler = vic_line_display;
    }
    next_line();
}

void vic_line_display() {
    bad_line_test(true);
    display_picture();
    vic_rc++;
    display_window_transitions();
    next_line();
}

void vic_line_display_off() {
    border_line();
    display_window_transitions();
    next_line();
}

void vic_line_bottom_24_rows() {
    border_line();
    if (Rasterline == 250) vic_line_handler = vic_line_bottom_border;
    next_line();
}

void vic_line_bottom_border() {
    border_line();
    if (Rasterline == 283) {
        vic_line_handler = vic_line_frame_end;
        vic_top_border_handler = vic_line_top_border;
    }
    next_line();
}

void vic_line_open_border() {
    picture_line(vic_render_idle);
    if (Rasterline == 282) {
        vic_line_handler = vic_line_frame_end;
        vic_top_border_handler = vic_line_top_border_sprites;
    }
    next_line();
}

// ---- Frame end and speed sync ----

uint32_t vic_read_ticks() {
    const uint32_t tick = pc_peekl(BIOS_TICK_COUNT);
    if (!vic_ticks_started) {
        vic_ticks_started = true;
        vic_first_tick = tick;
    }
    return tick - vic_first_tick;
}

// Waits, yielding to the PC, until `ticks` BIOS ticks have passed since the last sync. While the
// sound card plays it paces the emulation itself, a frame in 19.95 ms against the tick's 20.00:
// waiting for the tick as well would starve the card, so the wait gives way to it.
static void speed_sync(uint32_t ticks) {
    const uint64_t start_us = pc_time_us();
    const uint64_t limit_us = SYNC_WAIT_SLACK_US + uint64_t(ticks) * SYNC_WAIT_US_PER_TICK;
    uint32_t tick = vic_read_ticks();
    while (tick - vic_last_sync_tick < ticks && !vic_sync_gives_way() &&
           pc_time_us() - start_us < limit_us) {
        dpmi_yield();
        tick = vic_read_ticks();
    }
    vic_last_sync_tick = tick;
}

void vic_line_frame_end() {
    if (Rasterline == LAST_LINE) {
        scr_frame_start();
        vic_vcbase = VCBASE_FRAME_START;
        Rasterline = -1;
        vic_rc = RC_IDLE;
        scr_draw_status();
        scr_update_overscan(VicRegisters[VIC_BORDER]);
        vic_frame_end();
        pc_frame_end();
        if (--vic_skip_count <= 0) {
            vic_skip_count = Updates;
            vic_line_handler = vic_line_pre_display;
            if (--vic_sync_count <= 0) {
                // A count below 1 would never be reached or wait forever: taken as 1.
                const int refreshes = Refreshes < 1 ? 1 : Refreshes;
                vic_sync_count = refreshes;
                if (SyncSpeed != 0) speed_sync(uint32_t(refreshes));
            }
        }
    }
    next_line();
}
