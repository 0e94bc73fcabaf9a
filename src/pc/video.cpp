// The VGA card with a VESA BIOS: 512 KiB of frame buffer behind the 64 KiB window at
// 0xA0000 (banked in mode 0101h, linear in mode 13h), the DAC, the attribute
// controller, the CRTC, sequencer and graphics controller registers, and INT 10h.
#include <cstring>

#include "pc/pc_devices.h"

// Keeps the whole display state in one static struct that the port handlers, the INT 10h services
// and the host's getters share. A program can change the DAC, attribute and CRTC offset registers
// by port or by BIOS call; both routes write the same bytes, so the last write wins. Mode changes
// go through set_mode, which puts the palette, bank and line length back to that mode's defaults.
// The host reads through pc_get_screen, which hands out pointers into the live state, not copies.
// video_reset has to run after pc_ports_reset, which would otherwise wipe its port mappings.
constexpr size_t VIDEO_MEMORY_SIZE = 8 * 0x10000;   // eight 64 KiB banks
constexpr uint32_t VIDEO_BANK_SIZE = 0x10000;
constexpr int VIDEO_BANKS = int(VIDEO_MEMORY_SIZE / VIDEO_BANK_SIZE);
// Room for 16384 two-byte cells, well beyond the 4000 bytes that 80 x 25 cells take.
constexpr uint32_t TEXT_BUFFER_SIZE = 0x8000;
constexpr uint16_t TEXT_BLANK = 0x0720;              // blank, light grey on black
constexpr int TEXT_COLUMNS = 80, TEXT_ROWS = 25;
constexpr int VESA_WIDTH = 640, VESA_HEIGHT = 480;
constexpr int MODE13_WIDTH = 320, MODE13_HEIGHT = 200;
constexpr uint32_t VESA_MIN_LINE_BYTES = VESA_WIDTH;
constexpr uint32_t LINE_BYTES_PER_OFFSET = 8;        // CRTC offset counts 8-byte units here
constexpr uint8_t CRTC_OFFSET = 0x13;
// 40 units of 8 bytes make the 320-byte line of mode 13h.
constexpr uint8_t CRTC_VGA_OFFSET = 0x28;            // text and mode 13h: 40
constexpr uint8_t ATTRIBUTE_OVERSCAN = 0x11;
// Valid indexes are 0 to 0x14, but the 5-bit index field can hold up to 0x1F, so users of an index
// compare it with this first.
constexpr uint8_t ATTRIBUTE_REGISTERS = 0x15;
constexpr uint8_t CRTC_REGISTERS = 0x19;
constexpr uint8_t ATTRIBUTE_SCREEN_ON = 0x20;        // bit 5 of the index byte
constexpr uint8_t STATUS_RETRACE = 0x09;             // input status 1: retrace and blank
constexpr uint32_t BIOS_VIDEO_MODE = 0x449;
constexpr uint32_t BIOS_SCREEN_COLUMNS = 0x44A;

constexpr uint16_t VBE_OK = 0x004F;
constexpr uint16_t VBE_FAILED = 0x014F;
constexpr uint16_t VBE_NOT_IN_THIS_MODE = 0x024F;
constexpr uint16_t VBE_UNSUPPORTED = 0x0100;
constexpr uint16_t VBE_KEEP_MEMORY = 0x8000;
constexpr uint16_t VBE_LINEAR_FRAME_BUFFER = 0x4000;
constexpr uint8_t BIOS_KEEP_MEMORY = 0x80;

