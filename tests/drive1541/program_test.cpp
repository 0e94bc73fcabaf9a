// The true 1541 in the whole program, headless: the drive ROM file and its failures, and with
// Commodore's KERNAL and 1541 DOS, LOAD"$" with LIST, LOAD"*",8,1 of a program that uploads drive
// code with M-W and M-E and takes a block over its own two-line protocol, and the error channel.
// The monitor, opened with F12 at the end, dumps what the C64 has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <string>

#include "drive/drive_fixture.h"
#include "program_runner.h"

namespace {

struct TrueDriveProgram : ::testing::Test {
    std::string dir = make_temp_dir();
    void TearDown() override { ::remove_tree(dir); }

    ProgramResult run(const std::vector<std::string>& args, const std::string& input,
                      const std::string& keys = "", const std::string& seconds = "30") {
        ProgramRun r;
        r.program = program_path();
        r.argv0 = "c64";
        r.args = args;
        r.directory = dir;
        r.env = program_settings("romimage.c64", "drive.rom");
        r.env.insert(r.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=" + seconds});
        if (!keys.empty()) r.env.push_back("PALOMIR_KEYS=" + keys);
        r.input = input;
        r.timeout_seconds = 60;
        return run_program(r);
    }
};

// ---- The drive ROM file, with ROMs made by the test ----

// A KERNAL whose reset runs into an unknown trap: the monitor opens on standard input.
std::string monitor_rom_image() { return kernal_running({0x02, 0x12}); }

// A drive ROM whose reset is JMP $C000.
std::string looping_drive_rom(size_t size = 16384) {
    std::string rom(size, char(0xEA));
    rom[0] = 0x4C;
    rom[1] = 0x00;
    rom[2] = char(0xC0);
    if (size == 16384) {
        rom[0x3FFC] = 0x00;
        rom[0x3FFD] = char(0xC0);
    }
    return rom;
}

TEST_F(TrueDriveProgram, WithoutTheDriveRomTheC64RunsWithNoDrive) {
    ::write_file(dir + "/romimage.c64", monitor_rom_image());
    ProgramResult r = run({"-s"}, "R\nX\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Can't find 1541 ROM images\n"), 0u) << r.out;
    EXPECT_NE(r.out.find(".15=$0000 "), std::string::npos) << r.out;   // the drive never ran
}

TEST_F(TrueDriveProgram, ADriveRomNameThatIsNoFileNeverBlocksTheStart) {
    ::write_file(dir + "/romimage.c64", monitor_rom_image());
    ASSERT_EQ(mkfifo((dir + "/drive.rom").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/1541roms.c64").c_str(), 0700), 0);
    ProgramResult r = run({"-s"}, "R\nX\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Can't find 1541 ROM images\n"), 0u) << r.out;
    EXPECT_NE(r.out.find(".15=$0000 "), std::string::npos) << r.out;
}

TEST_F(TrueDriveProgram, AMissingRomNameFallsBackToTheDefaultName) {
    ::write_file(dir + "/romimage.c64", monitor_rom_image());
    ::write_file(dir + "/1541roms.c64", looping_drive_rom());
    ProgramResult r = run({"-s"}, "R\nX\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Can't find"), std::string::npos) << r.out;
    // The machine reset ran the drive's start-up for a second.
    EXPECT_NE(r.out.find(".15=$C000 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Cycle(1016421)\n$C000: JMP\t$C000\n"), std::string::npos) << r.out;
}

TEST_F(TrueDriveProgram, AShortDriveRomEndsWithStatus1) {
    ::write_file(dir + "/romimage.c64", monitor_rom_image());
    ::write_file(dir + "/drive.rom", looping_drive_rom(16383));
    ProgramResult r = run({"-s"}, "X\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Read error: 1541 ROM\n");
}

TEST_F(TrueDriveProgram, WithoutSTheDriveRomIsNotRead) {
    ::write_file(dir + "/romimage.c64", monitor_rom_image());
    ::write_file(dir + "/drive.rom", looping_drive_rom(16383));
    ProgramResult r = run({}, "R\nX\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(".15=$0000 "), std::string::npos) << r.out;
}

// ---- Commodore's ROMs ----

// The screen's 25 lines from the monitor's dump of $0400-$07E7, blanks at the end dropped.
std::vector<std::string> screen_lines(const std::string& out) {
    std::vector<uint8_t> codes;
    for (uint32_t address = 0x0400; address < 0x07E8; address += 16) {
        char label[8];
        snprintf(label, sizeof label, "$%04X: ", address);
        size_t at = out.rfind(label);
        if (at == std::string::npos) return {};
        const char* p = out.c_str() + at + 7;
        for (int i = 0; i < 16; i++) codes.push_back(uint8_t(strtoul(p, const_cast<char**>(&p), 16)));
    }
    std::vector<std::string> lines;
    for (int row = 0; row < 25; row++) {
        std::string line;
        for (int column = 0; column < 40; column++) {
            uint8_t code = codes[row * 40 + column] & 0x7F;
            line += code == 0 ? '@' : code <= 26 ? char('A' + code - 1) : code < 64 ? char(code) : '?';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line == text) return true;
    return false;
}

// PALOMIR_KEYS items that type a word and RETURN on the PC keyboard, from `at` seconds on.
std::string typed(double at, const std::string& word) {
    std::string keys;
    char item[32];
    for (char c : word) {
        snprintf(item, sizeof item, "%.1f:%c ", at, c);
        keys += item;
        at += 0.2;
    }
    snprintf(item, sizeof item, "%.1f:Return ", at);
    return keys + item;
}

struct TrueDriveDos : TrueDriveProgram {
    TestImage image = format_image();
    std::string transfer;
    void SetUp() override {
        std::string c64 = testdata_path("roms/romimage.c64");
        std::string drive = testdata_path("roms/1541roms.c64");
        if (c64.empty() || drive.empty()) GTEST_SKIP() << "Commodore's ROMs not found in the test data folder " << PALOMIR_TESTDATA_DIR;
        transfer = ::read_file(std::string(PALOMIR_FIXTURE_DIR) + "/transfer.bin");
        ASSERT_GT(transfer.size(), 2u);
        ::write_file(dir + "/romimage.c64", ::read_file(c64));
        ::write_file(dir + "/drive.rom", ::read_file(drive));
        image.add_file(0, "TRANSFER", 0x82, Bytes(transfer.begin(), transfer.end()), 1);
        Bytes data(254);
        for (int i = 0; i < 254; i++) data[i] = uint8_t(i * 73 + 5);
        image.add_file(1, "DATA", 0x81, data, 17, 3);
        drive_test::write_file(dir + "/disk.d64", image.bytes);
    }
};

TEST_F(TrueDriveDos, LoadDirectoryAndListIt) {
    ProgramResult r = run({"-q", "-s", "-d", "disk.d64", "-k", "load\"$\",8~"}, "m 0400 07e7\nX\n",
                          typed(8, "LIST") + "12:F12");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = screen_lines(r.out);
    ASSERT_FALSE(lines.empty()) << r.out;
    EXPECT_TRUE(has_line(lines, "0 \"TEST DISK       \" AB 2A")) << r.out;
    EXPECT_TRUE(has_line(lines, "2    \"TRANSFER\"         PRG")) << r.out;
    EXPECT_TRUE(has_line(lines, "1    \"DATA\"             SEQ")) << r.out;
    EXPECT_TRUE(has_line(lines, "661 BLOCKS FREE.")) << r.out;
}

// The KERNAL keeps interrupts off for long stretches while it waits for the drive, so it scans
// no keys then: what -k types after the RETURN waits for the scans and arrives whole.
TEST_F(TrueDriveDos, KeysTypedDuringTheLoadArriveAfterIt) {
    ProgramResult r = run({"-q", "-s", "-d", "disk.d64", "-k", "load\"$\",8~list~"}, "m 0400 07e7\nX\n", "14:F12");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = screen_lines(r.out);
    EXPECT_TRUE(has_line(lines, "LIST")) << r.out;
    EXPECT_TRUE(has_line(lines, "2    \"TRANSFER\"         PRG")) << r.out;
    EXPECT_TRUE(has_line(lines, "661 BLOCKS FREE.")) << r.out;
}

// After the load a loop keeps BASIC busy while the next line is typed: the KERNAL's key buffer
// fills, and the rest of the line waits for room instead of being dropped.
TEST_F(TrueDriveDos, ALineTypedWhileALoopRunsAfterTheLoadArrivesWhole) {
    ProgramResult r = run({"-q", "-s", "-d", "disk.d64", "-k",
                           "load\"$\",8~fori=1to3000:next~print\"abcdefghijklmnopqrstuvwxyz\"~"},
                          "m 0400 07e7\nX\n", "20:F12");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = screen_lines(r.out);
    EXPECT_TRUE(has_line(lines, "PRINT\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"")) << r.out;
    EXPECT_TRUE(has_line(lines, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << r.out;
}

TEST_F(TrueDriveDos, LoadedProgramTakesABlockOverItsOwnProtocol) {
    ProgramResult r = run({"-q", "-s", "-d", "disk.d64", "-k", "load\"*\",8,1~"}, "m c1f0 c2ff\nX\n",
                          typed(8, "SYS49152") + "20:F12");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_NE(r.out.find("$C1F0: "), std::string::npos) << r.out;
    // The program has run to its end ...
    size_t at = r.out.find("$C1F0: ");
    EXPECT_EQ(r.out.substr(at + 7 + 15 * 3 + 1, 2), "AA") << r.out;
    // ... with the block's 256 bytes, link bytes included.
    const uint8_t* block = image.block(17, 3);
    for (int line = 0; line < 16; line++) {
        char text[80];
        int n = snprintf(text, sizeof text, "$%04X: ", 0xC200 + 16 * line);
        for (int i = 0; i < 16; i++) n += snprintf(text + n, sizeof text - n, i == 8 ? " %02X " : "%02X ", block[16 * line + i]);
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
}

TEST_F(TrueDriveDos, TheErrorChannelOfTheDos) {
    // Line 9 reads the channel into S$ and prints it.
    ProgramResult r = run({"-q", "-s", "-d", "disk.d64", "-k",
                           "1open15,8,15,\"i\":gosub9~2open2,8,2,\"nothere\":gosub9:end~"
                           "9s$=\"\":fori=0to1:get#15,a$:s$=s$+a$:i=st:next:prints$:return~run~"},
                          "m 0400 07e7\nX\n", "25:F12");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = screen_lines(r.out);
    EXPECT_TRUE(has_line(lines, "00, OK,00,00")) << r.out;
    // The DOS puts a blank before every word it expands from its message table.
    EXPECT_TRUE(has_line(lines, "62, FILE NOT FOUND,00,00")) << r.out;
}

}  // namespace
