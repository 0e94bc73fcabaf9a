// The true 1541 in the machine, in this process, with Commodore's KERNAL and DOS: a file written
// and read back again and again while the C64's clock is rebased under it, and the drive's LED
// after a load and after a missing file.
#include "drive/drive_fixture.h"
#include "d1541_fixture.h"

#include "core/cpu.h"
#include "core/mem.h"
#include "core/sched.h"
#include "display/scr.h"
#include "drive/1541/d1541.h"
#include "drive/serial/iec.h"
#include "machine_runner.h"
#include "program_runner.h"
#include "sid/sid.h"
#include "vic/vic.h"

namespace {

constexpr uint16_t ROUTINE = 0xC000;
constexpr uint16_t PASSES = 0xC1F0;
constexpr uint16_t ERRORS = 0xC1F2;
constexpr int BOOT_FRAMES = 150;
constexpr uint16_t KEY_WAIT_FIRST = 0xE5CD;   // the screen editor waiting for a key
constexpr uint16_t KEY_WAIT_LAST = 0xE5D4;

constexpr uint16_t LOADER = 0xC100;
constexpr uint16_t LOADER_NAME = 0xC180;
constexpr uint16_t LOADER_DONE = 0xC1FE;
constexpr uint16_t LOAD_TO = 0x4000;
constexpr uint16_t LOADER_STATUS = 0xC1FC;
constexpr uint16_t LOADER_A = 0xC1FD;
// LDA #0, LDX/LDY LOAD_TO, JSR LOAD
constexpr std::initializer_list<uint8_t> LOAD_WORK = {0xA9, 0x00, 0xA2, LOAD_TO & 0xFF, 0xA0, LOAD_TO >> 8, 0x20, 0xD5, 0xFF};
constexpr uint16_t LOAD_END = 0xAE;   // where the KERNAL leaves the end of what it loaded
// SAVE of $C000-$C0FF, its start in $FB/$FC: LDA #$FB, LDX/LDY $C100, JSR SAVE
constexpr uint16_t SAVED = 0xC000;
constexpr int SAVED_BYTES = 256;
constexpr uint8_t SAVE_POINTER = 0xFB;
constexpr std::initializer_list<uint8_t> SAVE_WORK = {0xA9, SAVE_POINTER, 0xA2, 0x00, 0xA0, 0xC1, 0x20, 0xD8, 0xFF};
constexpr uint8_t KERNAL_FILE_NOT_FOUND = 4;

uint16_t word_at(uint16_t address) { return uint16_t(mem_ram[address] | mem_ram[address + 1] << 8); }

bool led_lit() { return scr_led_count != 0 && scr_led_lit; }

struct Operation {
    const char* name;
    uint8_t secondary;
    std::initializer_list<uint8_t> work;
    int phases;
    bool fails;   // ends with FILE NOT FOUND
};

class TrueDriveInMachine : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        std::string rom = testdata_path("roms/1541roms.c64");
        if (rom.empty() || testdata_path("roms/romimage.c64").empty())
            GTEST_SKIP() << "Commodore's ROMs not found in the test data folder";
        std::string bytes = ::read_file(rom);
        ASSERT_GE(bytes.size(), sizeof d1541_rom);
        d1541_power_on();
        memcpy(d1541_rom, bytes.data(), sizeof d1541_rom);
        TestImage image = format_image();
        write_file("disk.d64", image.bytes);
        free(d64_image_path);
        d64_image_path = strdup("disk.d64");
        d1541_slow_mode = 1;
        d1541_active = 1;
        ASSERT_TRUE(machine_boot_with_roms());   // its reset mounts the image and starts the drive
    }
    void TearDown() override {
        d1541_active = 0;
        d1541_slow_mode = 0;
        DriveTest::TearDown();
    }
    static void wait_for_ready() {
        machine_run_frames(BOOT_FRAMES);
        for (int i = 0; i < 100 && !(cpu_pc >= KEY_WAIT_FIRST && cpu_pc <= KEY_WAIT_LAST); i++) machine_run_cycles(100);
    }
    // LOAD"name",8 to $4000, or OPEN 2,8,2,"name", through the KERNAL, run from the READY
    // prompt to its end.
    static void load(const std::string& name) { call(name, 0, LOAD_WORK); }
    static void open(const std::string& name) { call(name, 2, {0x20, 0xC0, 0xFF}); }
    static void call(const std::string& name, uint8_t secondary, std::initializer_list<uint8_t> work) {
        ASSERT_TRUE(call_ends(name, secondary, work, 50 * 30));
    }
    // The same within `frames` frames: false when it has not ended by then. The routine's
    // status byte and A are left at LOADER_STATUS and LOADER_A.
    static bool call_ends(const std::string& name, uint8_t secondary, std::initializer_list<uint8_t> work, int frames) {
        std::vector<uint8_t> code = {
            0xA9, uint8_t(name.size()), 0xA2, LOADER_NAME & 0xFF, 0xA0, LOADER_NAME >> 8, 0x20, 0xBD, 0xFF,  // SETNAM
            0xA9, 0x02, 0xA2, 0x08, 0xA0, secondary, 0x20, 0xBA, 0xFF,                                 // SETLFS 2,8,n
        };
        code.insert(code.end(), work);
        code.insert(code.end(), {0x08, 0x8D, LOADER_A & 0xFF, LOADER_A >> 8,                       // PHP, STA
                                 0x68, 0x8D, LOADER_STATUS & 0xFF, LOADER_STATUS >> 8});           // PLA, STA
        uint16_t done = uint16_t(LOADER + code.size());
        code.insert(code.end(), {0xA9, 0xAA, 0x8D, LOADER_DONE & 0xFF, LOADER_DONE >> 8,          // LDA #$AA, STA
                                 0x4C, uint8_t((done + 5) & 0xFF), uint8_t((done + 5) >> 8)});     // JMP *
        memcpy(mem_ram + LOADER, code.data(), code.size());
        memcpy(mem_ram + LOADER_NAME, name.data(), name.size());
        mem_ram[LOADER_DONE] = 0;
        cpu_pc = LOADER;
        for (int i = 0; i < frames && mem_ram[LOADER_DONE] != 0xAA; i++) machine_run_frames(1);
        return mem_ram[LOADER_DONE] == 0xAA;
    }
    // Each operation at `phases` start phases, each one cycle later than the one before (up
    // to 300); the first C64 left waiting ends the test.
    static void run_at_every_start_phase(std::initializer_list<Operation> operations) {
        for (int i = 0; i < SAVED_BYTES; i++) mem_ram[SAVED + i] = uint8_t(i * 7);
        mem_ram[SAVE_POINTER] = 0x00;
        mem_ram[SAVE_POINTER + 1] = 0xC0;
        uint32_t started = 0;
        for (const Operation& op : operations) {
            int wrong = 0;
            for (int phase = 0; phase < op.phases; phase++) {
                machine_run_cycles(started++ % 300 + 1);
                ASSERT_TRUE(call_ends(op.name, op.secondary, op.work, 50 * 5))
                    << op.name << " waits for good at start phase " << phase << ", the C64 at $" << std::hex << cpu_pc;
                bool failed = mem_ram[LOADER_STATUS] & CPU_FLAG_C;
                if (failed != op.fails || (failed && mem_ram[LOADER_A] != KERNAL_FILE_NOT_FOUND)) wrong++;
                else if (op.name[0] == '*' && (word_at(LOAD_END) != LOAD_TO + SAVED_BYTES || memcmp(mem_ram + LOAD_TO, mem_ram + SAVED, SAVED_BYTES))) wrong++;
            }
            EXPECT_EQ(wrong, 0) << op.name << ": " << op.phases << " start phases";
        }
    }
    // Every time stamp of the C64 moved to `cycle`, right after the machine reset.
    static void start_clock_at(uint32_t cycle) {
        Cycle = VicAction = Action = sid_sample_cycle = cycle;
        for (SidGateShadow& gate : sid_gate) gate.gate_cycle = cycle;
    }
};

