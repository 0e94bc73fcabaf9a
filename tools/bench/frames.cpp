// Emulated frames per second, headless in virtual time, speed sync off and sound off: the BASIC
// idle screen, and a screen of eight expanded, overlapping sprites.
#include <cstring>

#include "bench_machine.h"
#include "display/scr.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "sid/sid.h"
#include "vic/vic.h"

namespace {

constexpr int BOOT_FRAMES = 150;            // three seconds: the READY prompt is up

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
    if (!bench::load_machine("bench_frames")) return 0;
    SidOff |= 3;   // as -q
    SyncSpeed = 0;
    pc_init(PC_TIME_VIRTUAL);
    scr_enter_graphics(0, nullptr, nullptr);
    vic_init();
    cpu_reset();

    bench::run_frames(BOOT_FRAMES);
    bench::measure("BASIC idle screen");
    sprite_screen();
    bench::run_frames(10);
    bench::measure("eight expanded sprites");
    return 0;
}
