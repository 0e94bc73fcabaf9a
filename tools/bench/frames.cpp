// Emulated frames per second, headless in virtual time, speed sync off and sound off: the BASIC
// idle screen, and a screen of eight expanded, overlapping sprites.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cpu.h"
#include "core/mach.h"
#include "core/mem.h"
#include "display/scr.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "sid/sid.h"
#include "vic/vic.h"

namespace {

constexpr uint32_t ROM_IMAGE_SIZE = 0x2000 + 0x2000 + 0x1000;   // BASIC, KERNAL, characters
constexpr uint16_t STOP_ADDRESS = 0x02F0;   // unused RAM, visible in every configuration
constexpr int BOOT_FRAMES = 150;            // three seconds: the READY prompt is up
constexpr int MEASURED_FRAMES = 20000;

int frames_left;
uint16_t resume_pc;
uint8_t saved_bytes[2];

// Runs inside the frame-end event: after the last frame the CPU goes on at a trap that makes
// cpu_run return; the interrupted program resumes at its own PC afterwards.
void count_frame() {
    if (--frames_left > 0) return;
    resume_pc = cpu_pc;
    memcpy(saved_bytes, mem_ram + STOP_ADDRESS, 2);
    mem_ram[STOP_ADDRESS] = EMULATOR_TRAP_OPCODE;
    mem_ram[STOP_ADDRESS + 1] = 0;
    cpu_pc = STOP_ADDRESS;
}

void run_frames(int frames) {
    frames_left = frames;
    vic_frame_hook = count_frame;
    cpu_run();
    vic_frame_hook = vic_frame_hook_none;
    memcpy(mem_ram + STOP_ADDRESS, saved_bytes, 2);
    cpu_pc = resume_pc;
}

void measure(const char* name) {
    const auto start = std::chrono::steady_clock::now();
    run_frames(MEASURED_FRAMES);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    printf("%-28s %8d frames %8.3f s %10.0f frames/s\n", name, MEASURED_FRAMES, seconds.count(),
           MEASURED_FRAMES / seconds.count());
}

// Eight sprites from one solid block, X- and Y-expanded, overlapping in the middle of the screen.
void sprite_screen() {
    constexpr uint8_t BLOCK = 13;   // $0340, the cassette buffer
    memset(mem_ram + BLOCK * 64, 0xFF, 63);
    for (int n = 0; n < 8; n++) {
        mem_ram[0x07F8 + n] = BLOCK;
        mem_write(0xD000 + 2 * n, uint8_t(60 + 16 * n));
        mem_write(0xD001 + 2 * n, uint8_t(80 + 8 * n));
        mem_write(0xD027 + n, uint8_t(n + 1));
    }
    mem_write(0xD01C, 0x0F);   // half of them multicolour
    mem_write(0xD01B, 0x55);   // every other one behind the text
    mem_write(0xD017, 0xFF);
    mem_write(0xD01D, 0xFF);
    mem_write(0xD015, 0xFF);
}

}  // namespace

int main() {
    const std::string path = std::string(PALOMIR_TESTDATA_DIR) + "/roms/romimage.c64";
    std::string rom;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[ROM_IMAGE_SIZE];
        rom.assign(buffer, fread(buffer, 1, sizeof buffer, f));
        fclose(f);
    }
    if (rom.size() < ROM_IMAGE_SIZE) {
        printf("bench_frames: skipped, no ROM image at %s\n", path.c_str());
        return 0;
    }
    SidOff |= 3;   // as -q
    SyncSpeed = 0;
    mem_build_maps();
    mach_fill_ram();
    memcpy(mem_basic_rom, rom.data(), 0x2000);
    memcpy(mem_kernal_rom, rom.data() + 0x2000, 0x2000);
    memcpy(mem_char_rom, rom.data() + 0x4000, 0x1000);
    pc_init(PC_TIME_VIRTUAL);
    scr_enter_graphics(0, nullptr, nullptr);
    vic_init();
    cpu_reset();

    run_frames(BOOT_FRAMES);
    measure("BASIC idle screen");
    sprite_screen();
    run_frames(10);
    measure("eight expanded sprites");
    return 0;
}
