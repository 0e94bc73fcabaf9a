// The emulated machine inside a benchmark program: Commodore's ROM image from the test data
// folder, headless in virtual time with speed sync and sound off, and runs of whole frames.
#pragma once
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

namespace bench {

constexpr uint32_t ROM_IMAGE_SIZE = 0x2000 + 0x2000 + 0x1000;   // BASIC, KERNAL, characters
constexpr uint16_t STOP_ADDRESS = 0x02F0;   // unused RAM, visible in every configuration
constexpr int BOOT_FRAMES = 150;            // three seconds: the READY prompt is up

inline std::string testdata(const char* relative) { return std::string(PALOMIR_TESTDATA_DIR) + "/" + relative; }

// Loads the ROM image and brings the machine up to its reset; false when the image is absent.
inline bool boot_machine() {
    std::string rom;
    if (FILE* f = fopen(testdata("roms/romimage.c64").c_str(), "rb")) {
        static char buffer[ROM_IMAGE_SIZE];
        rom.assign(buffer, fread(buffer, 1, sizeof buffer, f));
        fclose(f);
    }
    if (rom.size() < ROM_IMAGE_SIZE) return false;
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
    return true;
}

inline int frames_left;
inline uint16_t resume_pc;
inline uint8_t saved_bytes[2];

// Runs inside the frame-end event: after the last frame the CPU goes on at a trap that makes
// cpu_run return; the interrupted program resumes at its own PC afterwards.
inline void count_frame() {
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

}  // namespace bench
