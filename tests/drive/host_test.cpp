// The host-directory back end through the bus: SAVE and LOAD with the "C64File" header, the
// "$" listing's bytes, the DOS attributes and the Decisions on failures and channels.
#include "drive_fixture.h"

#include <csignal>
#include <sys/resource.h>

#include "display/scr.h"

namespace {

using DriveHost = DriveTest;

// Builds the 26-byte header: the seven letters of the signature and their terminating zero fill
// bytes 0 to 7, the name starts at byte 8 and the rest stays zero. The name is copied without a
// length check, so it must not exceed 18 bytes.
Bytes header_of(const std::string& petscii_name) {
    Bytes h(26, 0);
    memcpy(h.data(), "C64File", 8);
    memcpy(h.data() + 8, petscii_name.data(), petscii_name.size());
    return h;
}

// Takes `a` by value, so the caller's header or payload stays as it was.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The sixteen-character name is shortened to the eight-character base hllw1989 on the host, while
// the header keeps it in full. That is why the pattern HELLO* finds the file although the host
// name does not start that way.
TEST_F(DriveHost, SaveWritesAHeaderFileThatLoadsBackIdentically) {
    Bytes program = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x99, 0x22, 0x48, 0x22, 0x00, 0x00, 0x00};
    bus_save("HELLO-WORLD 1989", program);
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    // ASSERT rather than EXPECT, because the comparison below makes no sense without the file.
    ASSERT_TRUE(exists("hllw1989.p00"));
    EXPECT_EQ(read_file("hllw1989.p00"), concat(header_of("HELLO-WORLD 1989"), program));
    int status = 0;
    EXPECT_EQ(bus_load("HELLO*", &status), program);
    EXPECT_EQ(status, IEC_EOF);
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
}

// TEST and TEST! both shorten to the base "test", so the second SAVE moves on from .p00 to .p01.
// Loading TEST! must then return {2}, which shows that the lookup uses the name in the header and
// not the base.
TEST_F(DriveHost, SameShortBaseGetsTheNextNumber) {
    bus_save("TEST", {1});
    bus_save("TEST!", {2});
    EXPECT_TRUE(exists("test.p00"));
    EXPECT_TRUE(exists("test.p01"));
    EXPECT_EQ(bus_load("TEST!"), Bytes({2}));
}

TEST_F(DriveHost, SavingAnExistingNameAnswers63AndReplaceSwapsTheFile) {
    bus_save("GAME", {1, 2});
    bus_save("GAME", {3});
    EXPECT_EQ(cbm_error_code, 63);
    // The refused SAVE must leave the first contents in place.
    EXPECT_EQ(bus_load("GAME"), Bytes({1, 2}));
    // The replacement is written under the next free number while game.p00 still exists, so
    // afterwards the data is in game.p01 and the old number is gone.
    bus_save("@0:GAME", {4, 5, 6});
    EXPECT_FALSE(exists("game.p00"));
    EXPECT_TRUE(exists("game.p01"));
    EXPECT_EQ(bus_load("GAME"), Bytes({4, 5, 6}));
    // A pattern cannot name a new file, so this SAVE answers 62 and not 63.
    bus_save("A*", {1});
    EXPECT_EQ(cbm_error_code, 62);
}

// Saves with files limited to 300 bytes, so that writing beyond fails; with `last_descriptor`
// the file the SAVE creates takes the last descriptor the process may open.
void save_with_limits(const std::string& name, const Bytes& data, bool last_descriptor) {
    struct rlimit old_size, old_files;
    getrlimit(RLIMIT_FSIZE, &old_size);
    getrlimit(RLIMIT_NOFILE, &old_files);
    // The copies keep the hard limits. Only the soft limits are lowered, so the process can raise
    // them again without privileges.
    struct rlimit small = old_size, few = old_files;
    small.rlim_cur = 300;
    // dup returns the lowest free descriptor, and closing it frees that number again. The limit is
    // one above the highest number allowed: if dup gives 5, the limit becomes 6, so descriptor 5
    // can still be opened and the next open fails.
    int lowest_free = dup(0);
    close(lowest_free);
    few.rlim_cur = rlim_t(lowest_free + 1);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with
    // an error the drive can report, so this must come before the limit is set.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    if (last_descriptor) setrlimit(RLIMIT_NOFILE, &few);
    bus_save(name, data);
    // The limits go back before the caller checks anything, since its checks open files
    // themselves.
    setrlimit(RLIMIT_NOFILE, &old_files);
    setrlimit(RLIMIT_FSIZE, &old_size);
    signal(SIGXFSZ, old_handler);
}

