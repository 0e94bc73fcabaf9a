// A reset machine whose VIC-II is driven line by line by the test: events are dispatched in
// time order with Cycle jumping to each, and no CPU runs in between.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "cia/cia.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/sched.h"
#include "display/scr.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "vic/vic.h"

constexpr uint32_t TEST_ROW_BYTES = 1024;
constexpr int TEST_PICTURE_ROW_OFFSET = 89;     // raster line L lands in screen row L + 89
constexpr int TEST_PICTURE_COLUMN = 152 + 8;    // first shown picture pixel

// Glyph row r of character code c in the test character ROM (both sets distinct).
inline uint8_t vic_test_glyph(unsigned code, int row) {
    return static_cast<uint8_t>((code * 37 + row * 11 + 5) ^ (code >> 3));
}

struct VicTest : ::testing::Test {
    void SetUp() override {
        pc_init(PC_TIME_VIRTUAL);
        scr_graphics_on = 0;
        scr_enter_graphics(0, nullptr, nullptr);
        mem_build_maps();
        memset(mem_ram, 0, sizeof mem_ram);
        memset(mem_colour_ram, 0, sizeof mem_colour_ram);
        for (unsigned code = 0; code < 512; code++)
            for (int row = 0; row < 8; row++) mem_char_rom[code * 8 + row] = vic_test_glyph(code, row);
        // The registers survive resets: start every test from the chip's power-on state.
        vic_power_on();
        cia_reset(&Cia2);
        for (int r = 0; r < VIC_REGISTER_COUNT; r++)
            if (r != VIC_CONTROL_1 && r != VIC_RASTER && r != VIC_IRQ_FLAGS) poke(r, 0);
        Updates = 1;
        Refreshes = 1;
        SyncSpeed = 0;
        VicFetch = 13;
        VicFetchAdd = 2;
        mach_reset();
        cpu_irq_line = 0;
        cpu_p = 0x04;      // I set: a raised IRQ stays pending
        cpu_pc = 0x0200;   // an opcode the $D019 handler may look at: 0 (BRK), not read-modify-write
    }

    static void poke(int r, uint8_t value) { vic_write_handlers[r](0xD000 + r, value); }
    static uint8_t peek(int r) { return vic_read_handlers[r](0xD000 + r); }

    // Dispatches the next due event, Cycle advancing to its time when it lies ahead.
    static void step_event() {
        if (int32_t(Cycle - Action) < 0) Cycle = Action;
        sched_action_handler();
    }
    // Runs events until the line event of `line` has been processed.
    static void finish_line(int line) {
        for (int guard = 0; guard < 100000; guard++) {
            const bool line_event = Action == VicAction && sched_action_handler == vic_line_handler;
            const int r = Rasterline;
            step_event();
            if (line_event && r == line) return;
        }
        FAIL() << "line " << line << " never came";
    }
    // Runs events until Cycle reaches `target` (events due at it run).
    static void run_until(uint32_t target) {
        while (int32_t(Action - target) <= 0) step_event();
        if (int32_t(Cycle - target) < 0) Cycle = target;
    }
    // Runs to the next line event and returns the cycles it added beyond its own time.
    static uint32_t next_line_steal() {
        while (!(Action == VicAction && sched_action_handler == vic_line_handler)) step_event();
        const uint32_t event_time = VicAction;
        step_event();
        return Cycle - event_time;
    }
    // From reset: the first frame is never drawn; returns at line 0 of the first drawn frame.
    static void start_drawn_frame() { finish_line(311); }
    static void finish_frame() { finish_line(311); }

    // The standard 25-row, 40-column text screen: matrix $0400, glyphs from the ROM at $1000.
    static void text_screen() {
        poke(VIC_CONTROL_1, 0x1B);
        poke(VIC_CONTROL_2, 0x08);
        poke(VIC_MEMORY_POINTERS, 0x14);
    }

    static const uint8_t* display() { return vic_display_bytes(); }
    static uint8_t screen_pixel(int raster_line, int x) {
        return pc_video_memory()[(raster_line + TEST_PICTURE_ROW_OFFSET) * TEST_ROW_BYTES + TEST_PICTURE_COLUMN + x];
    }
    static uint8_t background(uint8_t colour) { return uint8_t(colour | PIXEL_BACKGROUND); }
};
