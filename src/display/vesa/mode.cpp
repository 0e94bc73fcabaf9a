// VESA mode 0101h (640 x 480, 256 colours) with 1024-byte rows, reached through a 64 KiB window
// that the BIOS moves between banks.
#include <cstdio>

#include "app/app.h"
#include "display/scr.h"
#include "pc/pc.h"

static constexpr uint32_t VESA_OK = 0x004F;
static constexpr uint32_t VESA_SET_MODE = 0x4F02;
static constexpr uint32_t VESA_WINDOW_CONTROL = 0x4F05;
static constexpr uint32_t VESA_LINE_LENGTH = 0x4F06;
static constexpr uint32_t VESA_MODE_640X480X256 = 0x0101;
static constexpr uint32_t LINE_LENGTH_PIXELS = 1024;
static constexpr uint32_t BANK_BYTES = 0x10000;
static constexpr int CLEARED_BANKS = 8;   // rows 0-511
static constexpr uint16_t CRTC_INDEX_PORT = 0x3D4;
static constexpr uint16_t CRTC_DATA_PORT = 0x3D5;
static constexpr uint8_t CRTC_OFFSET_REGISTER = 0x13;
static constexpr uint8_t CRTC_OFFSET_1024 = 0x80;   // in units of 8 bytes

int scr_current_bank = -1;

static const uint8_t blank_bank[BANK_BYTES] = {};

static uint32_t low_word(uint32_t reg) { return reg & 0xFFFF; }

// The window granularity is taken as 64 KiB; the BIOS's answer is not checked.
void scr_set_bank(int bank) {
    if (bank == scr_current_bank) return;
    scr_current_bank = bank;
    Int10Registers regs{};
    regs.eax = VESA_WINDOW_CONTROL;
    regs.ebx = 0;   // set the position of window A
    regs.edx = static_cast<uint32_t>(bank);
    scr_call_int10(&regs);
}

void scr_set_vesa_mode() {
    Int10Registers regs{};
    regs.eax = VESA_SET_MODE;
    regs.ebx = VESA_MODE_640X480X256;
    scr_call_int10(&regs);
    if (low_word(regs.eax) != VESA_OK) {
        printf("Failed set VIDEOMODE %02X\n", VESA_MODE_640X480X256);
        app_exit(-1);
    }

    // The record keeps the mode call's answers in the words not set here.
    regs.eax = VESA_LINE_LENGTH;
    regs.ebx = 0;   // set the logical line length in pixels
    regs.ecx = LINE_LENGTH_PIXELS;
    scr_call_int10(&regs);
    if (low_word(regs.eax) != VESA_OK || low_word(regs.ecx) != LINE_LENGTH_PIXELS) {
        printf("Failed set LOGICAL-SCAN-LINE-LENGTH %d\n", static_cast<int>(LINE_LENGTH_PIXELS));
        printf("Current line length %d = %d bytes\n", static_cast<int>(regs.ecx),
               static_cast<int>(regs.ebx));
        // All drawing assumes 1024-byte rows, so the CRTC is told so directly.
        pc_outb(CRTC_INDEX_PORT, CRTC_OFFSET_REGISTER);
        pc_outb(CRTC_DATA_PORT, CRTC_OFFSET_1024);
    }

    scr_current_bank = -1;
    for (int bank = 0; bank < CLEARED_BANKS; bank++) {
        scr_set_bank(bank);
        pc_mem_put(PC_VIDEO_WINDOW, blank_bank, BANK_BYTES);
    }
}

void scr_set_mode() { scr_set_vesa_mode(); }

void scr_backend_power_on() {
    scr_current_bank = -1;
    scr_line_pos = 0;
}
