// The true 1541 in the whole program, headless: the drive ROM file and its failures, and with
// Commodore's KERNAL and 1541 DOS, LOAD"$" with LIST, LOAD"*",8,1 of a program that uploads drive
// code with M-W and M-E and takes a block over its own two-line protocol, and the error channel.
// The monitor, opened with F12 at the end, dumps what the C64 has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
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
    EXPECT_EQ(r.err, "c64: Can't open 1541 ROM image 'drive.rom': No such file or directory; using '1541roms.c64' instead\n");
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

// PALOMIR_KEYS items that type a line and RETURN on the PC keyboard, from `at` seconds on; the
// C64's `"` is SHIFT with 2.
std::string typed(double at, const std::string& word) {
    std::string keys;
    char item[32];
    for (char c : word) {
        if (c == ' ') snprintf(item, sizeof item, "%.1f:Space ", at);
        else if (c == '"') snprintf(item, sizeof item, "%.1f:Shift+2 ", at);
        else snprintf(item, sizeof item, "%.1f:%c ", at, c);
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

// ---- A full file system under the image ----

// The image lies sparse on a 64 KiB tmpfs in this test's own mount namespace (root only), beside
// a file that takes every page left: only the pages that hold the BAM and the directory are
// there, so any other block the drive writes finds no room.
struct FullImage : TrueDriveDos {
    TestImage blank = format_image();
    std::string disk;
    void SetUp() override {
        TrueDriveDos::SetUp();
        if (IsSkipped()) return;
        if (geteuid() != 0) GTEST_SKIP() << "a small tmpfs in a private mount namespace needs root";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no private mount namespace here";
        disk = dir + "/disk";
        ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
        ASSERT_EQ(mount("palomir", disk.c_str(), "tmpfs", 0, "size=64k"), 0);
        int fd = open((disk + "/disk.d64").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(blank.bytes.size())), 0);
        for (int sector : {0, 1}) {
            off_t at = block_offset(18, sector);
            ASSERT_EQ(pwrite(fd, blank.block(18, sector), 256, at), 256);
        }
        close(fd);
        std::string page(4096, 'x');
        fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        while (write(fd, page.data(), page.size()) == ssize_t(page.size())) {}
        close(fd);
    }
    void TearDown() override {
        if (!disk.empty()) umount2(disk.c_str(), MNT_DETACH);
        TrueDriveDos::TearDown();
    }
    // The image as the file has it now.
    Bytes image_file() {
        std::string b = ::read_file(disk + "/disk.d64");
        return Bytes(b.begin(), b.end());
    }
};

// A write the file did not take answers 25, with the traps as with the true drive, whose DOS
// keeps its retries the retries of a write; at the end the error stream names the image and
// the block, and the status is 1. The image keeps its old blocks.
TEST_F(FullImage, ABlockTheFileDidNotTakeIsAWriteErrorAndEndsWithStatus1) {
    const std::string show_error = "9s$=\"\":fori=0to1:get#15,a$:s$=s$+a$:i=st:next:prints$:return~";
    const std::string block_write = "1open15,8,15:open2,8,2,\"#\":print#15,\"u2:2,0,1,0\":gosub9:end~";
    const std::string save = "1open15,8,15:gosub9:end~" + show_error + "save\"prog\",8~run~";
    struct Case { std::vector<std::string> args; std::string keys, reply; };
    const Case cases[] = {
        {{"-q", "-d", "disk/disk.d64"}, block_write + show_error + "run~", "25,WRITE ERROR,01,00"},
        {{"-q", "-s", "-d", "disk/disk.d64"}, block_write + show_error + "run~", "25, WRITE ERROR,01,00"},
        {{"-q", "-s", "-d", "disk/disk.d64"}, save, "25, WRITE ERROR,17,00"},
    };
    Bytes before = image_file();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply + (c.keys == save ? " SAVE" : " U2"));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-k", c.keys});
        ProgramResult r = run(args, "m 0400 07e7\ng\n", "60:F12 61:Ctrl+Alt+Delete", "100");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "c64: drive 8: disk/disk.d64: 1 block not written to the image file, lost: "
                         "No space left on device\n");
        EXPECT_TRUE(has_line(screen_lines(r.out), c.reply)) << r.out;
        Bytes now = image_file();
        ASSERT_EQ(now.size(), before.size());
        for (auto [track, sector] : {std::pair{1, 0}, {17, 0}, {18, 0}}) {
            size_t at = size_t(block_offset(track, sector));
            EXPECT_TRUE(std::equal(now.begin() + at, now.begin() + at + 256, before.begin() + at)) << track << "/" << sector;
        }
    }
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

// The monitor's @ shows what the drive's own error channel holds: the C64's LOAD of a missing
// file left it unread.
TEST_F(TrueDriveDos, TheMonitorShowsTheDrivesErrorChannel) {
    ProgramResult r = run({"-q", "-s", "-d", "disk.d64", "-k", "load\"nothere\",8~"}, "@\nX\n", "10:F12");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(".1541: 62, FILE NOT FOUND,00,00\r\n"), std::string::npos) << r.out;
}

// An image of a wrong size is refused: the drive has no disk, whatever the DOS asks of it.
TEST_F(TrueDriveDos, ARefusedImageIsADriveWithoutADisk) {
    ::write_file(dir + "/bad.d64", std::string(1000, '\0'));
    ProgramResult r = run({"-q", "-s", "-d", "bad.d64", "-k",
                           "1open15,8,15,\"i\":gosub9:open2,8,2,\"data\":gosub9:end~"
                           "9s$=\"\":fori=0to1:get#15,a$:s$=s$+a$:i=st:next:prints$:return~run~"},
                          "m 0400 07e7\nX\n", "25:F12");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.err.find("bad.d64: 1000 bytes, which is no .d64 image size"), std::string::npos) << r.err;
    std::vector<std::string> lines = screen_lines(r.out);
    // The initialize command fails on the directory track, the OPEN before any.
    EXPECT_TRUE(has_line(lines, "74,DRIVE NOT READY,18,00")) << r.out;
    EXPECT_TRUE(has_line(lines, "74,DRIVE NOT READY,00,00")) << r.out;
}