TEST_F(TrueDriveInMachine, AFileReadBackAcrossThreeRebasesIsExact) {
    // The first rebase comes about a second after the routine starts.
    start_clock_at(CYCLE_REBASE_LIMIT - (BOOT_FRAMES + 50) * CYCLES_PER_FRAME);
    wait_for_ready();
    std::string routine = ::read_file(std::string(PALOMIR_FIXTURE_DIR) + "/seq_loop.bin");
    ASSERT_GT(routine.size(), 2u);
    memcpy(mem_ram + ROUTINE, routine.data() + 2, routine.size() - 2);
    memset(mem_ram + PASSES, 0, 4);
    cpu_pc = ROUTINE;
    // On to the end of the pass after the third rebase.
    int rebases = 0;
    uint16_t passes_then = 0;
    for (int frame = 0; frame < 50 * 60; frame++) {
        uint32_t before = Cycle;
        machine_run_frames(1);
        if (Cycle < before && ++rebases == 3) passes_then = word_at(PASSES);
        if (rebases >= 3 && word_at(PASSES) > passes_then) break;
    }
    ASSERT_EQ(rebases, 3);
    EXPECT_GT(word_at(PASSES), passes_then);
    EXPECT_GE(word_at(PASSES), 2);
    EXPECT_EQ(word_at(ERRORS), 0) << word_at(PASSES) << " passes";
}

