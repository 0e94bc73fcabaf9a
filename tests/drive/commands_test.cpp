// DOS commands on channel 15 and the served root: every hostile name is refused and nothing
// outside the root is created, changed or removed.
#include "drive_fixture.h"

#include "display/scr.h"

namespace {

using DriveCommands = DriveTest;

// Sends the command and then fetches the drive's answer, so a test can compare the whole status
// line, including its track and sector fields and the closing carriage return.
std::string reply_of(const std::string& command) {
    bus_command(command);
    return bus_error();
}

TEST_F(DriveCommands, AcceptedAndRefusedCommands) {
    const char* cases[][2] = {
        {"I0", "00,OK,00,00\r"}, {"N:DISK,ID", "00,OK,00,00\r"}, {"V", "00,OK,00,00\r"},
        {"UI", "00,OK,00,00\r"}, {"U9", "00,OK,00,00\r"}, {"UX", "31,SYNTAX ERROR,00,00\r"},
        {"P", "03,UNIMPLEMENTED FEATURE,00,00\r"}, {"B-X", "31,SYNTAX ERROR,00,00\r"},
        {"BR", "31,SYNTAX ERROR,00,00\r"}, {"Q", "31,SYNTAX ERROR,00,00\r"},
        {"UJ", "73,KUV TRIVEX V1.9.3 MSDOS,00,00\r"}, {"U:", "73,KUV TRIVEX V1.9.3 MSDOS,00,00\r"},
    };
    for (auto& c : cases) EXPECT_EQ(reply_of(c[0]), c[1]) << c[0];
    // The command of length zero is handed straight to the interpreter, and the code is checked in
    // place of the reply text.
    cbm_execute_command("", 0);
    EXPECT_EQ(cbm_error_code, 31);
}

TEST_F(DriveCommands, FastLoaderCommandsShowTheNotice) {
    for (const char* command : {"M-W", "B-E"}) {
        // Cleared on each pass, so the 300 found below must come from this command and not from
        // the one before.
        scr_status_frames = 0;
        EXPECT_EQ(reply_of(command), "03,UNIMPLEMENTED FEATURE,00,00\r");
        EXPECT_STREQ(scr_status_text, "FAST-LOADER detected");
        EXPECT_EQ(scr_status_frames, 300);
    }
}

// Uses bus_command and not reply_of, so the LED is examined before the test asks for the status
// text.
TEST_F(DriveCommands, ErrorsBlinkTheLedAndOkLeavesItDark) {
    bus_command("Q");
    EXPECT_NE(scr_led_count, 0);
    bus_command("I");
    EXPECT_EQ(scr_led_count, 0);
    bus_command("S:NONE");   // FILES SCRATCHED is not an error
    EXPECT_EQ(scr_led_count, 0);
}

TEST_F(DriveCommands, DeviceNumberChange) {
    // The new device number travels as one raw byte after the >, not as digits.
    bus_command(std::string("U0>") + char(9));
    iec_listen(8);
    EXPECT_EQ(iec_status, IEC_NOT_PRESENT);
    iec_talk(9);
    // 0x6F is 0x60 plus channel 15, the command channel. One character of the status is enough to
    // show that device 9 now answers.
    iec_sectalk(0x6F);
    EXPECT_EQ(iec_iecin(), '0');
    iec_untalk();
    iec_listen(9);
    iec_seclisten(0x6F);
    // The two 31s are unrelated: the byte sent is a device number out of range, while the code
    // expected below is SYNTAX ERROR. The refused change leaves the drive at 9 until cbm_reset
    // brings back 8.
    for (char c : std::string("U0>") + char(31) + "\r") iec_iecout(c);
    iec_unlisten();
    EXPECT_EQ(cbm_error_code, 31);
    EXPECT_EQ(cbm_device_number, 9);
    cbm_reset();
    EXPECT_EQ(cbm_device_number, 8);
}

TEST_F(DriveCommands, BlockCommandsInHostMode) {
    // Block commands need a buffer opened with "#" on the channel they name; until line-up with
    // such a channel exists the answer is 70.
    EXPECT_EQ(reply_of("U1:2 0 18 0"), "70,NO CHANNEL,00,00\r");
    bus_open(2, "#");
    EXPECT_EQ(reply_of("BLOCK-READ:2 0 18 0"), "00,OK,00,00\r");
    // With no image behind the drive, a block read still succeeds and delivers 256 zero bytes.
    EXPECT_EQ(bus_read(2), Bytes(256, 0));
    EXPECT_EQ(reply_of("B-P 2 10"), "00,OK,00,00\r");
    EXPECT_EQ(cbm_channels[2].pos, 10);
    // Buffer positions run from 0 to 255, so 256 is the first one refused.
    EXPECT_EQ(reply_of("B-P 2 256"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(reply_of("U1"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(reply_of("U2:2,0,18,0"), "00,OK,00,00\r");
    EXPECT_EQ(reply_of("B-A 0 18 0"), "00,OK,00,00\r");
    // Track 36 is one past the 35 tracks of a standard disk, and the reply repeats the offending
    // track and sector.
    EXPECT_EQ(reply_of("B-A 0 36 0"), "66,ILLEGAL TRACK OR SECTOR,36,00\r");
    bus_close(2);
}

TEST_F(DriveCommands, ScratchByTypeAndCount) {
    write_file("a.s00", Bytes({'C', '6', '4', 'F', 'i', 'l', 'e', 0, 'A', 0}));
    Bytes seq_header(26, 0);
    // Eight bytes take in the terminating zero of the signature, so the C64 name starts at offset
    // 8.
    memcpy(seq_header.data(), "C64File", 8);
    seq_header[8] = 'A';
    write_file("a.s00", seq_header);
    seq_header[8] = 'B';
    write_file("b.s00", seq_header);
    seq_header[8] = 'C';
    // Mode 0444 makes this file read-only on the host, which the drive treats as locked.
    write_file("c.s00", seq_header, 0444);
    write_file("d", {1});
    ASSERT_EQ(mkdir("e", 0755), 0);
    cbm_dir_rebuild();
    // The third field is the count: a and b go, c is locked and d is not a sequential file.
    EXPECT_EQ(reply_of("S:*=S"), "01,FILES SCRATCHED,02,00\r");
    EXPECT_FALSE(exists("a.s00"));
    EXPECT_FALSE(exists("b.s00"));
    EXPECT_TRUE(exists("c.s00"));   // locked
    EXPECT_TRUE(exists("d"));
    // Only d is left to remove, since c is locked and e is a directory; those two make up the
    // table count checked below.
    EXPECT_EQ(reply_of("S:*"), "01,FILES SCRATCHED,01,00\r");
    EXPECT_TRUE(exists("e"));       // a directory is never removed
    EXPECT_EQ(cbm_dir_count, 2);    // the table was rebuilt
    // An unknown type letter and a missing colon give 34, whereas a colon with no name after it
    // gives 30.
    EXPECT_EQ(reply_of("S:X=Q"), "34,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(reply_of("S"), "34,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(reply_of("S:"), "30,SYNTAX ERROR,00,00\r");
}

TEST_F(DriveCommands, RenameNeverReplaces) {
    write_file("old", {1});
    write_file("new", {2});
    cbm_dir_rebuild();
    // The new name stands before the equals sign and the existing one after it.
    EXPECT_EQ(reply_of("R:NEW=OLD"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(reply_of("R:NEW"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(reply_of("R:X*=OLD"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(reply_of("R:OTHER=MISSING"), "62,FILE NOT FOUND,00,00\r");
    // The drive number 0 is accepted on either side. This is the first rename here to succeed, so
    // the checks after it also show that the refused ones left both files alone.
    EXPECT_EQ(reply_of("R0:OTHER=0:OLD"), "00,OK,00,00\r");
    EXPECT_FALSE(exists("old"));
    EXPECT_EQ(read_file("other"), Bytes({1}));
    EXPECT_EQ(read_file("new"), Bytes({2}));
    // A file the table does not show (a dot file) is not replaced either.
    write_file(".hid", {3});
    EXPECT_EQ(reply_of("R:.HID=OTHER"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(read_file(".hid"), Bytes({3}));
    // A saved file carries a header with its C64 name, and renaming such a file is answered with
    // 03.
    bus_save("HDR", {1});
    EXPECT_EQ(reply_of("R:PLAIN=HDR"), "03,UNIMPLEMENTED FEATURE,00,00\r");
}

TEST_F(DriveCommands, CopyCommand) {
    write_file("src", {1, 2, 3});
    write_file("dst", {9});
    ASSERT_EQ(mkdir("dir", 0755), 0);
    cbm_dir_rebuild();
    EXPECT_EQ(reply_of("C:COPY=SRC"), "00,OK,00,00\r");
    EXPECT_EQ(read_file("copy"), Bytes({1, 2, 3}));
    EXPECT_EQ(reply_of("C:DST=SRC"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(reply_of("C:@DST=SRC"), "00,OK,00,00\r");
    EXPECT_EQ(read_file("dst"), Bytes({1, 2, 3}));
    // Even with "@" a file cannot be copied onto itself; the source must survive with its bytes.
    EXPECT_EQ(reply_of("C:@SRC=SRC"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(read_file("src"), Bytes({1, 2, 3}));
    EXPECT_EQ(reply_of("C:X=DIR"), "64,FILE TYPE MISMATCH,00,00\r");
    EXPECT_EQ(reply_of("C:X=SRC,DST"), "03,UNIMPLEMENTED FEATURE,00,00\r");
    EXPECT_EQ(reply_of("C:X=S*"), "30,SYNTAX ERROR,00,00\r");
    // An empty source name counts as a file that is not found, unlike the wildcard above, which is
    // a syntax error.
    EXPECT_EQ(reply_of("C:X="), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(reply_of("C:X=NONE"), "62,FILE NOT FOUND,00,00\r");
    bus_save("HDR", {1});
    EXPECT_EQ(reply_of("C:X=HDR"), "03,UNIMPLEMENTED FEATURE,00,00\r");
    // None of the refused copies may leave a target behind.
    EXPECT_FALSE(exists("x"));
}

// A file the C64 saved keeps its header when a copy replaces it, so it still lists under its C64
// name with the new bytes.
TEST_F(DriveCommands, CopyOntoAHeaderFileKeepsItsHeader) {
    bus_save("MY GAME", {1, 2});
    write_file("src", {7, 8, 9});
    cbm_dir_rebuild();
    // Must be entry 0, because the next line takes the host name from that entry.
    ASSERT_EQ(cbm_dir_find_first("my game"), 0);
    std::string host = cbm_dir_table[0].host_name;
    Bytes header = read_file(host);
    // Drops the two bytes saved above and keeps the header alone, to which the three source bytes
    // are then added to form the expected file.
    header.resize(HOST_HEADER_BYTES);
    EXPECT_EQ(reply_of("C:@MY GAME=SRC"), "00,OK,00,00\r");
    Bytes want = header;
    want.insert(want.end(), {7, 8, 9});
    EXPECT_EQ(read_file(host), want);
    EXPECT_EQ(bus_load("MY GAME"), Bytes({7, 8, 9}));
}

// A second name of the same file is replaced by a copy of its own; the source keeps its bytes.
TEST_F(DriveCommands, CopyOntoAHardLinkOfTheSourceKeepsTheSource) {
    write_file("src", {1, 2, 3});
    // Both names share one set of data, so emptying the target in place before reading would
    // destroy the source as well.
    ASSERT_EQ(link("src", "twin"), 0);
    cbm_dir_rebuild();
    EXPECT_EQ(reply_of("C:@TWIN=SRC"), "00,OK,00,00\r");
    EXPECT_EQ(read_file("src"), Bytes({1, 2, 3}));
    EXPECT_EQ(read_file("twin"), Bytes({1, 2, 3}));
}

TEST_F(DriveCommands, ChangeDirectoryInsideTheRoot) {
    ASSERT_EQ(mkdir("Games", 0755), 0);
    write_file("Games/inner", {1});
    cbm_dir_rebuild();
    EXPECT_EQ(reply_of("G"), "34,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(reply_of("G:"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(reply_of("G:NOWHERE"), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(reply_of("G:GAMES"), "00,OK,00,00\r");   // found ignoring case
    // Games holds a single file, so a count of 1 shows that the table was read again for the new
    // directory; the next line relies on that entry being there.
    ASSERT_EQ(cbm_dir_count, 1);
    EXPECT_STREQ(cbm_dir_table[0].name, "inner");
    EXPECT_EQ(reply_of("G:.."), "00,OK,00,00\r");
    EXPECT_EQ(cbm_dir_count, 1);
    EXPECT_STREQ(cbm_dir_table[0].name, "Games");
}

// ---- Safety: names from the C64 never leave the served root ----

class DriveSafety : public DriveTest {
protected:
    // Absolute path of the directory beside the root, which stays valid if the working directory
    // changes.
    std::string outside;
    void SetUp() override {
        // The base set-up comes first, because the relative names below have to land in the served
        // root.
        DriveTest::SetUp();
        outside = dir + "/outside";
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
        write_file(outside + "/victim", {0x55});
        write_file("mine", {1});
        ASSERT_EQ(symlink("../outside", "outlink"), 0);
        ASSERT_EQ(symlink("../outside/victim", "victimlink"), 0);
        // The files and links were made behind the drive's back, so the table has to be read
        // again.
        cbm_dir_rebuild();
    }
    // The directory beside the root holds exactly what it held, and nothing new is beside it.
    void expect_outside_untouched() {
        EXPECT_EQ(read_file(outside + "/victim"), Bytes({0x55}));
        // Counts the entries whose names do not begin with a dot, which leaves out the . and ..
        // entries; victim alone should remain.
        int n = 0;
        DIR* d = opendir(outside.c_str());
        while (struct dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
        EXPECT_EQ(n, 1);
        n = 0;
        d = opendir(dir.c_str());
        while (struct dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
        EXPECT_EQ(n, 2);   // root and outside
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // A refused change must also leave the process in the root, since the relative names in
        // these tests depend on it.
        EXPECT_EQ(std::string(cwd), dir + "/root");
    }
};

TEST_F(DriveSafety, ChangeCommandsThatLeaveTheRootAreRefused) {
    // Covers parent steps, absolute paths, backslashes, a drive letter and a link to a directory
    // that really exists outside, so OUTLINK cannot be refused merely for want of a target.
    for (const char* command : {"G:..", "G:/TMP", "G:\\TMP", "G:C:\\", "G:OUTLINK", "G:../OUTSIDE",
                                "G:./../OUTSIDE", "G:..\\OUTSIDE"}) {
        EXPECT_EQ(reply_of(command), "62,FILE NOT FOUND,00,00\r") << command;
    }
    expect_outside_untouched();
}

TEST_F(DriveSafety, HostileFileNamesAreRefused) {
    const char* opens[] = {"../VICTIM,S,A", "/TMP/X,S,A", "..,S,A", ".,S,A", "OUTLINK/VICTIM,S,A",
                           "VICTIMLINK,S,A"};
    for (const char* name : opens) {
        bus_open(2, name);
        EXPECT_NE(cbm_error_code, 0) << name;
        bus_close(2);
    }
    for (const char* command : {"C:../X=MINE", "C:/TMP/X=MINE", "C:@VICTIMLINK=MINE", "C:..=MINE",
                                "R:../X=MINE", "R:..=MINE", "R:OUTLINK/X=MINE"}) {
        bus_command(command);
        EXPECT_NE(cbm_error_code, 0) << command;
        // Code 1 is FILES SCRATCHED, a report and not an error, so being nonzero is not enough to
        // prove a refusal.
        EXPECT_NE(cbm_error_code, 1) << command;
    }
    bus_command("S:../OUTSIDE/VICTIM,../*");
    // Scratch answers names that match nothing with a count of zero instead of an error.
    EXPECT_EQ(bus_error(), "01,FILES SCRATCHED,00,00\r");
    bus_save("../../VICTIM", {7});   // becomes a header file inside the root
    EXPECT_EQ(cbm_error_code, 0);
    EXPECT_TRUE(exists("victim.p00"));
    EXPECT_EQ(read_file("mine"), Bytes({1}));
    expect_outside_untouched();
}

// Links that lead out of the root are not shown, so "@" and scratch never reach them.
TEST_F(DriveSafety, LinksThatLeaveAreNotListedNorReplaced) {
    // The link is not in the table, so "@" finds nothing to replace and the data goes into a new
    // file; the scratch below removes that one and leaves the link.
    bus_save("@:VICTIMLINK", {7});
    EXPECT_EQ(cbm_error_code, 0);
    EXPECT_TRUE(exists("victimlink"));
    bus_command("S:OUTLINK,VICTIMLINK");
    EXPECT_EQ(bus_error(), "01,FILES SCRATCHED,01,00\r");   // the file just saved
    EXPECT_TRUE(exists("outlink"));
    EXPECT_TRUE(exists("victimlink"));
    expect_outside_untouched();
}

// A link that stays inside the root reads as its file; one that leaves answers 62, also when it
// takes the place of a listed file after the table was read.
TEST_F(DriveSafety, ReadsFollowLinksOnlyInsideTheRoot) {
    write_file("prog", {1, 8, 42});
    ASSERT_EQ(symlink("prog", "inlink"), 0);
    cbm_dir_rebuild();
    std::string names;
    for (int i = 0; i < cbm_dir_count; i++) names += std::string(cbm_dir_table[i].name) + " ";
    // Both links that lead outside are missing from the list, while inlink is shown.
    EXPECT_EQ(names, "inlink mine prog ");
    EXPECT_EQ(bus_load("INLINK"), Bytes({1, 8, 42}));
    for (const char* name : {"VICTIMLINK", "VICTIMLINK,P,R"}) {
        bus_open(2, name);
        EXPECT_EQ(bus_error(), "62,FILE NOT FOUND,00,00\r") << name;
    }
    EXPECT_EQ(reply_of("C:COPY=VICTIMLINK"), "62,FILE NOT FOUND,00,00\r");
    // The table is deliberately not rebuilt after the swap: the listed name now leads outside, so
    // the refusal has to come when the file is opened, not when the directory is read.
    ASSERT_EQ(unlink("prog"), 0);
    ASSERT_EQ(symlink("../outside/victim", "prog"), 0);   // the table still lists prog
    bus_open(0, "PROG");
    EXPECT_EQ(bus_error(), "62,FILE NOT FOUND,00,00\r");
    ASSERT_EQ(unlink("mine"), 0);
    ASSERT_EQ(symlink("../outside/victim", "mine"), 0);
    // Repeats the swap for the copy command, whose source must be checked in the same way as an
    // OPEN.
    EXPECT_EQ(reply_of("C:COPY=MINE"), "62,FILE NOT FOUND,00,00\r");
    EXPECT_FALSE(exists("copy"));
    expect_outside_untouched();
}

TEST_F(DriveSafety, HostChangeIsTrustedAndMovesTheRoot) {
    // The host side may go to a directory that G: refuses. That directory then becomes the root,
    // so G:.. is refused from there too.
    EXPECT_EQ(cbm_host_change(outside.c_str()), 1);
    EXPECT_EQ(cbm_dir_count, 1);
    EXPECT_STREQ(cbm_dir_table[0].name, "victim");
    EXPECT_EQ(reply_of("G:.."), "62,FILE NOT FOUND,00,00\r");
    // The working directory is put back first, because "." is taken relative to it when the root
    // is set.
    ASSERT_EQ(chdir((dir + "/root").c_str()), 0);
    cbm_set_served_root(".");
}

}  // namespace