// The old file is removed only once the new one is complete. Without a descriptor for the
// directory the replace would finish in, the OPEN is refused and no new file is left.
TEST_F(DriveHost, FailedReplaceKeepsTheOldFileAndReportsTheWriteError) {
    bus_save("GAME", {1, 2});
    struct Case { bool last_descriptor; int code; };
    // The 1000 data bytes exceed the 300-byte limit, so the first case fails while writing (25).
    // In the second the OPEN itself is refused (28). The old file must survive both, so the second
    // case starts from the same state as the first.
    for (const Case& c : {Case{false, 25}, Case{true, 28}}) {
        SCOPED_TRACE(c.last_descriptor ? "last descriptor" : "write fails");
        save_with_limits("@:GAME", Bytes(1000, 7), c.last_descriptor);
        EXPECT_EQ(cbm_error_code, c.code);
        EXPECT_TRUE(exists("game.p00"));
        EXPECT_FALSE(exists("game.p01"));
        EXPECT_EQ(bus_load("GAME"), Bytes({1, 2}));
    }
}

// A change of directory between the OPEN and the CLOSE of an "@" SAVE removes the old file where
// it is, never a file of the same name in the new working directory.
TEST_F(DriveHost, ReplaceFinishesInTheDirectoryOfTheOpen) {
    bus_save("GAME", {1});
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // A decoy with the same host name as the file to be replaced, but another name in its header.
    // Deleting game.p00 relative to the new working directory would hit this one.
    write_file("sub/game.p00", concat(header_of("OTHER"), {9}));
    cbm_dir_rebuild();
    bus_open(1, "@:GAME");
    bus_write(1, {2});
    // Moves the working directory while channel 1 is still open for the replace. From here on the
    // relative paths in the checks start in sub, and the original directory is "..".
    bus_command("G:SUB");
    ASSERT_EQ(cbm_error_code, 0);
    bus_close(1);
    EXPECT_EQ(cbm_error_code, 0);
    EXPECT_EQ(read_file("game.p00"), concat(header_of("OTHER"), {9}));   // in sub
    EXPECT_FALSE(exists("../game.p00"));
    EXPECT_EQ(read_file("../game.p01"), concat(header_of("GAME"), {2}));
    bus_command("G:..");
}

// A file still open when the drive is reset or the program ends: a replace that never got its
// CLOSE leaves the old file as it was and no part of the new one; a new file keeps every byte
// written to it, also those not yet passed on from the channel's buffer.
TEST_F(DriveHost, FilesLeftOpenAtAResetOrTheEnd) {
    struct Case { const char* what; void (*let_go)(); };
    for (const Case& c : {Case{"drive reset", cbm_reset}, Case{"end of the program", cbm_shutdown}}) {
        SCOPED_TRACE(c.what);
        bus_save("GAME", {1, 2});
        bus_open(1, "@:GAME");
        bus_write(1, Bytes(600, 7));   // two buffers reach the new file, the rest waits
        bus_open(2, "LOG,S,W");
        bus_write(2, Bytes(300, 5));
        c.let_go();
        reset();
        EXPECT_EQ(read_file("game.p00"), concat(header_of("GAME"), {1, 2}));
        EXPECT_FALSE(exists("game.p01"));
        EXPECT_EQ(bus_load("GAME"), Bytes({1, 2}));
        EXPECT_EQ(read_file("log.s00"), concat(header_of("LOG"), Bytes(300, 5)));
        bus_command("S:*");
    }
}

// Unlike a SAVE, an append that creates its file uses the plain name "log" and writes no header,
// so the two sessions leave exactly the bytes "onetwo".
TEST_F(DriveHost, AppendCreatesAPlainFileWithoutHeader) {
    bus_open(2, "LOG,S,A");
    bus_write(2, text_bytes("one"));
    bus_close(2);
    bus_open(2, "LOG,S,A");
    bus_write(2, text_bytes("two"));
    bus_close(2);
    EXPECT_EQ(read_file("log"), text_bytes("onetwo"));
    bus_open(2, "@LOG,S,A");
    EXPECT_EQ(cbm_error_code, 33);
}

