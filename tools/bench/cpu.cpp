// Interpreter speed: Klaus Dormann's 6502 functional test run to its end, reported in emulated
// MHz: on the flat-RAM bus, and on the C64's instance in the all-RAM configuration.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "core/cpu.h"
#include "core/cpu_flat.h"
#include "core/mem.h"
#include "core/sched.h"

// Reads the test binary once into bench_image, then hands each of two bench functions to
// bench_report, which runs it for BENCH_ROUNDS timed rounds. Every round clears its RAM and copies
// the image in again, so nothing written by an earlier round remains. Success is judged by where
// the PC stands when the interpreter returns, and it decides the exit code.
constexpr uint16_t FUNCTIONAL_TEST_START = 0x0400;
constexpr uint16_t FUNCTIONAL_TEST_SUCCESS = 0x3469;
constexpr int BENCH_ROUNDS = 5;

static uint8_t bench_image[0x10000];

struct BenchResult {
    bool passed;
    uint32_t cycles;
    double seconds;
};

static BenchResult bench_flat(size_t size) {
    memset(cpu_flat_ram, 0, sizeof cpu_flat_ram);
    memcpy(cpu_flat_ram, bench_image, size);
    cpu_flat_regs = CpuRegisters{};
    cpu_flat_regs.s = 0xFF;
    cpu_flat_regs.p = CPU_FLAG_I;
    cpu_flat_regs.pc = FUNCTIONAL_TEST_START;
    cpu_flat_cycles = 0;
    cpu_flat_stop_pc = FUNCTIONAL_TEST_SUCCESS;
    // The largest 32-bit count, leaving the stop PC to end a passing run.
    cpu_flat_cycle_limit = 0xFFFFFFFF;
    auto start = std::chrono::steady_clock::now();
    cpu_flat_run();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {cpu_flat_regs.pc == FUNCTIONAL_TEST_SUCCESS, cpu_flat_cycles, seconds};
}

// The C64 instance ends at the trap $02 $00 planted on the success loop; no events are due.
static BenchResult bench_c64(size_t size) {
    memset(mem_ram, 0, sizeof mem_ram);
    memcpy(mem_ram, bench_image, size);
    // Set after the copy, which starts at address 0 and so overwrites both port bytes.
    mem_ram[0] = 0x2F;   // DDR
    mem_ram[1] = 0x30;   // configuration 0: RAM everywhere
    mem_select_config();
    // Planted anew each round, because the copy above restores the image's own bytes here.
    mem_ram[FUNCTIONAL_TEST_SUCCESS] = EMULATOR_TRAP_OPCODE;
    mem_ram[FUNCTIONAL_TEST_SUCCESS + 1] = 0;
    cpu_regs = CpuRegisters{};
    cpu_s = 0xFF;
    cpu_p = CPU_FLAG_I;
    cpu_pc = FUNCTIONAL_TEST_START;
    Cycle = 0;
    Action = EVENT_OFF;
    auto start = std::chrono::steady_clock::now();
    cpu_run();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {cpu_pc == FUNCTIONAL_TEST_SUCCESS, Cycle, seconds};
}

static bool bench_report(const char* name, BenchResult (*bench)(size_t), size_t size) {
    // 64 bits wide, as the sum of several 32-bit counts may not fit in 32.
    uint64_t cycles = 0;
    double seconds = 0, best = 0;
    for (int round = 0; round < BENCH_ROUNDS; round++) {
        BenchResult result = bench(size);
        if (!result.passed) {
            printf("%s: the functional test failed\n", name);
            return false;
        }
        cycles += result.cycles;
        seconds += result.seconds;
        double mhz = result.cycles / result.seconds / 1e6;
        if (mhz > best) best = mhz;
    }
    // The average is total cycles over total time: 100 million cycles in 1 s and again in 0.5 s
    // give 133.3 MHz, not 150.
    printf("%s: %u cycles per run, %.1f emulated MHz on average over %d runs, %.1f at best\n", name,
           unsigned(cycles / BENCH_ROUNDS), cycles / seconds / 1e6, BENCH_ROUNDS, best);
    return true;
}

int main() {
    const char* path = PALOMIR_TESTDATA_DIR "/6502/6502_functional_test.bin";
    FILE* file = fopen(path, "rb");
    if (!file) {
        printf("bench_cpu: %s not found; nothing measured\n", path);
        return 0;
    }
    size_t size = fread(bench_image, 1, sizeof bench_image, file);
    fclose(file);
    mem_build_maps();
    bool passed = bench_report("flat-RAM bus", bench_flat, size);
    // The call stands left of && so that it runs even after the flat-RAM test has failed.
    passed = bench_report("C64 instance", bench_c64, size) && passed;
    return passed ? 0 : 1;
}
