// A freshly powered virtual PC with the display services in their program-start state, the VGA
// back end linked, a character ROM whose every glyph row is distinct, and a record of the
// video BIOS calls made.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/mem.h"
#include "display/scr.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "display/display_reset.h"
#include "vic/vic.h"

constexpr uint32_t VGA_ROW_BYTES = 320;
constexpr uint32_t VGA_SCREEN_BYTES = 64000;

inline std::vector<BiosRegisters> vga_int10_calls;

inline void vga_recording_bios(uint8_t interrupt, BiosRegisters* regs) {
    if (interrupt == 0x10) vga_int10_calls.push_back(*regs);
    pc_int86(interrupt, regs);
}

struct VgaTest : ::testing::Test {
    void SetUp() override {
        vga_int10_calls.clear();
        display_reset(vga_recording_bios);
    }
    void TearDown() override { scr_power_on(); }

    static uint8_t pixel(uint32_t row, uint32_t column) {
        return pc_video_memory()[row * VGA_ROW_BYTES + column];
    }
    // The 8 x 8 cell at (row, column) matches the glyph of code in white on black.
    static void expect_glyph_at(uint32_t row, uint32_t column, unsigned code) {
        for (int r = 0; r < 8; r++)
            for (int b = 0; b < 8; b++) {
                const uint8_t want = (test_glyph_row(code, r) & (0x80 >> b)) ? 1 : 0;
                ASSERT_EQ(pixel(row + r, column + b), want)
                    << "code " << code << " row " << r << " pixel " << b;
            }
    }
    // Hands raster line `line` to the back end as the sequencer does, with Rasterline at it.
    static void put_border(int line, uint8_t colour) {
        Rasterline = line;
        scr_put_border_line(0x01010101u * colour);
    }
    static void put_picture(int line, const uint8_t* shown, uint8_t border) {
        Rasterline = line;
        scr_put_picture_line(shown, 0x01010101u * border);
    }
};
