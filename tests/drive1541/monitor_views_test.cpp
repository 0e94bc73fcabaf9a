// The monitor's views of the drive: R, M and D, and the disassembler's twin, which prints the
// same text as the C64's for the same bytes and registers.
#include "d1541_fixture.h"

#include "monitor/monitor_fixture.h"

namespace d1541_test {
namespace {

struct DriveViews : monitor_test::MonitorTest {
    void SetUp() override {
        MonitorTest::SetUp();
        d1541_power_on();
        memset(d1541_rom, 0xEA, sizeof d1541_rom);
        d1541_active = 1;
        poke(0x1000, {0xEA, 0xEA, 0x02, 0x00});   // the monitor opens, C runs on to the leave trap
    }
    void TearDown() override {
        d1541_power_on();
        MonitorTest::TearDown();
    }
};

TEST_F(DriveViews, RegisterLineDumpAndListing) {
    const uint8_t code[] = {0xA9, 0x12, 0x8D, 0x0F, 0x1C, 0x60};   // LDA #$12; STA $1C0F; RTS
    memcpy(d1541_rom, code, sizeof code);
    d1541_cpu.pc = 0xC000;
    d1541_cpu.a = 0x01;
    d1541_cpu.x = 0x02;
    d1541_cpu.y = 0x03;
    d1541_cpu.s = 0xFB;
    d1541_cpu.p = CPU_FLAG_I;
    d1541_cpu.carry = 1;
    d1541_cpu.zero_result = 1;
    d1541_cycles = 1234567;
    d1541_ram[0x01FC] = 0x34;
    d1541_ram[0x01FD] = 0x12;
    d1541_ram[0x01FE] = 0x78;
    d1541_ram[0x01FF] = 0x56;
    d1541_via2_regs[0x0F] = 0x99;
    for (int i = 0; i < 16; i++) d1541_ram[0x0300 + i] = uint8_t(0x41 + i);

    std::string out = run_monitor("R\nM 0300\nD c000 c005\nC\n");
    EXPECT_NE(out.find(".15=$C000 A=$01 X=$02 Y=$03 S=$FB P=$35 --*BI--C [$1234,$5678]  Cycle(1234567)\n"
                       "$C000: LDA\t#$12\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(".$0300: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  abcdefghijklmnop\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(".$C000: LDA\t#$12\n$C002: STA\t$1C0F\t=$99\n$C005: RTS\t\t=$1235\n"), std::string::npos)
        << out;
    EXPECT_EQ(d1541_cpu.p, 0x35);   // R packs the status byte into p
}

TEST_F(DriveViews, DumpingThePortsAdvancesTheDiskStreamAsDriveReadsDo) {
    std::string out = run_monitor("M 1c00 1c01\nC\n");
    // Each byte twice: two port-B reads (a SYNC, then none) and two port-A reads.
    EXPECT_EQ(d1541_sync_countdown, D1541_SYNC_READS - 1);
    EXPECT_EQ(d1541_stream_pos, 2);
    EXPECT_NE(out.find(".$1C00: 00 FF "), std::string::npos) << out;
}

TEST_F(DriveViews, TheTwinPrintsWhatTheC64sDisassemblerPrints) {
    // The same 2 KB in both machines' RAM and the same index and stack registers. Bytes of 2-7
    // make every pointer and stack word an address in that RAM ($0202-$0707).
    for (int i = 2; i < 0x800; i++) mem_ram[i] = d1541_ram[i] = uint8_t(2 + (i * 5 + (i >> 3)) % 6);
    cpu_x = d1541_cpu.x = 0x21;
    cpu_y = d1541_cpu.y = 0x13;
    cpu_s = d1541_cpu.s = 0xE0;
    for (int opcode = 0; opcode < 256; opcode++) {
        // Operands that stay inside RAM: zero page $40, absolute $0240.
        mem_ram[0x0600] = d1541_ram[0x0600] = uint8_t(opcode);
        mem_ram[0x0601] = d1541_ram[0x0601] = 0x40;
        mem_ram[0x0602] = d1541_ram[0x0602] = 0x02;
        char c64[80], drive[80];
        int c64_length = dis_format(0x0600, c64, sizeof c64);
        EXPECT_EQ(dis_drive_format(0x0600, drive, sizeof drive), c64_length) << opcode;
        EXPECT_STREQ(drive, c64) << opcode;
    }
}

}  // namespace
}  // namespace d1541_test