// The DOS puts the LED out once the last file is closed, in its idle loop: the drive runs on
// after the C64's last bus access until it has, and then stands still.
TEST_F(TrueDriveInMachine, TheLedGoesOutAfterALoadAndTheIdleDriveStandsStill) {
    wait_for_ready();
    load("$");
    EXPECT_GT(word_at(0xAE), LOAD_TO);   // the listing has arrived
    machine_run_frames(25);
    EXPECT_FALSE(led_lit());
    machine_run_frames(100);
    uint32_t clock = d1541_cycles;
    machine_run_frames(50);
    EXPECT_FALSE(led_lit());
    EXPECT_EQ(d1541_cycles, clock);
}

// After FILE NOT FOUND the DOS blinks the LED until the error is read. It looks for the file
// once the C64 has let go of the bus, with its LED still dark.
TEST_F(TrueDriveInMachine, TheLedBlinksAfterAMissingFile) {
    wait_for_ready();
    open("NOTHERE");
    int lit = 0, changes = 0;
    bool was = led_lit();
    for (int frame = 0; frame < 150; frame++) {
        machine_run_frames(1);
        lit += led_lit();
        changes += led_lit() != was;
        was = led_lit();
    }
    EXPECT_GT(lit, 20);
    EXPECT_LT(lit, 130);
    EXPECT_GE(changes, 8);
}

// The KERNAL waits for the drive's CLK pull at a talk turnaround with no timeout, and a missing
// file gives only a short pull; a bad line must never let the C64 miss it. Every start phase
// ends: each operation waits one cycle more before it starts than the one before (up to 300),
// so the raster and the drive's loops are met at ever other points, and a missing file ends
// with FILE NOT FOUND, the SAVE, the file it saved and the directory without an error.
TEST_F(TrueDriveInMachine, KernalFileOperationsEndAtEveryStartPhase) {
    wait_for_ready();
    run_at_every_start_phase({
        {"NOTHERE", 0, LOAD_WORK, 300, true},
        {"@:NEW", 1, SAVE_WORK, 32, false},
        {"*", 0, LOAD_WORK, 32, false},
        {"$", 0, LOAD_WORK, 32, false},
    });
}

// Eight sprites on the same lines, as on a loading screen, stop the C64 for 19 cycles on each of
// their lines, and with a bad line for 81 of 82: in such a gap the KERNAL must miss neither the
// drive's EOI acknowledge to the last byte it sends (the name, the SAVE's data) nor a bit the
// drive sends it.
TEST_F(TrueDriveInMachine, KernalFileOperationsEndAtEveryStartPhaseUnderEightSprites) {
    wait_for_ready();
    for (int n = 0; n < 8; n++) {
        mem_write(0xD000 + 2 * n, uint8_t(40 + 24 * n));
        mem_write(0xD001 + 2 * n, 120);
    }
    mem_write(0xD017, 0xFF);   // doubled in height: 42 lines
    mem_write(0xD015, 0xFF);
    run_at_every_start_phase({
        {"NOTHERE", 0, LOAD_WORK, 300, true},
        {"@:NEW", 1, SAVE_WORK, 32, false},
        {"*", 0, LOAD_WORK, 32, false},
        {"$", 0, LOAD_WORK, 32, false},
    });
}

}  // namespace
