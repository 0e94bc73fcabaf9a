// The drive on its own: a ROM built by the test (NOPs, vectors pointing where the test says),
// all drive state cleared, and instructions run one by one. TearDown leaves no drive behind,
// so the other tests see the C64 without one.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "display/scr.h"
#include "drive/1541/d1541.h"

namespace d1541_test {

constexpr uint16_t TEST_RESET = 0xC000;
constexpr uint16_t TEST_BRK = 0xC100;

inline void clear_drive() {
    d1541_active = 0;
    d1541_cpu = CpuRegisters{};
    d1541_cycles = d1541_target = 0;
    memset(d1541_ram, 0, sizeof d1541_ram);
    memset(d1541_via1_regs, 0, sizeof d1541_via1_regs);
    memset(d1541_via2_regs, 0, sizeof d1541_via2_regs);
    d1541_t1_latch = d1541_t1_start = 0;
    d1541_inputs = d1541_bus_output = d1541_last_lines = 0;
    d1541_next_scan = 0;
    d1541_c64_base = d1541_drive_base = 0;
    d1541_idle_frames = 0;
    d1541_hold = 0;
    d1541_hold_start = 0;
    d1541_half_track = d1541_stepper_phase = d1541_sector = 0;
    d1541_sync_countdown = d1541_stream_pos = d1541_header_next = 0;
    memset(d1541_gcr_header, 0, sizeof d1541_gcr_header);
    memset(d1541_gcr_data, 0, sizeof d1541_gcr_data);
}

struct D1541Test : ::testing::Test {
    void SetUp() override {
        clear_drive();
        memset(d1541_rom, 0xEA, sizeof d1541_rom);
        set_vector(CPU_RESET_VECTOR, TEST_RESET);
        set_vector(CPU_IRQ_VECTOR, TEST_BRK);
        d1541_active = 1;
        d1541_cpu.pc = 0x0300;
        d1541_cpu.s = 0xFF;
        d1541_cpu.zero_result = 1;
        scr_status_text[0] = 0;
        scr_status_frames = 0;
    }
    void TearDown() override {
        clear_drive();
        scr_led_off();
        scr_led_period = 0;
        scr_status_frames = 0;
    }

    static void set_vector(uint16_t vector, uint16_t address) {
        d1541_rom[vector - D1541_ROM_BASE] = uint8_t(address);
        d1541_rom[vector - D1541_ROM_BASE + 1] = uint8_t(address >> 8);
    }
    static void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) d1541_ram[address++] = b;
    }
    static void rom_poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) d1541_rom[address++ - D1541_ROM_BASE] = b;
    }
    // Code at $0300 (the first job buffer), pc there.
    static void code(std::initializer_list<uint8_t> bytes) {
        poke(0x0300, bytes);
        d1541_cpu.pc = 0x0300;
    }
    // One instruction: a target at the clock still runs one.
    static void step(int instructions = 1) {
        for (int i = 0; i < instructions; i++) {
            d1541_target = d1541_cycles;
            d1541_run();
        }
    }
};

}  // namespace d1541_test