struct VideoState {
    uint8_t memory[VIDEO_MEMORY_SIZE];   // the frame buffer
    int mode;                            // PcVideoMode
    // Stays within 0-7: vbe_window refuses larger positions and set_mode returns it to 0, which
    // keeps the window inside memory.
    int bank;                            // window A position, in 64 KiB
    uint8_t dac[256][3];                 // 6-bit red, green, blue
    // Being 8 bits wide, these wrap from 255 to 0 and cannot index past the 256 DAC entries.
    uint8_t dac_write_index, dac_read_index;
    uint8_t dac_write_component, dac_read_component;   // 0 red, 1 green, 2 blue
    bool dac_reading;                    // the read index was set last
    uint8_t pel_mask;
    uint8_t attribute[ATTRIBUTE_REGISTERS];
    uint8_t attribute_index;             // index byte, bit 5 included
    bool attribute_data_next;            // the flip-flop: next 0x3C0 write is data
    uint8_t crtc[CRTC_REGISTERS], crtc_index;
    uint8_t sequencer[5], sequencer_index;
    uint8_t graphics[9], graphics_index;
    uint8_t misc_output;
};

static VideoState video;

// The BIOS's palette after a mode set: the 16 CGA colours, then 16 greys, then black.
static const uint8_t CGA_COLOURS[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   // black, blue, green, cyan
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},  // red, magenta, brown, light grey
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},  // dark grey, light blue, green, cyan
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},  // light red, magenta, yellow, white
};
static const uint8_t GREYS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The result holds only until the next bank or mode change. In mode 0101h bank 3 gives offset
// 0x30000; the other modes start at offset 0.
uint8_t* video_window_bank() {
    return video.mode == PC_VIDEO_VESA_101 ? video.memory + video.bank * VIDEO_BANK_SIZE : video.memory;
}

static void load_default_palette() {
    // Clearing all 256 entries first is what leaves 32-255 black; the next lines fill only 0-31.
    memset(video.dac, 0, sizeof video.dac);
    memcpy(video.dac, CGA_COLOURS, sizeof CGA_COLOURS);
    for (int i = 0; i < 16; i++) video.dac[16 + i][0] = video.dac[16 + i][1] = video.dac[16 + i][2] = GREYS[i];
}

// With clear false both the frame buffer and the text buffer keep their contents, but the palette,
// bank and registers are still reset.
static void set_mode(int mode, bool clear, bool notify_host = true) {
    // Called before anything changes, so the host can still read the outgoing picture and mode.
    if (notify_host) pc_host_before_mode_set();
    video.mode = mode;
    video.bank = 0;
    if (clear) {
        // Clears all eight banks, not just the visible rows.
        memset(video.memory, 0, sizeof video.memory);
        uint8_t* text = pc_memory_raw() + PC_TEXT_BUFFER;
        for (uint32_t i = 0; i < TEXT_BUFFER_SIZE; i += 2) memcpy(text + i, &TEXT_BLANK, 2);
    }
    load_default_palette();
    video.dac_write_index = video.dac_read_index = 0;
    video.dac_write_component = video.dac_read_component = 0;
    video.pel_mask = 0xFF;
    memset(video.attribute, 0, sizeof video.attribute);
    // Each of the 16 colour attributes selects the DAC entry of its own number; the overscan
    // register stays 0 from the memset.
    for (int i = 0; i < 16; i++) video.attribute[i] = uint8_t(i);
    video.attribute_data_next = false;
    // Without this bit pc_screen_enabled would report the screen as off after a mode set.
    video.attribute_index = ATTRIBUTE_SCREEN_ON;
    // 640 / 8 = 80 units for mode 0101h. This also drops any longer line set earlier through
    // 4F06h.
    video.crtc[CRTC_OFFSET] = mode == PC_VIDEO_VESA_101 ? VESA_WIDTH / LINE_BYTES_PER_OFFSET : CRTC_VGA_OFFSET;
    uint8_t* memory = pc_memory_raw();
    // The BIOS data area has one byte for the mode, so 0101h is stored as 01h.
    memory[BIOS_VIDEO_MODE] = uint8_t(mode);
    // Mode 13h reports 320 / 8 = 40 columns of 8-pixel characters.
    mem_raw_set_word(BIOS_SCREEN_COLUMNS, mode == PC_VIDEO_13H ? MODE13_WIDTH / 8 : TEXT_COLUMNS);
}

// ---- Ports ----