// "@" is refused (33) only after the search of a read or append OPEN; LOAD refuses it first.
TEST_F(DriveHost, ReplaceFlagIsRefusedInItsTurn) {
    // Mode 0444 makes the file locked, which gives the append case below an error of its own (26)
    // that comes ahead of the refusal of "@".
    write_file("log", text_bytes("x"), 0444);
    cbm_dir_rebuild();
    struct Case {
        int channel;
        const char* name;
        int code;
    };
    // A missing file answers 62 before "@" is looked at, and a locked one 26 on append. Once a
    // read finds LOG, both the S and the P request answer 33, so the type asked for makes no
    // difference. On channel 0 even a missing name answers 33.
    for (const Case& c : {Case{2, "@NONE*,S,A", 62}, Case{2, "@LOG,S,A", 26}, Case{2, "@NONE,S,R", 62},
                          Case{2, "@LOG,S,R", 33}, Case{2, "@LOG,P,R", 33}, Case{0, "@NONE", 33}}) {
        bus_open(c.channel, c.name);
        EXPECT_EQ(cbm_error_code, c.code) << c.name;
        bus_close(c.channel);
    }
}

// With nothing after the header, the first read already reports the end and returns 13. The second
// read must give the same pair again and not run on into other data.
TEST_F(DriveHost, HeaderOnlyFileIsEmptyAndEndOfFileSticks) {
    write_file("empty.p00", header_of("EMPTY"));
    cbm_dir_rebuild();
    bus_open(0, "EMPTY");
    iec_talk(8);
    // 0x60 plus the channel number selects the channel that talks, here 0.
    iec_sectalk(0x60);
    EXPECT_EQ(iec_iecin(), 13);
    EXPECT_EQ(iec_status, IEC_EOF);
    EXPECT_EQ(iec_iecin(), 13);
    EXPECT_EQ(iec_status, IEC_EOF);
    iec_untalk();
    bus_close(0);
}

TEST_F(DriveHost, FileTypesAndReadModes) {
    write_file("data.s00", concat(header_of("DATA"), text_bytes("seq")));
    ASSERT_EQ(mkdir("a_dir", 0755), 0);
    cbm_dir_rebuild();
    bus_load("*");
    EXPECT_EQ(cbm_error_code, 64);   // the first entry is the directory
    // An empty name matches nothing, whereas "*" matched the first entry.
    bus_load("");
    EXPECT_EQ(cbm_error_code, 62);
    // LOAD wants a program, so the SEQ file answers 64, yet the same file opens with S,R below.
    bus_load("DATA");
    EXPECT_EQ(cbm_error_code, 64);
    bus_open(2, "DATA,S,R");
    EXPECT_EQ(bus_read(2), text_bytes("seq"));
    bus_close(2);
    // L without a length byte is refused with 33. With the byte added, the request gets past that
    // check and answers 50.
    bus_open(2, "REL,L");
    EXPECT_EQ(cbm_error_code, 33);
    bus_open(2, std::string("REL,L,") + char(50));
    EXPECT_EQ(cbm_error_code, 50);
    // The listing is served on channel 0; on channel 3 the "$" answers 3.
    bus_open(3, "$");
    EXPECT_EQ(cbm_error_code, 3);
}

// Emulated DOS attributes: programs are SEQ, others-write never counts, no owner-write is locked.
TEST_F(DriveHost, AttributesFromModeBits) {
    write_file("game.exe", {1}, 0755);
    write_file("open.prg", {1}, 0666);
    write_file("ro.prg", {1}, 0444);
    write_file("rel.prg", {1}, 0777);
    cbm_dir_rebuild();
    // The indexes below rely on the sorted order game.exe, open.prg, rel.prg, ro.prg.
    ASSERT_EQ(cbm_dir_count, 4);
    EXPECT_EQ(cbm_dir_table[0].type, 'S');          // game.exe
    EXPECT_EQ(cbm_dir_table[1].type, 'P');          // open.prg
    // This file has execute bits just as game.exe does and still stays P, so the mode alone does
    // not make a file SEQ.
    EXPECT_EQ(cbm_dir_table[2].type, 'P');          // rel.prg: not REL
    EXPECT_EQ(cbm_dir_table[3].flags & DIR_LOCKED, DIR_LOCKED);
    bus_command("S:RO.PRG");
    // The third field is the number of files removed. A locked file matches the name but is
    // skipped, so the count is 00 and the command still counts as done.
    EXPECT_EQ(bus_error(), "01,FILES SCRATCHED,00,00\r");
    EXPECT_TRUE(exists("ro.prg"));
    bus_save("@:RO.PRG", {2});
    EXPECT_EQ(cbm_error_code, 26);
}

