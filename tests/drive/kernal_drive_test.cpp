// Commodore's KERNAL driving the drive through the traps: LOAD"$",8, LOAD, SAVE, and a command
// with its reply read through OPEN 15 and CHRIN.
#include "drive_fixture.h"

#include "core/cpu.h"
#include "core/mem.h"
#include "machine_runner.h"

namespace {

constexpr uint16_t CODE = 0xC000;
constexpr uint16_t NAME = 0xC200;
constexpr uint16_t DONE = 0xC300;      // $AA once the routine has finished
constexpr uint16_t RESULT = 0xC301;    // X, Y and the status register after the call
constexpr uint16_t REPLY = 0xC400;

struct Code {
    Bytes b;
    void op(std::initializer_list<int> bytes) { for (int x : bytes) b.push_back(uint8_t(x)); }
    void jsr(uint16_t a) { op({0x20, a & 0xFF, a >> 8}); }
    void name(const std::string& n) {
        memcpy(mem_ram + NAME, n.data(), n.size());
        op({0xA9, int(n.size()), 0xA2, NAME & 0xFF, 0xA0, NAME >> 8});
        jsr(0xFFBD);   // SETNAM
    }
    void lfs(int file, int secondary) {
        op({0xA9, file, 0xA2, 8, 0xA0, secondary});
        jsr(0xFFBA);   // SETLFS
    }
    void finish() {
        op({0x8E, RESULT & 0xFF, RESULT >> 8, 0x8C, (RESULT + 1) & 0xFF, (RESULT + 1) >> 8, 0x08, 0x68,
            0x8D, (RESULT + 2) & 0xFF, (RESULT + 2) >> 8, 0xA9, 0xAA, 0x8D, DONE & 0xFF, DONE >> 8});
        uint16_t here = uint16_t(CODE + b.size());
        op({0x4C, here & 0xFF, here >> 8});
    }
};

class DriveKernal : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
        d1541_slow_mode = 0;
        iec_install_traps();
        machine_run_frames(150);   // to READY.
    }
    void run(Code& code) {
        code.finish();
        memcpy(mem_ram + CODE, code.b.data(), code.b.size());
        mem_ram[DONE] = 0;
        cpu_pc = CODE;
        cpu_p |= 0x04;   // SEI: the routine may have interrupted the IRQ handler
        for (int i = 0; i < 200 && mem_ram[DONE] != 0xAA; i++) machine_run_frames(1);
        ASSERT_EQ(mem_ram[DONE], 0xAA);
    }
    uint16_t end_address() const { return uint16_t(mem_ram[RESULT] | mem_ram[RESULT + 1] << 8); }
    bool carry() const { return mem_ram[RESULT + 2] & 1; }
    void load(const std::string& name, uint16_t to) {
        Code c;
        c.name(name);
        c.lfs(1, 0);
        c.op({0xA9, 0, 0xA2, to & 0xFF, 0xA0, to >> 8});
        c.jsr(0xFFD5);   // LOAD
        run(c);
    }
};

TEST_F(DriveKernal, LoadDirectoryLoadProgramSaveAndScratch) {
    Bytes hello = read_file(std::string(PALOMIR_TESTDATA_DIR) + "/programs/hello.prg");
    if (hello.size() < 3) GTEST_SKIP() << "hello.prg not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    write_file("hello.prg", hello);
    cbm_dir_rebuild();

    Bytes listing = bus_load("$");
    load("$", 0x4000);
    EXPECT_FALSE(carry());
    EXPECT_EQ(end_address(), 0x4000 + listing.size() - 2);
    EXPECT_EQ(Bytes(mem_ram + 0x4000, mem_ram + 0x4000 + listing.size() - 2), Bytes(listing.begin() + 2, listing.end()));

    load("HELLO*", 0x5000);
    EXPECT_FALSE(carry());
    EXPECT_EQ(Bytes(mem_ram + 0x5000, mem_ram + 0x5000 + hello.size() - 2), Bytes(hello.begin() + 2, hello.end()));

    // SAVE "NAME",8 of $6000-$60FF.
    for (int i = 0; i < 256; i++) mem_ram[0x6000 + i] = uint8_t(i ^ 0x5A);
    mem_ram[0xFB] = 0x00;
    mem_ram[0xFC] = 0x60;
    Code save;
    save.name("NAME");
    save.lfs(1, 1);
    save.op({0xA9, 0xFB, 0xA2, 0x00, 0xA0, 0x61});
    save.jsr(0xFFD8);   // SAVE
    run(save);
    EXPECT_FALSE(carry());
    Bytes file = read_file("name.p00");
    ASSERT_EQ(file.size(), 26u + 2 + 256);
    EXPECT_EQ(memcmp(file.data(), "C64File\0NAME", 12), 0);
    EXPECT_EQ(file[26], 0x00);
    EXPECT_EQ(file[27], 0x60);
    memset(mem_ram + 0x6000, 0, 256);
    load("NAME", 0x6000);
    EXPECT_EQ(mem_ram[0x60FF], uint8_t(0xFF ^ 0x5A));

    // OPEN 15,8,15,"S:NAME": then read the reply with CHKIN and CHRIN up to the carriage return.
    Code scratch;
    scratch.name("S:NAME");
    scratch.lfs(15, 15);
    scratch.jsr(0xFFC0);   // OPEN
    scratch.op({0xA2, 15});
    scratch.jsr(0xFFC6);   // CHKIN
    scratch.op({0xA0, 0});
    uint16_t loop = uint16_t(CODE + scratch.b.size());
    scratch.jsr(0xFFCF);   // CHRIN
    scratch.op({0x99, REPLY & 0xFF, REPLY >> 8, 0xC8, 0xC9, 0x0D, 0xD0});
    scratch.op({int(loop - (CODE + scratch.b.size() + 1)) & 0xFF});
    scratch.jsr(0xFFCC);   // CLRCHN
    scratch.op({0xA9, 15});
    scratch.jsr(0xFFC3);   // CLOSE
    run(scratch);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mem_ram + REPLY), 25), "01,FILES SCRATCHED,01,00\r");
    EXPECT_FALSE(exists("name.p00"));
}

// LOAD"BIG",8,1 of a file that runs past $FFFF: the last byte lands at $FFFF and nothing wraps
// into zero page and the stack.
TEST_F(DriveKernal, LoadStopsAtTheTopOfMemory) {
    Bytes file = {0x00, 0xFF};
    for (int i = 0; i < 1000; i++) file.push_back(uint8_t(i * 7));
    write_file("big", file);
    cbm_dir_rebuild();
    for (int i = 0x200; i < 0x259; i++) mem_ram[i] = 0x5A;   // the input buffer, idle during LOAD
    Code c;
    c.name("BIG");
    c.lfs(1, 1);
    c.op({0xA9, 0});
    c.jsr(0xFFD5);   // LOAD to the file's own address
    run(c);
    EXPECT_FALSE(carry());
    EXPECT_EQ(end_address(), 0x0000);
    EXPECT_EQ(Bytes(mem_ram + 0xFF00, mem_ram + 0x10000), Bytes(file.begin() + 2, file.begin() + 2 + 256));
    EXPECT_EQ(Bytes(mem_ram + 0x200, mem_ram + 0x259), Bytes(0x59, 0x5A));
}

}  // namespace
