// What the frame benchmarks share: Commodore's ROMs from the test data folder, running a number
// of frames with a hook at every frame end, and timing a run.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "vic/vic.h"

namespace bench {

constexpr uint32_t ROM_IMAGE_SIZE = 0x2000 + 0x2000 + 0x1000;   // BASIC, KERNAL, characters
constexpr uint16_t STOP_ADDRESS = 0x02F0;   // unused RAM, visible in every configuration
constexpr int MEASURED_FRAMES = 20000;

inline int frames_left;
inline uint16_t resume_pc;
inline uint8_t saved_bytes[2];
inline void (*frame_work)() = nullptr;   // runs at every frame end of a run, when set

// Runs inside the frame-end event: after the last frame the CPU goes on at a trap that makes
// cpu_run return; the interrupted program resumes at its own PC afterwards.
inline void count_frame() {
    if (frame_work) frame_work();
    if (--frames_left > 0) return;
    resume_pc = cpu_pc;
    memcpy(saved_bytes, mem_ram + STOP_ADDRESS, 2);
    mem_ram[STOP_ADDRESS] = EMULATOR_TRAP_OPCODE;
    mem_ram[STOP_ADDRESS + 1] = 0;
    cpu_pc = STOP_ADDRESS;
}

inline void run_frames(int frames) {
    frames_left = frames;
    vic_frame_hook = count_frame;
    cpu_run();
    vic_frame_hook = vic_frame_hook_none;
    memcpy(mem_ram + STOP_ADDRESS, saved_bytes, 2);
    cpu_pc = resume_pc;
}

inline void measure(const std::string& name) {
    const auto start = std::chrono::steady_clock::now();
    run_frames(MEASURED_FRAMES);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    printf("%-36s %8d frames %8.3f s %10.0f frames/s\n", name.c_str(), MEASURED_FRAMES, seconds.count(),
           MEASURED_FRAMES / seconds.count());
    fflush(stdout);
}

// Builds the memory maps and fills the ROMs; false (with a message) when the image is absent.
inline bool load_machine(const char* program) {
    const std::string path = std::string(PALOMIR_TESTDATA_DIR) + "/roms/romimage.c64";
    std::string rom;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[ROM_IMAGE_SIZE];
        rom.assign(buffer, fread(buffer, 1, sizeof buffer, f));
        fclose(f);
    }
    if (rom.size() < ROM_IMAGE_SIZE) {
        printf("%s: skipped, no ROM image at %s\n", program, path.c_str());
        return false;
    }
    mem_build_maps();
    mach_fill_ram();
    memcpy(mem_basic_rom, rom.data(), 0x2000);
    memcpy(mem_kernal_rom, rom.data() + 0x2000, 0x2000);
    memcpy(mem_char_rom, rom.data() + 0x4000, 0x1000);
    return true;
}

}  // namespace bench