static uint8_t attribute_read(uint16_t port) {
    // Reads leave the flip-flop alone; only status_read and a mode set force it back to the index
    // state.
    if (port == 0x3C0) return video.attribute_index;
    uint8_t index = video.attribute_index & 0x1F;
    return index < ATTRIBUTE_REGISTERS ? video.attribute[index] : 0xFF;
}

static void attribute_write(uint16_t port, uint8_t value) {
    if (port != 0x3C0) return;
    if (!video.attribute_data_next) {
        // Bit 5 is kept with the index, so writing a plain index such as 0x11 turns the screen off
        // until an index with 0x20 added is written.
        video.attribute_index = value & 0x3F;
    } else {
        uint8_t index = video.attribute_index & 0x1F;
        if (index < ATTRIBUTE_REGISTERS) video.attribute[index] = value;
    }
    // Flips even when the index was out of range and the data was dropped, so index and data
    // writes stay in step.
    video.attribute_data_next = !video.attribute_data_next;
}

// Input status 1 (0x3DA): reading it resets the attribute flip-flop. The retrace bits
// follow the PC's clock at 60 Hz (70 Hz in the VGA modes), 1/20 of each frame.
static uint8_t status_read(uint16_t) {
    video.attribute_data_next = false;
    uint64_t period = PC_UNITS_PER_SECOND / (video.mode == PC_VIDEO_VESA_101 ? 60 : 70);
    // At 60 Hz a frame lasts about 16.7 ms and both bits are set for its first 0.83 ms or so. The
    // phase comes from the clock alone, so a mode set does not restart the frame.
    return pc_clock_units() % period < period / 20 ? STATUS_RETRACE : 0;
}

static uint8_t dac_read(uint16_t port) {
    switch (port) {
    case 0x3C6: return video.pel_mask;
    case 0x3C7: return video.dac_reading ? 0x03 : 0x00;   // DAC state: read or write mode
    case 0x3C8: return video.dac_write_index;
    }
    // Port 0x3C9 gets here. After index 5 is written to 0x3C7, three reads give red, green and
    // blue of entry 5 and the fourth gives red of entry 6.
    uint8_t value = video.dac[video.dac_read_index][video.dac_read_component];
    if (++video.dac_read_component == 3) {
        video.dac_read_component = 0;
        video.dac_read_index++;
    }
    return value;
}

static void dac_write(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C6: video.pel_mask = value; return;
    case 0x3C7:
        video.dac_read_index = value;
        video.dac_read_component = 0;
        // Only the state read at 0x3C7 depends on this flag; reads and writes of 0x3C9 keep
        // separate positions and do not disturb each other.
        video.dac_reading = true;
        return;
    case 0x3C8:
        video.dac_write_index = value;
        video.dac_write_component = 0;
        video.dac_reading = false;
        return;
    }
    // Only six bits are kept: 0xFF is stored as 63. Each component takes effect at once, without
    // waiting for all three.
    video.dac[video.dac_write_index][video.dac_write_component] = value & 0x3F;
    if (++video.dac_write_component == 3) {
        video.dac_write_component = 0;
        video.dac_write_index++;
    }
}

// Index/data register pairs: CRTC, sequencer, graphics controller.
struct IndexedRegisters {
    // The two pointers lead into the video state, so a write through a returned copy of this
    // struct changes the real registers.
    uint16_t index_port;
    uint8_t* registers;
    uint8_t count;
    uint8_t* index;
};

static IndexedRegisters indexed(uint16_t port) {
    // Tested from the highest port down, so each pair needs only its lower bound. This relies on
    // video_reset mapping just these three pairs to the handlers.
    if (port >= 0x3D4) return {0x3D4, video.crtc, CRTC_REGISTERS, &video.crtc_index};
    if (port >= 0x3CE) return {0x3CE, video.graphics, sizeof video.graphics, &video.graphics_index};
    return {0x3C4, video.sequencer, sizeof video.sequencer, &video.sequencer_index};
}

