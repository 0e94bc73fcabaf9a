// Emulated frames per second, headless in virtual time, speed sync off and sound off: the BASIC
// idle screen, and a screen of eight expanded, overlapping sprites.
#include <chrono>
#include <cstdio>

#include "bench_machine.h"

namespace {

using namespace bench;

constexpr int MEASURED_FRAMES = 20000;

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
    if (!boot_machine()) {
        printf("bench_frames: skipped, no ROM image at %s\n", testdata("roms/romimage.c64").c_str());
        return 0;
    }
    cpu_reset();

    run_frames(BOOT_FRAMES);
    measure("BASIC idle screen");
    sprite_screen();
    run_frames(10);
    measure("eight expanded sprites");
    return 0;
}
