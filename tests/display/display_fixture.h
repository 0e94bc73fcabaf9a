// A freshly powered virtual PC with the display services in their program-start state and a
// character ROM whose every glyph row is distinct.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "core/mem.h"
#include "display/scr.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "display/display_reset.h"

constexpr uint32_t VESA_ROW_BYTES = 1024;

struct DisplayTest : ::testing::Test {
    void SetUp() override {
        display_reset(pc_int86);
    }
    void TearDown() override { scr_power_on(); }

    static uint8_t pixel(uint32_t row, uint32_t column) {
        return pc_video_memory()[row * VESA_ROW_BYTES + column];
    }
    // Writes straight into the frame buffer through the bank window, as any program could.
    static void poke_pixel(uint32_t row, uint32_t column, uint8_t value) {
        scr_put_run(row * VESA_ROW_BYTES + column, &value, 1);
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
};