TEST_F(DriveHost, TableIsSortedWithoutDotFilesAndSpecialFiles) {
    write_file("zeta", {1});
    write_file("Alpha", {1});
    write_file(".hidden", {1});
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    cbm_dir_rebuild();
    // Five entries were made; the dot file and the FIFO are left out, which leaves three.
    ASSERT_EQ(cbm_dir_count, 3);
    EXPECT_STREQ(cbm_dir_table[0].name, "Alpha");
    EXPECT_STREQ(cbm_dir_table[1].name, "sub");
    EXPECT_EQ(cbm_dir_table[1].type, DIR_TYPE_DIR);
    EXPECT_STREQ(cbm_dir_table[2].name, "zeta");
    // Writing to the FIFO by name neither blocks nor replaces it.
    bus_open(2, "PIPE,S,A");
    EXPECT_EQ(cbm_error_code, 28);
    struct stat st;
    // lstat looks at the directory entry itself, so a regular file put in the FIFO's place would
    // show up here.
    ASSERT_EQ(lstat("pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(DriveHost, BigFileIsListedWithNoBlocksAndDoesNotLoad) {
    int fd = open("huge", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // A block carries 254 data bytes, so this is 65536 blocks, one more than the two count bytes
    // of a listing line can hold. ftruncate sets the size without writing the data.
    ASSERT_EQ(ftruncate(fd, int64_t(254) * 65536), 0);
    close(fd);
    cbm_dir_rebuild();
    ASSERT_EQ(cbm_dir_count, 1);
    EXPECT_EQ(cbm_dir_table[0].type, DIR_TYPE_BIG);
    bus_load("HUGE");
    EXPECT_EQ(cbm_error_code, 64);
}

// The drive sees the first 16 characters of a host name, so averyveryverylongname.prg appears as
// AVERYVERYVERYLON. The second file is one character shorter and must survive the scratch, which
// has to delete by the full host name.
TEST_F(DriveHost, LongHostNameLoadsAndIsScratchedByItsFullName) {
    write_file("averyveryverylongname.prg", {9, 9});
    write_file("averyveryverylo", {1});
    cbm_dir_rebuild();
    EXPECT_EQ(bus_load("AVERYVERYVERYLON"), Bytes({9, 9}));
    bus_command("S:AVERYVERYVERYLON");
    EXPECT_EQ(bus_error(), "01,FILES SCRATCHED,01,00\r");
    EXPECT_FALSE(exists("averyveryverylongname.prg"));
    EXPECT_TRUE(exists("averyveryverylo"));
}

// A name is at most 16 characters on the disk; a longer one given to OPEN stands for its first
// 16, so what a SAVE wrote loads, answers 63 and is replaced under the name it was saved with.
TEST_F(DriveHost, LongerNamesStandForTheirFirstSixteenCharacters) {
    bus_save("ABCDEFGHIJKLMNOPQRST", {1});
    EXPECT_EQ(bus_load("ABCDEFGHIJKLMNOPQRST"), Bytes({1}));
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    bus_save("ABCDEFGHIJKLMNOPXYZ", {2});
    EXPECT_EQ(cbm_error_code, 63);
    bus_save("@:ABCDEFGHIJKLMNOPQRST", {3});
    EXPECT_EQ(cbm_dir_count, 1);
    EXPECT_EQ(bus_load("ABCDEFGHIJKLMNOP"), Bytes({3}));
    // Host files with longer names answer to their whole names.
    write_file("averyveryverylongname1.prg", {9, 1});
    write_file("averyveryverylongname2.prg", {9, 2});
    cbm_dir_rebuild();
    EXPECT_EQ(bus_load("AVERYVERYVERYLONGNAME2.PRG"), Bytes({9, 2}));
    EXPECT_EQ(bus_load("AVERYVERYVERYLONGNAME1.PRG"), Bytes({9, 1}));
    EXPECT_EQ(bus_load("AVERYVERYVERYLONGNAME2*"), Bytes({9, 2}));
    EXPECT_EQ(bus_load("AVERYVERYVERYLONGNAME3.PRG"), Bytes{});
    EXPECT_EQ(cbm_error_code, 62);
}

// ---- The "$" listing ----

Bytes expected_file_line(int blocks, const std::string& name, const char* type, bool locked) {
    // Starts from spaces, so the columns not set below are already padded.
    Bytes line(32, ' ');
    line[0] = 1;
    line[1] = 1;
    line[2] = uint8_t(blocks);
    line[3] = uint8_t(blocks >> 8);
    // The block count is printed in front of the text, so shorter numbers get more padding: digits
    // plus p make 4 up to 9999. For 100 blocks p is 1, which puts the opening quote at index 5,
    // the colon at 23 and the type at 24.
    int p = blocks <= 9 ? 3 : blocks <= 99 ? 2 : blocks <= 999 ? 1 : 0;
    line[4 + p] = 0x22;
    memcpy(&line[5 + p], name.data(), name.size());
    // A name of 16 characters closes at index 21 + p, directly before the colon. A longer one
    // would have its quote overwritten.
    line[5 + p + name.size()] = 0x22;
    line[22 + p] = ':';
    memcpy(&line[23 + p], type, 3);
    line[26 + p] = locked ? '<' : ' ';
    line[31] = 0;
    return line;
}

TEST_F(DriveHost, ListingBytesForTheHostDirectory) {
    // 1000 / 254 is 3.9, which counts as 4 blocks. The other two sizes are exact multiples, 100
    // and 1000 blocks, and must not be rounded up by one.
    write_file("hello.prg", Bytes(1000, 0));
    write_file("big", Bytes(254 * 100, 0));
    write_file("ro", Bytes(254 * 1000, 0), 0444);
    cbm_dir_rebuild();
    int status = 0;
    Bytes listing = bus_load("$", &status);
    EXPECT_EQ(status, IEC_EOF);
    ASSERT_EQ(listing.size(), 32u * 3 + 64);
    Bytes header(listing.begin(), listing.begin() + 32);
    // Eight leading bytes, 23 characters and the closing zero make the 32 bytes of the header, so
    // the file lines start at offset 32.
    Bytes want = {0x01, 0x08, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
    for (char c : std::string("DOS        (KUV)\" 64 2A")) want.push_back(uint8_t(c));
    want.push_back(0);
    EXPECT_EQ(header, want);
    EXPECT_EQ(Bytes(listing.begin() + 32, listing.begin() + 64), expected_file_line(100, "BIG", "PRG", false));
    EXPECT_EQ(Bytes(listing.begin() + 64, listing.begin() + 96), expected_file_line(4, "HELLO.PRG", "PRG", false));
    EXPECT_EQ(Bytes(listing.begin() + 96, listing.begin() + 128), expected_file_line(1000, "RO", "PRG", true));
    Bytes last(listing.end() - 32, listing.end());
    EXPECT_EQ(last[0], 1);
    EXPECT_EQ(last[1], 1);
    // The free space depends on the host's disk, so the number is not compared and either wording
    // is accepted. The text field has 25 characters: 17 for the KILO or MEGA form plus 8 spaces,
    // or 12 plus 13.
    EXPECT_EQ(std::string(last.begin() + 4, last.begin() + 29).substr(last[4] == 'K' || last[4] == 'M' ? 17 : 12),
              std::string(last[4] == 'K' || last[4] == 'M' ? 8 : 13, ' '));
    EXPECT_EQ(Bytes(last.begin() + 29, last.end()), Bytes({0, 0, 0}));
}

TEST_F(DriveHost, BlocksFreeLineScalesToKiloAndMega) {
    uint8_t line[32];
    // 20971520 / 254 is 82565 blocks, too many for two bytes; divided by 1024 that gives 80,
    // rounded down. 63999 below is still shown unscaled.
    cbm_listing_blocks_free_line(line, 20971520 / 254, true);
    EXPECT_EQ(line[2] | line[3] << 8, 80);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line + 4)), "KILO BLOCKS FREE.        ");
    cbm_listing_blocks_free_line(line, 63999, true);
    EXPECT_EQ(line[2] | line[3] << 8, 63999);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line + 4)), "BLOCKS FREE.             ");
    // Two divisions by 1024 bring this back to 64000, which is the largest unit's own count and is
    // not scaled further.
    cbm_listing_blocks_free_line(line, uint64_t(64000) * 1024 * 1024, true);
    EXPECT_EQ(line[2] | line[3] << 8, 64000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line + 4)), "MEGA BLOCKS FREE.        ");
}