static uint8_t indexed_read(uint16_t port) {
    IndexedRegisters r = indexed(port);
    if (port == r.index_port) return *r.index;
    // The index is stored unchecked, so the bound is applied here and in indexed_write: a bad
    // index reads 0xFF and its writes are dropped.
    return *r.index < r.count ? r.registers[*r.index] : 0xFF;
}

static void indexed_write(uint16_t port, uint8_t value) {
    IndexedRegisters r = indexed(port);
    if (port == r.index_port) *r.index = value;
    else if (*r.index < r.count) r.registers[*r.index] = value;
}

static uint8_t misc_read(uint16_t) { return video.misc_output; }
static void misc_write(uint16_t, uint8_t value) { video.misc_output = value; }

// ---- INT 10h ----

static void set_low_word(uint32_t* reg, uint32_t value) { *reg = (*reg & 0xFFFF0000u) | (value & 0xFFFF); }
static uint8_t low_byte(uint32_t reg) { return reg & 0xFF; }
static uint8_t high_byte(uint32_t reg) { return (reg >> 8) & 0xFF; }

static bool known_mode(int mode) {
    return mode == PC_VIDEO_TEXT || mode == PC_VIDEO_13H || mode == PC_VIDEO_VESA_101;
}

// Up to 255 * 8 = 2040 bytes, and 0 if a program writes 0 to the CRTC register; callers that
// divide by it must check.
static uint32_t line_bytes() { return video.crtc[CRTC_OFFSET] * LINE_BYTES_PER_OFFSET; }

static void vbe_answer_line_length(BiosRegisters* regs) {
    uint32_t bytes = line_bytes();
    set_low_word(&regs->eax, VBE_OK);
    set_low_word(&regs->ebx, bytes);
    set_low_word(&regs->ecx, bytes);
    // The number of whole lines that fit in memory: 524288 / 640 gives 819.
    set_low_word(&regs->edx, bytes ? uint32_t(VIDEO_MEMORY_SIZE / bytes) : 0);
}

// 4F06h: BL=0 set in pixels, 1 get, 2 set in bytes (the same at 8 bits a pixel), 3 maximum.
static void vbe_line_length(BiosRegisters* regs) {
    if (video.mode != PC_VIDEO_VESA_101) {
        set_low_word(&regs->eax, VBE_NOT_IN_THIS_MODE);
        return;
    }
    // The longest line that still leaves 480 rows: 524288 / 480 = 1092, rounded down to a multiple
    // of 8 gives 1088. That is 136 units, which fits the 8-bit register.
    uint32_t max_bytes = VIDEO_MEMORY_SIZE / VESA_HEIGHT / LINE_BYTES_PER_OFFSET * LINE_BYTES_PER_OFFSET;
    switch (low_byte(regs->ebx)) {
    case 0:
    case 2: {
        uint32_t bytes = regs->ecx & 0xFFFF;
        if (bytes < VESA_MIN_LINE_BYTES) bytes = VESA_MIN_LINE_BYTES;
        // Rounds up to whole units: a request for 700 becomes 704. The reply carries the length
        // really set, so the caller can see the difference.
        bytes = (bytes + LINE_BYTES_PER_OFFSET - 1) / LINE_BYTES_PER_OFFSET * LINE_BYTES_PER_OFFSET;
        // Checked after rounding and before the register is written, so a refused request leaves
        // the current line length in force.
        if (bytes > max_bytes) {
            set_low_word(&regs->eax, VBE_NOT_IN_THIS_MODE);
            return;
        }
        video.crtc[CRTC_OFFSET] = uint8_t(bytes / LINE_BYTES_PER_OFFSET);
        vbe_answer_line_length(regs);
        return;
    }
    case 1: vbe_answer_line_length(regs); return;
    case 3:
        set_low_word(&regs->eax, VBE_OK);
        set_low_word(&regs->ebx, max_bytes);
        set_low_word(&regs->ecx, max_bytes);
        set_low_word(&regs->edx, VESA_HEIGHT);
        return;
    }
    set_low_word(&regs->eax, VBE_FAILED);
}

