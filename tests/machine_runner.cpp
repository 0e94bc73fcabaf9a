/*
 * Boots the emulated machine and runs it in slices through the monitor's event slot. When the
 * requested cycles have passed, the slot's handler diverts the CPU to a trap planted in RAM, and
 * cpu_run returns. The borrowed RAM and the program counter are then put back, so the next slice
 * continues where this one stopped.
 */
#include "machine_runner.h"

#include "board/board.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "core/sched.h"
#include "display/scr.h"
#include "input/input_fixture.h"
#include "monitor/mon.h"
#include "pc/pc_host.h"
#include "program_runner.h"
#include "vic/vic.h"

#include <cstdlib>
#include <cstring>

namespace {

// Unused RAM in the KERNAL's map, visible in every configuration that a test boots into.
constexpr uint16_t RUNNER_TRAP_ADDRESS = 0x02F0;
uint16_t runner_resume_pc;
uint8_t runner_saved[2];

// Clears the slot first so that it does not fire again, then saves the program counter and the two
// bytes under the trap. machine_run_cycles must restore both after cpu_run.
void runner_stop_event() {
    mon_slot_time = EVENT_OFF;
    mon_slot_handler = nullptr;
    sched_next_event();
    runner_resume_pc = cpu_pc;
    memcpy(runner_saved, mem_ram + RUNNER_TRAP_ADDRESS, 2);
    mem_ram[RUNNER_TRAP_ADDRESS] = EMULATOR_TRAP_OPCODE;
    mem_ram[RUNNER_TRAP_ADDRESS + 1] = 0;
    cpu_pc = RUNNER_TRAP_ADDRESS;
}

}  // namespace

void machine_boot(const std::string& rom) {
    // A boot in the same process starts from text mode, as the program does.
    scr_text_mode();
    scr_last_overscan = 0;
    pc_init(PC_TIME_VIRTUAL);
    mem_build_maps();
    mach_fill_ram();
    memcpy(mem_basic_rom, rom.data(), 0x2000);
    memcpy(mem_kernal_rom, rom.data() + 0x2000, 0x2000);
    memcpy(mem_char_rom, rom.data() + 0x4000, 0x1000);
    scr_enter_graphics(0, nullptr, nullptr);
    vic_init();
    // No key held or left to type from an earlier test in the same process.
    kbd_test_reset();
    cpu_reset();
}

bool machine_boot_with_roms() {
    std::string path = testdata_path("roms/romimage.c64");
    if (path.empty()) return false;
    std::string rom = read_file(path);
    // 20480 is $2000 + $2000 + $1000, the bytes machine_boot copies; a shorter image would be read
    // past its end.
    if (rom.size() < 20480) return false;
    machine_boot(rom);
    return true;
}

void machine_run_cycles(uint32_t cycles) {
    mon_slot_time = Cycle + cycles;
    mon_slot_handler = runner_stop_event;
    sched_next_event();
    cpu_run();
    memcpy(mem_ram + RUNNER_TRAP_ADDRESS, runner_saved, 2);
    cpu_pc = runner_resume_pc;
}

void machine_run_frames(int frames) {
    for (int i = 0; i < frames; i++) machine_run_cycles(CYCLES_PER_FRAME);
}

std::string machine_screen_text() {
    std::string text;
    for (int row = 0; row < 25; row++) {
        std::string line;
        for (int column = 0; column < 40; column++) {
            // Bit 7 marks a reversed character, so dropping it shows $81 as 'A', like $01.
            uint8_t code = mem_ram[0x0400 + row * 40 + column] & 0x7F;
            char c = '?';
            if (code == 0) c = '@';
            else if (code >= 1 && code <= 26) c = char('A' + code - 1);
            else if (code >= 32 && code <= 63) c = char(code);
            line += c;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}
