// The ROM image, external ROM and autoload program, loaded in-process from a scratch directory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "core/mem.h"
#include "program_runner.h"

namespace {

// The loader writes into the global ROM arrays and takes relative names, so the fixture saves the
// ROMs and works inside the scratch directory. TearDown leaves that directory before removing it.
struct RomFilesTest : ::testing::Test {
    std::string dir = make_temp_dir();
    char cwd[PATH_MAX];
    uint8_t saved_basic[sizeof mem_basic_rom], saved_kernal[sizeof mem_kernal_rom],
        saved_char[sizeof mem_char_rom];

    void SetUp() override {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        memcpy(saved_basic, mem_basic_rom, sizeof saved_basic);
        memcpy(saved_kernal, mem_kernal_rom, sizeof saved_kernal);
        memcpy(saved_char, mem_char_rom, sizeof saved_char);
        // 8192 bytes of BASIC, 8192 of KERNAL and 4096 of characters.
        write_file("romimage.c64", std::string(20480, '\x11'));
        // Every name is given, so no lookup reads the configuration file.
        cfg_rom_image = "romimage.c64";
        cfg_external_rom = "external.c64";   // the optional default: absent here
        cfg_autoload = "mine.prg";
        // $AA marks untouched RAM; no test file contains that byte.
        memset(mem_ram, 0xAA, sizeof mem_ram);
    }
    void TearDown() override {
        memcpy(mem_basic_rom, saved_basic, sizeof saved_basic);
        memcpy(mem_kernal_rom, saved_kernal, sizeof saved_kernal);
        memcpy(mem_char_rom, saved_char, sizeof saved_char);
        cfg_rom_image = cfg_external_rom = cfg_autoload = nullptr;
        EXPECT_EQ(chdir(cwd), 0);
        remove_tree(dir);
    }
};

TEST_F(RomFilesTest, AutoloadStopsAtTheTopOfMemory) {
    // The first two bytes are the load address, low byte first: $FFF0. Of the 100 data bytes, 16
    // fit up to $FFFF and the other 84 are dropped.
    write_file("mine.prg", std::string("\xF0\xFF", 2) + std::string(100, '\x42'));
    rom_load_images();
    EXPECT_EQ(mem_ram[0xFFEF], 0xAA);
    for (uint32_t a = 0xFFF0; a <= 0xFFFF; a++) EXPECT_EQ(mem_ram[a], 0x42) << std::hex << a;
    EXPECT_EQ(mem_ram[0x0000], 0xAA) << "nothing wraps past $FFFF";
    EXPECT_EQ(mem_kernal_rom[0], 0x11);
}

TEST_F(RomFilesTest, AutoloadInTheWorkingDirectoryComesBeforeTheConfiguredName) {
    // Both files load at $0801 and end at $0864, so only the fill byte, $42 or $24, tells which
    // one was taken.
    write_file("mine.prg", std::string("\x01\x08", 2) + std::string(100, '\x42'));
    write_file("autoload.c64", std::string("\x01\x08", 2) + std::string(100, '\x24'));
    rom_load_images();
    EXPECT_EQ(mem_ram[0x0800], 0xAA);
    EXPECT_EQ(mem_ram[0x0801], 0x24);
    EXPECT_EQ(mem_ram[0x0864], 0x24);
    EXPECT_EQ(mem_ram[0x0865], 0xAA);
}

TEST_F(RomFilesTest, AutoloadShorterThanItsAddressLoadsNothing) {
    write_file("mine.prg", "\x01");
    rom_load_images();
    // $0001 and $0100 are where the lone byte would point if it were taken as the low or the high
    // half of an address with a zero for the rest.
    EXPECT_EQ(mem_ram[0x0001], 0xAA);
    EXPECT_EQ(mem_ram[0x0100], 0xAA);
}

}  // namespace