// 4F05h: window A only, 64 KiB granularity; BH=0 sets the position DX, BH=1 reads it.
static void vbe_window(BiosRegisters* regs) {
    // BL other than 0 names a window this card does not have.
    if (video.mode != PC_VIDEO_VESA_101 || low_byte(regs->ebx) != 0) {
        set_low_word(&regs->eax, VBE_FAILED);
        return;
    }
    uint32_t position = regs->edx & 0xFFFF;
    if (high_byte(regs->ebx) == 1) {
        set_low_word(&regs->edx, uint32_t(video.bank));
    } else if (high_byte(regs->ebx) != 0 || position >= uint32_t(VIDEO_BANKS)) {
        set_low_word(&regs->eax, VBE_FAILED);
        return;
    } else {
        video.bank = int(position);
    }
    set_low_word(&regs->eax, VBE_OK);
}

static void vbe_services(BiosRegisters* regs) {
    uint16_t bx = regs->ebx & 0xFFFF;
    switch (low_byte(regs->eax)) {
    case 0x02: {
        // The low nine bits are the mode number; the flags for linear frame buffer and keep memory
        // lie above them.
        int mode = bx & 0x1FF;
        if ((bx & VBE_LINEAR_FRAME_BUFFER) || !known_mode(mode)) {
            set_low_word(&regs->eax, VBE_FAILED);
            return;
        }
        set_mode(mode, !(bx & VBE_KEEP_MEMORY));
        set_low_word(&regs->eax, VBE_OK);
        return;
    }
    case 0x03:
        set_low_word(&regs->ebx, uint32_t(video.mode));
        set_low_word(&regs->eax, VBE_OK);
        return;
    case 0x05: vbe_window(regs); return;
    case 0x06: vbe_line_length(regs); return;
    }
    set_low_word(&regs->eax, VBE_UNSUPPORTED);
}

// AH=10h: the palette through the BIOS.
static void palette_services(BiosRegisters* regs) {
    uint8_t index = low_byte(regs->ebx);
    switch (low_byte(regs->eax)) {
    case 0x00:
        if (index < ATTRIBUTE_REGISTERS) video.attribute[index] = high_byte(regs->ebx);
        break;
    case 0x01: video.attribute[ATTRIBUTE_OVERSCAN] = high_byte(regs->ebx); break;
    case 0x07:
        // Replaces BH only; BL and the upper half of EBX go back as they came.
        if (index < ATTRIBUTE_REGISTERS) regs->ebx = (regs->ebx & 0xFFFF00FFu) | video.attribute[index] << 8;
        break;
    case 0x08: regs->ebx = (regs->ebx & 0xFFFF00FFu) | video.attribute[ATTRIBUTE_OVERSCAN] << 8; break;
    case 0x10:
        // The components arrive in DH, CH and CL, and call 15h below returns them in the same
        // registers.
        video.dac[index][0] = high_byte(regs->edx) & 0x3F;
        video.dac[index][1] = high_byte(regs->ecx) & 0x3F;
        video.dac[index][2] = low_byte(regs->ecx) & 0x3F;
        break;
    case 0x15:
        regs->edx = (regs->edx & 0xFFFF00FFu) | video.dac[index][0] << 8;
        set_low_word(&regs->ecx, uint32_t(video.dac[index][1] << 8 | video.dac[index][2]));
        break;
    }
}

void video_int10(BiosRegisters* regs) {
    switch (high_byte(regs->eax)) {
    case 0x00: {
        // Bit 7 of AL is the keep-memory flag, so 93h sets mode 13h without clearing. Other mode
        // numbers are ignored and leave the screen as it is.
        int mode = low_byte(regs->eax) & 0x7F;
        if (mode == PC_VIDEO_TEXT || mode == PC_VIDEO_13H) set_mode(mode, !(regs->eax & BIOS_KEEP_MEMORY));
        return;
    }
    case 0x0F: {
        uint32_t columns = video.mode == PC_VIDEO_13H ? MODE13_WIDTH / 8 : TEXT_COLUMNS;
        // AH carries the columns and AL the low byte of the mode: 2813h in mode 13h.
        set_low_word(&regs->eax, columns << 8 | uint8_t(video.mode));
        // BH is the active page, and here that is page 0 in every mode.
        regs->ebx &= 0xFFFF00FFu;
        return;
    }
    case 0x10: palette_services(regs); return;
    case 0x4F: vbe_services(regs); return;
    }
}

