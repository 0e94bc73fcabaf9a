// The drive's processor where it differs from the C64's: the end of a run, the job-scan hook
// after zero-page stores, CLV, its trap and JAM handling, $93 and $AB, vectors from the ROM, and
// the drive's memory pages.
#include "d1541_fixture.h"

#include <cstdio>

namespace d1541_test {
namespace {

using DriveProcessor = D1541Test;

TEST_F(DriveProcessor, ARunWhoseTargetIsNotAboveTheClockRunsOneInstruction) {
    code({0xEA, 0xEA, 0xEA});
    d1541_cycles = 100;
    d1541_target = 50;
    d1541_run();
    EXPECT_EQ(d1541_cpu.pc, 0x0301);
    EXPECT_EQ(d1541_cycles, 102u);
    // A run to a later target stops at the first instruction that reaches it.
    d1541_target = 105;
    d1541_run();
    EXPECT_EQ(d1541_cpu.pc, 0x0303);
    EXPECT_EQ(d1541_cycles, 106u);
}

// Every slot holds a pending job for drive 1, which any scan answers with 15.
struct HookCase {
    const char* name;
    std::initializer_list<uint8_t> bytes;
    uint8_t x, y;
    bool scans;
};

TEST_F(DriveProcessor, OnlyZeroPageStoresToTheJobCodesScanTheQueue) {
    const HookCase cases[] = {
        {"STA $02", {0x85, 0x02}, 0, 0, true},
        {"STA $FB,X wraps to $01", {0x95, 0xFB}, 0x06, 0, true},
        {"STX $FC,Y wraps to $00", {0x96, 0xFC}, 0x84, 0x04, true},
        {"SAX $04", {0x87, 0x04}, 0xFF, 0, true},
        {"INC $03", {0xE6, 0x03}, 0, 0, true},
        {"DCP $02,X", {0xD7, 0x01}, 0x01, 0, true},
        {"STA $05 (past the queue)", {0x85, 0x05}, 0, 0, false},
        {"STA $0002 (absolute)", {0x8D, 0x02, 0x00}, 0, 0, false},
        {"STA ($40),Y to $0002", {0x91, 0x40}, 0, 0x02, false},
        {"$93 to $0002", {0x93, 0x40}, 0xFF, 0x02, true},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        memset(d1541_ram, 0, 0x100);
        poke(0x0040, {0x00, 0x00});   // pointer $0000
        // The stored value is the A register, a drive-1 READ job; every other slot's code too.
        code(c.bytes);
        d1541_cpu.a = 0x81;
        d1541_cpu.x = c.x;
        d1541_cpu.y = c.y;
        for (int n = 0; n < 5; n++) d1541_ram[n] = 0x81;
        step();
        // A scan replaces every pending code by 15 (no image).
        EXPECT_EQ(d1541_ram[4] == D1541_RESULT_NOT_READY, c.scans);
    }
}

TEST_F(DriveProcessor, JobsWaitWhileIIsSet) {
    code({0x85, 0x02});
    d1541_cpu.a = 0x81;
    d1541_cpu.p |= CPU_FLAG_I;
    step();
    EXPECT_EQ(d1541_ram[2], 0x81);
}

TEST_F(DriveProcessor, ClvSetsVSoAWaitForByteReadyFallsThrough) {
    code({0xB8, 0x50, 0xFE, 0xEA});   // CLV; BVC *
    step(2);
    EXPECT_EQ(d1541_cpu.pc, 0x0303);
    EXPECT_TRUE(d1541_cpu.p & CPU_FLAG_V);
}

TEST_F(DriveProcessor, IndexedAddressesPastFFFFReachRam) {
    poke(0x000F, {0x5A});
    poke(0x0005, {0xA5});
    code({0xBD, 0xFF, 0xFF, 0xBD, 0xF6, 0xFF});   // LDA $FFFF,X; LDA $FFF6,X
    d1541_cpu.x = 0x10;
    step();
    EXPECT_EQ(d1541_cpu.a, 0x5A);
    d1541_cpu.x = 0x0F;
    step();
    EXPECT_EQ(d1541_cpu.a, 0xA5);
}

TEST_F(DriveProcessor, TrapZeroStopsTheDriveUntilReset) {
    code({0x02, 0x00});
    d1541_cycles = 500;
    d1541_target = 1000;
    d1541_run();
    d1541_run();
    EXPECT_EQ(d1541_cpu.pc, 0x0300);
    EXPECT_EQ(d1541_cycles, 500u);
    d1541_cpu_reset();
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET);
}

TEST_F(DriveProcessor, TrapOneResumesTheDosAndOthersAreReported) {
    code({0x02, 0x01});
    step();
    EXPECT_EQ(d1541_cpu.pc, D1541_TRAP_RESUME);
    EXPECT_EQ(d1541_cycles, 3u);

    code({0x02, 0x05, 0xEA});
    testing::internal::CaptureStdout();
    step();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1541: Illegal emulator trap 5 at $0300\n");
    EXPECT_EQ(d1541_cpu.pc, 0x0301);   // the number byte runs next as an opcode
    EXPECT_EQ(d1541_cycles, 6u);
}

TEST_F(DriveProcessor, JamRestartsTheProcessorWithTheMessageAndKeepsTheClock) {
    poke(0x0302, {0x12});
    d1541_cpu.pc = 0x0302;
    d1541_cpu.p = CPU_FLAG_D | CPU_FLAG_V;
    d1541_cycles = 5000;
    d1541_target = 5001;
    d1541_run();
    EXPECT_STREQ(scr_status_text, "1541: JAM inst at 0302");
    EXPECT_EQ(scr_status_frames, D1541_JAM_STATUS_FRAMES);
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET);
    EXPECT_EQ(d1541_cpu.p, CPU_FLAG_D | CPU_FLAG_I);
    EXPECT_GE(d1541_cycles, 5000u);
    EXPECT_LT(d1541_cycles, 5010u);
}

