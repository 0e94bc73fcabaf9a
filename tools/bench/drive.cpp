// Loading a 100-block file from a .d64 image with LOAD"BIG",8, headless in virtual time, speed
// sync and sound off: once with the true 1541 (-s) running Commodore's drive ROM, once through
// the KERNAL traps. Reports emulated seconds per wall second from the LOAD to the READY prompt.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench_machine.h"
#include "display/scr.h"
#include "drive/1541/d1541.h"
#include "drive/serial/d64.h"
#include "drive/serial/iec.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "sid/sid.h"

namespace {

constexpr int BOOT_FRAMES = 150;            // three seconds: the READY prompt is up
constexpr int RUNS = 5;
constexpr int FILE_BLOCKS = 100;
constexpr int DATA_PER_BLOCK = 254;
constexpr int MAX_LOAD_FRAMES = 50 * 600;
constexpr uint16_t KEYBOARD_BUFFER = 0x0277;
constexpr uint16_t KEYS_IN_BUFFER = 0x00C6;
constexpr uint16_t LOAD_END = 0x00AE;       // the KERNAL's end address of the load
constexpr uint16_t BASIC_START = 0x0801;
constexpr uint16_t KEY_WAIT_FIRST = 0xE5CD; // the screen editor waiting for a key
constexpr uint16_t KEY_WAIT_LAST = 0xE5D4;

// A 35-track image with one program of FILE_BLOCKS blocks, "BIG", on tracks 1-5. The program
// is a BASIC program that ends at once (its first link is 0), so READY follows the load.
void make_image(const char* path) {
    auto offset = [](int track, int sector) { return size_t(TRACK_FIRST_BLOCK[track] + sector) * D64_BLOCK_BYTES; };
    std::string image(offset(D64_BAM_TRACKS + 1, 0), '\0');   // tracks 1-35, no error bytes
    size_t bam = offset(18, 0);
    image[bam] = 18;
    image[bam + 1] = 1;
    image[bam + 2] = 0x41;
    // The BAM's free map is left empty: a load does not look at it.
    memset(&image[bam + 0x90], 0xA0, 0x1B);
    memcpy(&image[bam + 0x90], "BENCH", 5);
    image[bam + 0xA2] = 'B';
    image[bam + 0xA3] = 'D';
    size_t dir = offset(18, 1);
    image[dir + 1] = char(0xFF);
    image[dir + 2] = char(0x82);
    image[dir + 3] = 1;
    image[dir + 4] = 0;
    memset(&image[dir + 5], 0xA0, 16);
    memcpy(&image[dir + 5], "BIG", 3);
    image[dir + 30] = FILE_BLOCKS;
    int track = 1, sector = 0;
    for (int i = 0; i < FILE_BLOCKS; i++) {
        size_t at = offset(track, sector);
        int next_track = track, next_sector = sector + 1;
        if (next_sector == SECTORS_PER_TRACK[track]) next_track++, next_sector = 0;
        for (int b = 2; b < 256; b++) image[at + b] = char((i * 7 + b) & 0xFF);
        if (i == 0) {
            image[at + 2] = char(BASIC_START & 0xFF);
            image[at + 3] = char(BASIC_START >> 8);
            image[at + 4] = 0;   // the first link: the program ends at once
            image[at + 5] = 0;
        }
        if (i + 1 < FILE_BLOCKS) {
            image[at] = char(next_track);
            image[at + 1] = char(next_sector);
        } else {
            image[at] = 0;
            image[at + 1] = char(255);
        }
        track = next_track;
        sector = next_sector;
    }
    FILE* f = fopen(path, "wb");
    if (f) {
        fwrite(image.data(), 1, image.size(), f);
        fclose(f);
    }
}

void type_load() {
    static const char COMMAND[] = "LOAD\"BIG\",8\r";
    memcpy(mem_ram + KEYBOARD_BUFFER, COMMAND, sizeof COMMAND - 1);
    mem_ram[KEYS_IN_BUFFER] = sizeof COMMAND - 1;
}

// One load after a machine reset and the boot; returns C64 seconds per wall second.
double measure_load(const char* name) {
    cpu_reset();
    constexpr uint16_t end = BASIC_START + FILE_BLOCKS * DATA_PER_BLOCK - 2;
    bench::run_frames(BOOT_FRAMES);
    type_load();
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    // Until the load has ended and the screen editor waits for the next key.
    bool loaded = false;
    while (frames < MAX_LOAD_FRAMES) {
        bench::run_frames(1);
        frames++;
        loaded = loaded || (mem_ram[LOAD_END] | mem_ram[LOAD_END + 1] << 8) == end;
        if (loaded && cpu_pc >= KEY_WAIT_FIRST && cpu_pc <= KEY_WAIT_LAST) break;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double emulated = double(frames) * CYCLES_PER_FRAME / PAL_CLOCK_HZ;
    printf("%-22s %6d frames %8.2f s emulated %7.3f s wall %8.1f x real time%s\n", name, frames, emulated,
           seconds.count(), emulated / seconds.count(), loaded ? "" : "  (did not finish)");
    fflush(stdout);
    return emulated / seconds.count();
}

// The machine is shared: the median of a few loads.
void measure_loads(const char* name) {
    double speeds[RUNS];
    for (double& speed : speeds) speed = measure_load(name);
    std::sort(speeds, speeds + RUNS);
    printf("%-22s median %8.1f x real time\n", name, speeds[RUNS / 2]);
}

}  // namespace

int main() {
    const std::string drive_rom = std::string(PALOMIR_TESTDATA_DIR) + "/roms/1541roms.c64";
    if (access(drive_rom.c_str(), R_OK) != 0) {
        printf("bench_drive: skipped, no drive ROM at %s\n", drive_rom.c_str());
        return 0;
    }
    if (!bench::load_machine("bench_drive")) return 0;
    SidOff |= 3;   // as -q
    SyncSpeed = 0;
    pc_init(PC_TIME_VIRTUAL);
    scr_enter_graphics(0, nullptr, nullptr);
    vic_init();
    char image_path[] = "/tmp/palomir-bench-XXXXXX.d64";
    int fd = mkstemps(image_path, 4);
    if (fd < 0) return 1;
    close(fd);
    make_image(image_path);

    // -s first: the KERNAL is not patched yet.
    setenv("R1541IMAGE", drive_rom.c_str(), 1);
    d1541_slow_mode = 1;
    d64_image_path = strdup(image_path);
    iec_install_traps();
    measure_loads("LOAD with -s");

    d1541_slow_mode = 0;
    d1541_active = 0;
    iec_install_traps();
    measure_loads("LOAD through the traps");
    unlink(image_path);
    return 0;
}