// ---- What the host and the tests see ----

void pc_get_screen(PcScreen* screen) {
    if (!screen) return;
    *screen = PcScreen{};
    screen->mode = video.mode;
    // The start of the frame buffer whatever the bank, since the bank moves only the program's
    // window and not the picture.
    screen->pixels = video.memory;
    screen->dac = video.dac;
    screen->overscan = video.attribute[ATTRIBUTE_OVERSCAN];
    screen->text = pc_memory_raw() + PC_TEXT_BUFFER;
    if (video.mode == PC_VIDEO_TEXT) {
        screen->width = TEXT_COLUMNS;
        screen->height = TEXT_ROWS;
        screen->pitch = TEXT_COLUMNS * 2;
        return;
    }
    bool vesa = video.mode == PC_VIDEO_VESA_101;
    screen->width = vesa ? VESA_WIDTH : MODE13_WIDTH;
    screen->height = vesa ? VESA_HEIGHT : MODE13_HEIGHT;
    // Follows the CRTC offset, so a port write to that register changes the pitch as a 4F06h call
    // does.
    screen->pitch = int(line_bytes());
    // Rows that would run past the frame buffer are not shown.
    if (screen->pitch > 0) {
        // The last row needs only its visible width, not a full pitch. With pitch 2040 and width
        // 640, 523648 / 2040 = 256, plus 1 gives 257 rows, and the height drops from 480 to that.
        int rows = int((VIDEO_MEMORY_SIZE - size_t(screen->width)) / size_t(screen->pitch)) + 1;
        if (rows < screen->height) screen->height = rows;
    }
}

const uint8_t* pc_video_memory() { return video.memory; }
size_t pc_video_memory_size() { return VIDEO_MEMORY_SIZE; }
int pc_video_mode() { return video.mode; }
int pc_vesa_bank() { return video.bank; }
// In 8-byte units, not bytes: 80 stands for a 640-byte line.
uint16_t pc_crtc_offset() { return video.crtc[CRTC_OFFSET]; }
const uint8_t (*pc_dac())[3] { return video.dac; }
uint8_t pc_overscan() { return video.attribute[ATTRIBUTE_OVERSCAN]; }
uint8_t pc_attribute_register(int index) {
    return index >= 0 && index < ATTRIBUTE_REGISTERS ? video.attribute[index] : 0xFF;
}
bool pc_screen_enabled() { return video.attribute_index & ATTRIBUTE_SCREEN_ON; }

void video_reset() {
    // Has to come before set_mode, which fills in only some fields; the sequencer, graphics and
    // miscellaneous registers start at 0 from here.
    memset(&video, 0, sizeof video);
    pc_ports_map(0x3C0, 2, attribute_read, attribute_write);
    // The miscellaneous register is written at 0x3C2 but read at 0x3CC. The null handlers make a
    // read of 0x3C2 return 0xFF and a write to 0x3CC do nothing.
    pc_ports_map(0x3C2, 1, nullptr, misc_write);
    pc_ports_map(0x3CC, 1, misc_read, nullptr);
    pc_ports_map(0x3C4, 2, indexed_read, indexed_write);
    pc_ports_map(0x3CE, 2, indexed_read, indexed_write);
    pc_ports_map(0x3D4, 2, indexed_read, indexed_write);
    pc_ports_map(0x3C6, 4, dac_read, dac_write);
    pc_ports_map(0x3DA, 1, status_read, nullptr);
    set_mode(PC_VIDEO_TEXT, true, false);   // power-on text mode; nothing is shown yet
}