TEST_F(DriveHost, ListingPagesFilterAndSecondListing) {
    for (int i = 0; i < 20; i++) {
        char name[16];
        snprintf(name, sizeof name, "f%02d", i);
        // One byte gives one block, so p is 3 in each line and the type stands at 23 + 3 = 26, the
        // offset compared below.
        write_file(name, {1}, i % 2 ? 0755 : 0644);
        if (i % 2) rename(name, (std::string(name) + ".exe").c_str());   // SEQ
    }
    cbm_dir_rebuild();
    // Twenty lines of 32 bytes plus 64 for the header and the blocks-free line. A pattern that
    // matches nothing leaves just those 64.
    EXPECT_EQ(bus_load("$").size(), 704u);
    Bytes seq = bus_load("$*=S");
    ASSERT_EQ(seq.size(), 32u * 10 + 64);
    for (int i = 1; i <= 10; i++) EXPECT_EQ(memcmp(&seq[32 * i + 26], "SEQ", 3), 0) << i;
    EXPECT_EQ(bus_load("$0:NONE*").size(), 64u);
    bus_open(0, "$");
    bus_open(2, "$");
    EXPECT_EQ(cbm_error_code, 3);
    bus_close(0);
}

TEST_F(DriveHost, SecondListingWhileOneRunsAnswers71) {
    write_file("a", {1});
    cbm_dir_rebuild();
    ASSERT_EQ(cbm_listing_start("*", 0), 0);
    bus_open(0, "$");   // a re-open closes the channel's listing first
    EXPECT_EQ(cbm_error_code, 0);
    // Puts channel 3 in the closed state, so the refusal below can only come from the listing
    // still running on channel 0.
    cbm_channels[3].handle = HANDLE_CLOSED;
    EXPECT_EQ(cbm_listing_start("*", 3), 1);
    bus_close(0);
}