// ---- A disk change ----

// What a .d64 holds, read the way the DOS reads it: the BAM, the directory chain on track 18 and
// each file's chain of blocks.
struct D64File {
    std::string name;
    Bytes data;
    std::vector<std::pair<int, int>> blocks;
};

struct D64Reader {
    Bytes bytes;
    const uint8_t* block(int track, int sector) const { return &bytes[block_offset(track, sector)]; }
    bool is_free(int track, int sector) const {
        return (block(18, 0)[4 * track + 1 + sector / 8] >> (sector & 7)) & 1;
    }
    // Every file of the directory; a chain that leaves the disk or loops is cut short.
    std::vector<D64File> files() const {
        std::vector<D64File> list;
        int track = 18, sector = 1;
        for (int guard = 0; track != 0 && guard < 19; guard++) {
            const uint8_t* dir = block(track, sector);
            for (int slot = 0; slot < 8; slot++) {
                const uint8_t* e = dir + 32 * slot;
                if ((e[2] & 7) == 0) continue;
                D64File file;
                for (int i = 5; i < 21 && e[i] != 0xA0; i++) file.name += char(e[i]);
                int t = e[3], s = e[4];
                while (t >= 1 && t <= 35 && s < SECTORS_PER_TRACK[t] && file.blocks.size() < 683) {
                    const uint8_t* b = block(t, s);
                    file.blocks.push_back({t, s});
                    int end = b[0] == 0 ? b[1] + 1 : 256;
                    file.data.insert(file.data.end(), b + 2, b + std::max(end, 2));
                    if (b[0] == 0) break;
                    t = b[0];
                    s = b[1];
                }
                list.push_back(file);
            }
            track = dir[0];
            sector = dir[1];
        }
        return list;
    }
};

const D64File* find_file(const std::vector<D64File>& files, const std::string& name) {
    for (const D64File& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

// Two disks whose files sit where the DOS allocates first (tracks 17 and 19 beside the
// directory), each in blocks the other disk's BAM has free.
struct TrueDriveDiskChange : TrueDriveDos {
    TestImage disk1 = format_image(), disk2 = format_image();
    Bytes one, two, three;
    void SetUp() override {
        TrueDriveDos::SetUp();
        if (IsSkipped()) return;
        for (int i = 0; i < 600; i++) one.push_back(uint8_t(i * 7 + 1));
        for (int i = 0; i < 700; i++) two.push_back(uint8_t(i * 13 + 2));
        for (int i = 0; i < 300; i++) three.push_back(uint8_t(i * 5 + 3));
        disk1.add_file(0, "ONE", 0x82, one, 19, 0);
        disk2.add_file(0, "TWO", 0x82, two, 17, 0);
        disk2.add_file(1, "THREE", 0x82, three, 19, 10);
        disk2.block(18, 0)[0xA2] = 'C';
        disk2.block(18, 0)[0xA3] = 'D';
        drive_test::write_file(dir + "/disk1.d64", disk1.bytes);
        drive_test::write_file(dir + "/disk2.d64", disk2.bytes);
    }
};

TEST_F(TrueDriveDiskChange, ASaveAfterSwappingDisksWritesOntoTheNewDisk) {
    std::string keys = typed(8, "10 PRINT 1") + "12:Keypad + " + typed(13, "SAVE\"NEW\",8");
    ProgramResult r = run({"-q", "-s", "-d", "disk1.d64", "-k", "load\"$\",8~"}, "X\n", keys + "30:F12");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    D64Reader after1{drive_test::read_file(dir + "/disk1.d64")};
    EXPECT_EQ(after1.bytes, disk1.bytes) << "disk 1 was written";

    D64Reader before2{disk2.bytes}, after2{drive_test::read_file(dir + "/disk2.d64")};
    std::vector<D64File> files = after2.files();
    ASSERT_EQ(files.size(), 3u);
    const D64File* two_file = find_file(files, "TWO");
    const D64File* three_file = find_file(files, "THREE");
    const D64File* new_file = find_file(files, "NEW");
    ASSERT_TRUE(two_file && three_file && new_file);
    EXPECT_TRUE(two_file->data == two) << "TWO was overwritten";
    EXPECT_TRUE(three_file->data == three) << "THREE was overwritten";
    EXPECT_EQ(after2.block(18, 0)[0xA2], 'C');
    EXPECT_EQ(after2.block(18, 0)[0xA3], 'D');
    // NEW is the BASIC program in memory, from $0801; its blocks were free on disk 2 and are used now.
    ASSERT_GE(new_file->data.size(), 2u);
    EXPECT_EQ(new_file->data[0], 0x01);
    EXPECT_EQ(new_file->data[1], 0x08);
    const uint8_t line10[] = {10, 0, 0x99, ' ', '1', 0};   // 10 PRINT 1
    EXPECT_NE(std::search(new_file->data.begin(), new_file->data.end(), line10, line10 + 6), new_file->data.end());
    for (auto [t, s] : new_file->blocks) {
        EXPECT_TRUE(before2.is_free(t, s)) << t << "/" << s;
        EXPECT_FALSE(after2.is_free(t, s)) << t << "/" << s;
    }
    for (const D64File* f : {two_file, three_file})
        for (auto [t, s] : f->blocks) EXPECT_FALSE(after2.is_free(t, s)) << f->name << " " << t << "/" << s;
}

}  // namespace
