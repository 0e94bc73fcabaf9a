// A machine booted from an empty ROM image, with all-RAM memory, and a monitor driven by a
// script on standard input while its output is captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/cpu.h"
#include "core/mem.h"
#include "core/sched.h"
#include "machine_runner.h"
#include "monitor/mon.h"
#include "program_runner.h"
#include "vic/vic.h"

namespace monitor_test {

struct MonitorTest : ::testing::Test {
    std::string dir;

    void SetUp() override {
        machine_boot(std::string(20480, '\0'));
        all_ram();
        cpu_pc = 0x1000;
        cpu_s = 0xFF;
        cpu_x = cpu_y = cpu_a = 0;
        cpu_carry = 0;
        mon_breakpoint = mon_temp_breakpoint = 0;
        mon_last_address = 0;
        dir = make_temp_dir();
    }
    void TearDown() override {
        freopen("/dev/null", "r", stdin);
        mon_slot_time = EVENT_OFF;
        mon_slot_handler = nullptr;
        vic_frame_hook = vic_frame_hook_none;
        remove_tree(dir);
    }

    // DDR $2F, port $30: RAM everywhere.
    static void all_ram() {
        mem_ram[0] = 0x2F;
        mem_ram[1] = 0x30;
        mem_select_config();
    }

    static void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) mem_ram[address++] = b;
    }

    // Opens the monitor before the next instruction and runs the CPU until the leave trap
    // ($02 $00); the script must let the program reach it. Returns what was printed.
    std::string run_monitor(const std::string& script) {
        write_file(dir + "/script", script);
        EXPECT_NE(freopen((dir + "/script").c_str(), "r", stdin), nullptr);
        testing::internal::CaptureStdout();
        mon_request_entry();
        cpu_run();
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    std::string run_monitor_at(uint16_t pc, const std::string& script) {
        cpu_pc = pc;
        return run_monitor(script);
    }
};

inline size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

}  // namespace monitor_test