TEST_F(DriveHost, ListingEndsCleanlyWhenTheTableShrinksUnderIt) {
    for (int i = 0; i < 12; i++) write_file("f" + std::to_string(i), {1});
    cbm_dir_rebuild();
    bus_open(0, "$");
    iec_talk(8);
    iec_sectalk(0x60);
    Bytes got;
    // Stops one byte short of 256, which is the header and seven file lines. The channel stays
    // open after the untalk, so the next read goes on from there.
    for (int i = 0; i < 255; i++) got.push_back(uint8_t(iec_iecin()));
    iec_untalk();
    // With the files gone and the table rebuilt, the position the listing has reached lies past
    // the end of the table.
    for (int i = 0; i < 12; i++) unlink(("f" + std::to_string(i)).c_str());
    cbm_dir_rebuild();
    Bytes rest = bus_read(0);
    bus_close(0);
    ASSERT_EQ(rest.size(), 33u);   // the page's last byte, then the blocks-free line and the end
    EXPECT_EQ(rest[31], 0);
    EXPECT_EQ(rest[32], 0);
}

// ---- Channels ----

TEST_F(DriveHost, ReopeningAChannelFlushesAndClosesTheOldFile) {
    bus_open(2, "ONE,S,W");
    bus_write(2, text_bytes("first"));
    // Opens the same channel again without a CLOSE. The bytes of ONE may still be buffered and
    // must reach one.s00 before the buffer serves TWO.
    bus_open(2, "TWO,S,W");
    bus_write(2, text_bytes("second"));
    cbm_reset();   // the reset closes all
    EXPECT_EQ(read_file("one.s00"), concat(header_of("ONE"), text_bytes("first")));
    EXPECT_EQ(read_file("two.s00"), concat(header_of("TWO"), text_bytes("second")));
    EXPECT_EQ(cbm_channels[2].handle, HANDLE_CLOSED);
}

TEST_F(DriveHost, LargeFileCrossesBufferBoundaries) {
    // Five full 256-byte stretches and a partial one of 17, so the last buffer has to be written
    // at its true length.
    Bytes data(256 * 5 + 17);
    // 7 is odd, so 256 consecutive bytes hold 256 different values, and a byte lost or doubled at
    // a boundary shifts what follows.
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
    bus_save("LARGE", data);
    EXPECT_EQ(bus_load("LARGE"), data);
}

}  // namespace