TEST_F(DriveProcessor, AJamAtTheResetVectorStillEndsTheRun) {
    rom_poke(TEST_RESET, {0x12});   // a JAM
    d1541_cpu.pc = TEST_RESET;
    d1541_cycles = 0;
    d1541_target = 100000;
    d1541_run();   // returns
    EXPECT_GE(d1541_cycles, 100000u);
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET);
}

TEST_F(DriveProcessor, StoreOfAAndXThroughPointerStaysInDriveMemory) {
    poke(0x0040, {0x00, 0x02});   // pointer $0200
    code({0x93, 0x40});
    d1541_cpu.a = 0xF3;
    d1541_cpu.x = 0x3F;
    d1541_cpu.y = 0x10;
    step();
    EXPECT_EQ(d1541_ram[0x0210], 0x33);

    // Past RAM the store goes through the write table: VIA2's register 15 takes it, ROM and open
    // addresses ignore it, and nothing lands past the RAM array.
    uint8_t ram_before[sizeof d1541_ram];
    for (uint16_t pointer : {0x1C00, 0xF000, 0x0900}) {
        poke(0x0040, {uint8_t(pointer), uint8_t(pointer >> 8)});
        d1541_cpu.y = 0x0F;
        memcpy(ram_before, d1541_ram, sizeof d1541_ram);
        code({0x93, 0x40});
        step();
        EXPECT_EQ(memcmp(ram_before, d1541_ram, sizeof d1541_ram), 0) << pointer;
    }
    EXPECT_EQ(d1541_via2_regs[15], 0x33);
    EXPECT_EQ(d1541_rom[0xF00F - D1541_ROM_BASE], 0xEA);
}

TEST_F(DriveProcessor, AndTaxUsesTheDriveClock) {
    code({0xAB, 0xFF});
    d1541_cpu.a = 0xFF;
    d1541_cycles = 0x1234A5;
    step();
    EXPECT_EQ(d1541_cpu.a, 0xA5);
    EXPECT_EQ(d1541_cpu.x, 0xA5);
}

TEST_F(DriveProcessor, BrkAndResetTakeTheirVectorsFromTheRom) {
    code({0x00});
    d1541_cpu.s = 0xFF;
    step();
    EXPECT_EQ(d1541_cpu.pc, TEST_BRK);
    EXPECT_EQ(d1541_ram[0x01FF], 0x03);   // return address $0302
    EXPECT_EQ(d1541_ram[0x01FE], 0x02);
    EXPECT_TRUE(d1541_ram[0x01FD] & CPU_FLAG_B);
    EXPECT_EQ(d1541_cycles, 7u);

    d1541_cpu.p = CPU_FLAG_D | CPU_FLAG_V | CPU_FLAG_N;
    d1541_cpu.irq_line = 1;
    d1541_cpu.a = 0x11;
    d1541_cpu_reset();
    EXPECT_EQ(d1541_cpu.pc, TEST_RESET);
    EXPECT_EQ(d1541_cpu.p, CPU_FLAG_D | CPU_FLAG_I);
    EXPECT_EQ(d1541_cycles, 6u);
    EXPECT_EQ(d1541_cpu.irq_line, 0);
    EXPECT_EQ(d1541_cpu.a, 0x11);
}

TEST_F(DriveProcessor, PackedStatusIsStoredInP) {
    d1541_cpu.p = CPU_FLAG_V;
    d1541_cpu.carry = 1;
    d1541_cpu.zero_result = 0;
    d1541_cpu.sign_result = 0x80;
    EXPECT_EQ(d1541_pack_status(), 0xF3);
    EXPECT_EQ(d1541_cpu.p, 0xF3);
}

TEST_F(DriveProcessor, MemoryPages) {
    memset(d1541_ram, 0x11, sizeof d1541_ram);
    d1541_via1_regs[0x0F] = 0x5A;   // VIA1 register 15 reads as stored
    d1541_via2_regs[0x0F] = 0xA5;
    rom_poke(0xE000, {0x77});
    const struct {
        uint32_t address;
        uint8_t value;
    } reads[] = {
        {0x07FF, 0x11}, {0x0800, 0xFF}, {0x0900, 0xFF}, {0x17FF, 0xFF}, {0x180F, 0x5A}, {0x1BFF, 0x5A},
        {0x1C0F, 0xA5}, {0x1FFF, 0xA5}, {0x2000, 0xFF}, {0xBFFF, 0xFF}, {0xE000, 0x77}, {0x10005, 0x11},
    };
    for (const auto& r : reads) EXPECT_EQ(d1541_read_byte(r.address), r.value) << std::hex << r.address;
    d1541_write_byte(0xE000, 0x00);
    d1541_write_byte(0x0900, 0x00);
    EXPECT_EQ(d1541_read_byte(0xE000), 0x77);
    d1541_write_byte(0x100FE, 0x42);   // the wrap page writes RAM too
    EXPECT_EQ(d1541_ram[0x00FE], 0x42);
    d1541_write_byte(0x1810, 0x1A);    // VIA1 register 0 through its mirror
    EXPECT_EQ(d1541_via1_regs[0], 0x1A);
}

}  // namespace
}  // namespace d1541_test
