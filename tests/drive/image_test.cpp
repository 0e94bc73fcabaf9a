// The .d64 back end: sizes and block arithmetic, error bytes, BAM allocation, the directory
// chain, loading, block commands with write-back of changed blocks only, read-only images.
#include "drive_fixture.h"

#include "app/app.h"
#include "display/scr.h"

namespace {

using DriveImage = DriveTest;

TEST(DriveImageGeometry, SixSizesAndNothingElse) {
    struct Case { int64_t size; int tracks, errors; };
    // The sizes are 683, 768 and 802 blocks of 256 bytes, with or without one error byte per
    // block: 683 * 256 = 174848, and 174848 + 683 = 175531. One byte more or less gives 0 tracks.
    const Case cases[] = {{174848, 35, 0}, {175531, 35, 1}, {196608, 40, 0}, {197376, 40, 1},
                          {205312, 42, 0}, {206114, 42, 1}, {174849, 0, 0}, {0, 0, 0}, {174847, 0, 0}};
    for (const Case& c : cases) {
        int tracks, errors;
        d64_geometry(c.size, &tracks, &errors);
        EXPECT_EQ(tracks, c.tracks) << c.size;
        EXPECT_EQ(errors, c.errors) << c.size;
    }
    // Seventeen tracks of 21 sectors come before track 18. The entry for track 36 equals the block
    // count of a 35-track image, and the one for track 41 that of a 40-track image.
    EXPECT_EQ(TRACK_FIRST_BLOCK[18], 357);
    EXPECT_EQ(TRACK_FIRST_BLOCK[36], 683);
    EXPECT_EQ(TRACK_FIRST_BLOCK[41], 768);
    EXPECT_EQ(TRACK_FIRST_BLOCK[42] + SECTORS_PER_TRACK[42], D64_MAX_BLOCKS);
}

TEST_F(DriveImage, BlockIndexFollowsTheMountedTracks) {
    write_file("disk.d64", format_image(35).bytes);
    mount("disk.d64");
    ASSERT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
    // Track 18 has sectors 0 to 18, so 19 is the first one outside.
    EXPECT_EQ(d64_block_index(18, 19), -1);
    EXPECT_EQ(d64_block_index(35, 16), 682);
    // The table has an entry for track 36, but the mounted image ends at 35, so the limit must
    // come from the image.
    EXPECT_EQ(d64_block_index(36, 0), -1);
    EXPECT_EQ(d64_block_index(0, 0), -1);
    EXPECT_EQ(d64_block_index(1, -1), -1);
    EXPECT_EQ(d64_block_error(36, 0), D64_NO_BLOCK);
    EXPECT_EQ(d64_block_error(1, 0), D64_BLOCK_OK);
    write_file("big.d64", format_image(42, true).bytes);
    mount("big.d64");
    EXPECT_EQ(d64.tracks, 42);
    EXPECT_EQ(d64_block_index(42, 16), 801);
    // The error bytes follow directly after the last of the 802 blocks.
    EXPECT_EQ(d64.error_bytes - d64.image, 802 * 256);
}

// An image asked for but refused leaves the drive serving nothing: every OPEN and file command
// answers 74 and the files beside the image stay as they are.
TEST_F(DriveImage, RefusedImagesLeaveTheDriveNotReady) {
    write_file("plain", {1});
    TestImage im = format_image();
    write_file("GAME.D64", im.bytes);
    write_file("game.D64x", im.bytes);
    write_file("game.d6", im.bytes);
    // One byte too long here and one too short below: a size must match exactly, and nothing is
    // cut off or filled up.
    Bytes longer = im.bytes;
    longer.push_back(0);
    write_file("long.d64", longer);
    write_file("short.d64", Bytes(im.bytes.begin(), im.bytes.end() - 1));
    ASSERT_EQ(mkdir("dir.d64", 0755), 0);
    // Opening a FIFO can wait for a partner, so the check for a regular file must not hang on this
    // one.
    ASSERT_EQ(mkfifo("fifo.d64", 0644), 0);
    struct Case { const char* name; const char* reason; const char* brief; };
    const Case cases[] = {
        {"game.D64x", "the name does not end in .d64", "not a .d64"},
        {"game.d6", "the name does not end in .d64", "not a .d64"},
        {"long.d64", "174849 bytes, which is no .d64 image size", "wrong size"},
        {"short.d64", "174847 bytes, which is no .d64 image size", "wrong size"},
        {"dir.d64", "Is a directory", "not a file"},
        {"fifo.d64", "not a regular file", "not a file"},
        {"none.d64", "No such file or directory", "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is a heap string owned by the global, so the old one is freed and the new one
        // is a copy made with strdup.
        free(d64_image_path);
        d64_image_path = strdup(c.name);
        // The capture spans both resets and the text is compared as a whole, so a second report of
        // the same refusal would fail the test.
        testing::internal::CaptureStderr();
        cbm_reset();
        cbm_reset();   // tried again, reported once
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string(app_progname) + ": drive 8 not ready: " + c.name + ": " + c.reason + "\n");
        EXPECT_EQ(std::string(scr_status_text), std::string(c.name) + ": " + c.brief);
        EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_NOT_READY);
        // The path outlives the refusal, so the next reset has something to try again.
        EXPECT_STREQ(d64_image_path, c.name);
        EXPECT_EQ(d64.size, 0);
        EXPECT_EQ(cbm_dir_count, 0);
        EXPECT_EQ(bus_error(), "74,DRIVE NOT READY,00,00\r");
    }
    // Several of these would delete, create or overwrite host files if they fell through to the
    // host directory. The file checks further down show that none did.
    for (const char* command : {"S:*", "C:COPY=PLAIN", "C:@PLAIN=GAME.D64", "R:X=PLAIN", "I", "U1:2 0 18 0", "B-A 0 1 0"}) {
        bus_command(command);
        EXPECT_EQ(bus_error(), "74,DRIVE NOT READY,00,00\r") << command;
    }
    for (const char* name : {"$", "PLAIN", "@:PLAIN", "NEW,S,W", "#"}) {
        bus_open(2, name);
        EXPECT_EQ(bus_error(), "74,DRIVE NOT READY,00,00\r") << name;
    }
    bus_save("@0:PLAIN", {9});
    EXPECT_EQ(cbm_error_code, 74);
    EXPECT_EQ(read_file("plain"), Bytes({1}));
    EXPECT_EQ(read_file("GAME.D64"), im.bytes);
    EXPECT_EQ(read_file("long.d64"), longer);
    EXPECT_FALSE(exists("copy"));
    EXPECT_FALSE(exists("plain.p00"));

    // "G" still chooses: nothing there keeps the drive as it is, a refused image reports itself,
    // a good image or a directory serves again.
    bus_command("G:NOWHERE.D64");
    EXPECT_EQ(bus_error(), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_NOT_READY);
    bus_command("G:GAME.D64");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
    testing::internal::CaptureStderr();
    bus_command("G:SHORT.D64");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("short.d64: 174847 bytes"), std::string::npos);
    EXPECT_EQ(bus_error(), "74,DRIVE NOT READY,00,00\r");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_NOT_READY);
    bus_command("G:..");
    EXPECT_EQ(bus_error(), "62,FILE NOT FOUND,00,00\r");   // the root's parent, even from here
    bus_command("G:.");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_HOST);
    // plain, GAME.D64, game.D64x, game.d6, long.d64, short.d64 and the directory dir.d64 make
    // seven.
    EXPECT_EQ(cbm_dir_count, 7);   // the FIFO is not listed
}

TEST_F(DriveImage, GarbageContentListsWithoutHarm) {
    TestImage im = format_image();
    // The fixed seed gives the same junk on each run, so a failure can be repeated. The 32-bit
    // arithmetic wraps by definition, and the shift takes higher bits, as the low ones of such a
    // generator repeat quickly.
    uint32_t seed = 12345;
    for (auto& b : im.bytes) {
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 16);
    }
    write_file("junk.d64", im.bytes);
    mount("junk.d64");
    ASSERT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
    Bytes listing = bus_load("$");
    // How many entries the junk yields is left open; the listing just has to agree with the table,
    // with 64 bytes for the first and last line.
    EXPECT_EQ(listing.size(), size_t(32 * cbm_dir_count + 64));
    // What these loads deliver is not checked. They have to come back, whatever the links in the
    // junk point to.
    for (int i = 0; i < cbm_dir_count; i++) bus_load(std::string(1, '*'));
}

TEST_F(DriveImage, ListingBytesForAnImage) {
    TestImage im = format_image();
    // 300 bytes need two blocks (254 + 46) and the 10 bytes below need one. These three are what
    // the blocks-free line subtracts from the 664 of an empty disk.
    im.add_file(0, "HELLO", 0x82, Bytes(300, 1), 17);
    im.add_file(1, "LOCKED", 0xC1, Bytes(10, 2), 19);
    write_file("disk.d64", im.bytes);
    mount("disk.d64");
    Bytes listing = bus_load("$");
    ASSERT_EQ(listing.size(), 32u * 2 + 64);
    Bytes header(listing.begin(), listing.begin() + 32);
    // The same eight leading bytes as for a host directory, but the name and id come from the
    // image.
    Bytes want = {0x01, 0x08, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
    for (char c : std::string("TEST DISK       \" AB 2A")) want.push_back(uint8_t(c));
    want.push_back(0);
    EXPECT_EQ(header, want);
    // Bytes 4 to 30 of the line, 27 characters. The one-digit block count in front accounts for
    // the three leading spaces.
    EXPECT_EQ(std::string(listing.begin() + 32 + 4, listing.begin() + 32 + 31),
              std::string("   \"HELLO\"           :PRG  "));
    EXPECT_EQ(listing[32 + 2], 2);
    EXPECT_EQ(std::string(listing.begin() + 64 + 4, listing.begin() + 64 + 31),
              std::string("   \"LOCKED\"          :SEQ< "));
    Bytes last(listing.end() - 32, listing.end());
    EXPECT_EQ(last[2] | last[3] << 8, 664 - 3);
    EXPECT_EQ(std::string(last.begin() + 4, last.begin() + 29), "BLOCKS FREE.             ");
}

TEST_F(DriveImage, LoadFollowsTheChainAndAnEmptyLastBlockEndsTheFile) {
    // 600 bytes span three blocks: 254, 254 and 92.
    Bytes data(600);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i);
    TestImage im = format_image();
    im.add_file(0, "PROG", 0x82, data, 1);
    // A file whose last block has 1 as its second byte: that block delivers nothing.
    Bytes two(254, 5);
    im.add_file(1, "EDGE", 0x82, Bytes(300, 5), 2);
    // In the last block of a chain the second byte is the index of the last byte used, and data
    // starts at index 2. With 1 the 46 bytes stored there no longer count, so EDGE ends after its
    // first 254.
    im.block(2, 1)[1] = 1;
    im.add_file(2, "ZERO", 0x82, two, 3);
    // The 254 bytes fill a single block, so this leaves the whole file without data.
    im.block(3, 0)[1] = 0;
    write_file("disk.d64", im.bytes);
    mount("disk.d64");
    int status = 0;
    EXPECT_EQ(bus_load("PROG", &status), data);
    EXPECT_EQ(status, IEC_EOF);
    EXPECT_EQ(bus_load("EDGE", &status), Bytes(254, 5));
    EXPECT_EQ(status, IEC_EOF);
    EXPECT_EQ(bus_load("ZERO", &status).size(), 1u);   // nothing: one read reports the end
    EXPECT_EQ(status, IEC_EOF);
    // PROG is a program, so asking for S finds the name but not the type.
    bus_load("PROG,S");
    EXPECT_EQ(cbm_error_code, 64);
}

TEST_F(DriveImage, BadBlocksAnswerReadErrorAndIllegalLinks) {
    TestImage im = format_image(35, true);
    im.add_file(0, "BAD", 0x82, Bytes(10, 1), 1);
    im.add_file(1, "LINK", 0x82, Bytes(10, 1), 2);
    im.add_file(2, "LOOP", 0x82, Bytes(300, 1), 3);
    // The error table starts at byte 174848, behind the blocks, with one byte per block in block
    // order. This one belongs to track 1, sector 0, where BAD starts.
    im.bytes[174848 + TRACK_FIRST_BLOCK[1]] = 5;
    // Directory entries are 32 bytes long, so LINK is at offset 32, and byte 3 of an entry is the
    // track of its first block.
    im.block(18, 1)[32 + 3] = 36;   // LINK starts past the last track
    im.block(3, 1)[0] = 3;          // LOOP's second block links back to its first
    im.block(3, 1)[1] = 0;
    write_file("disk.d64", im.bytes);
    mount("disk.d64");
    bus_open(0, "BAD");
    EXPECT_EQ(bus_error(), "20,READ ERROR,00,00\r");
    bus_open(0, "LINK");
    EXPECT_EQ(bus_error(), "66,ILLEGAL TRACK OR SECTOR,36,00\r");
    // The chain ends where it comes back: each block once, then a read error.
    int status;
    // The second block now has a link, so it counts as full: its 46 data bytes are followed by 208
    // zeros. Two blocks of 254 make 508 bytes, 300 ones and then zeros.
    Bytes twice(2 * 254, 0);
    std::fill(twice.begin(), twice.begin() + 300, 1);
    EXPECT_EQ(bus_load("LOOP", &status), twice);
    EXPECT_EQ(status, IEC_EOF);
    // The error names the block the chain came back to, track 3, sector 0.
    EXPECT_EQ(bus_error(), "20,READ ERROR,03,00\r");
}

// Tools that write the error table use 1 for a good block and leave 0 in tables never filled.
TEST_F(DriveImage, ErrorByteZeroIsNoError) {
    TestImage im = format_image(35, true);
    im.add_file(0, "PROG", 0x82, Bytes(300, 7), 1);
    // Clears the error bytes of the 683 blocks, so PROG's own blocks and its directory are read
    // with 0 in the table.
    memset(&im.bytes[174848], 0, 683);
    write_file("disk.d64", im.bytes);
    mount("disk.d64");
    EXPECT_EQ(d64_block_error(1, 0), D64_BLOCK_OK);
    EXPECT_EQ(bus_load("PROG"), Bytes(300, 7));
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    bus_open(2, "#");
    // The block command reads by another way than the LOAD above and has to treat the 0 alike.
    bus_command("U1:2 0 1 0");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
}

TEST_F(DriveImage, DirectoryChainThatLoopsListsEachEntryOnce) {
    TestImage im = format_image();
    im.add_file(0, "ONE", 0x82, {1}, 1);
    // Without a stop at blocks already seen, reading the directory would never end or would repeat
    // ONE. The 96 bytes are header, one entry and the blocks-free line.
    im.block(18, 1)[0] = 18;
    im.block(18, 1)[1] = 1;   // links to itself
    write_file("disk.d64", im.bytes);
    mount("disk.d64");
    EXPECT_EQ(cbm_dir_count, 1);
    EXPECT_EQ(bus_load("$").size(), 96u);
}

TEST_F(DriveImage, ChannelWritesAndFileCommandsAreRefused) {
    TestImage im = format_image();
    im.add_file(0, "ONE", 0x82, {1}, 1);
    write_file("disk.d64", im.bytes);
    mount("disk.d64");
    // Writing through a channel answers 26, while the file commands below answer 03. The file on
    // the host must not change in either case.
    bus_save("NEW", {1});
    EXPECT_EQ(bus_error(), "26,WRITE PROTECT ON,00,00\r");
    bus_command("S:ONE");
    EXPECT_EQ(bus_error(), "03,UNIMPLEMENTED FEATURE,00,00\r");
    bus_command("R:TWO=ONE");
    EXPECT_EQ(bus_error(), "03,UNIMPLEMENTED FEATURE,00,00\r");
    EXPECT_EQ(read_file("disk.d64"), im.bytes);
}

TEST_F(DriveImage, BlockWriteChangesOnlyItsBlocksAndSurvivesAReset) {
    TestImage im = format_image();
    write_file("disk.d64", im.bytes);
    mount("disk.d64");
    bus_open(2, "#");
    Bytes data(256);
    // 256 different values, so a block written with an offset would not compare equal.
    for (int i = 0; i < 256; i++) data[i] = uint8_t(255 - i);
    bus_write(2, data);
    // The numbers are channel, drive, track and sector. The buffer of channel 2 goes to track 5,
    // sector 3.
    bus_command("U2:2 0 5 3");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    // Allocating changes the BAM in track 18, sector 0, which is the second block expected to
    // differ below.
    bus_command("B-A 0 5 3");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    bus_close(2);
    Bytes now = read_file("disk.d64");
    ASSERT_EQ(now.size(), im.bytes.size());
    for (size_t block = 0; block < now.size() / 256; block++) {
        bool changed = memcmp(&now[block * 256], &im.bytes[block * 256], 256) != 0;
        // A difference in any other block would mean that more than the changed blocks was written
        // back.
        bool expected = block == size_t(TRACK_FIRST_BLOCK[5] + 3) || block == size_t(TRACK_FIRST_BLOCK[18]);
        EXPECT_EQ(changed, expected) << block;
    }
    reset();   // the image is read again from the file
    bus_open(2, "#");
    bus_command("U1:2 0 5 3");
    EXPECT_EQ(bus_read(2), data);
    EXPECT_FALSE(d64_block_is_free(5, 3));
    // B-R delivers as many bytes as the block's first byte says; B-W writes that many.
    d64_block(5, 3)[0] = 200;
    bus_command("B-R 2 0 5 3");
    EXPECT_EQ(bus_read(2).size(), 200u);
    // Sets the buffer pointer back to 0, so the 3 becomes the first byte, the count B-W goes by.
    // That puts 'y' at offset 2 of the block.
    bus_command("B-P 2 0");
    bus_write(2, {3, 'x', 'y'});
    bus_command("B-W 2 0 6 0");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    EXPECT_EQ(read_file("disk.d64")[size_t(block_offset(6, 0)) + 2], 'y');
    bus_command("U2:2 0 36 0");
    EXPECT_EQ(bus_error(), "66,ILLEGAL TRACK OR SECTOR,36,00\r");
    bus_close(2);
}

// A block the file does not take answers 25 and stays dirty; every later write tries it again,
// and once the image is let go (here by the drive reset that mounts it afresh) with a block still
// unwritten, the error stream names the image and the count of blocks lost.
TEST_F(DriveImage, FailedWriteBackAnswers25AndIsTriedAgainUntilTheImageIsLetGo) {
    write_file("disk.d64", format_image().bytes);
    mount("disk.d64");
    bus_open(2, "#");
    bus_write(2, Bytes(256, 0x77));
    int good = d64.fd;
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    d64.fd = full;
    bus_command("U2:2 0 1 0");
    EXPECT_EQ(bus_error(), "25,WRITE ERROR,01,00\r");
    EXPECT_TRUE(d64.block_flags[0] & D64_BLOCK_DIRTY);
    bus_command("B-A 0 1 5");   // the BAM cannot be written either
    EXPECT_EQ(bus_error(), "25,WRITE ERROR,00,00\r");
    d64.fd = good;   // room again: the next write takes them all
    bus_command("U2:2 0 1 1");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    EXPECT_FALSE(d64.block_flags[0] & D64_BLOCK_DIRTY);
    Bytes file = read_file("disk.d64");
    EXPECT_EQ(file[0], 0x77);
    EXPECT_EQ(file[size_t(block_offset(18, 0)) + 4 + 1], 0xFF & ~(1 << 5));

    int lost_before = d64_blocks_lost;
    d64.fd = full;
    bus_command("U2:2 0 2 0");
    bus_command("U2:2 0 2 1");
    bus_close(2);
    close(good);
    testing::internal::CaptureStderr();
    reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(app_progname) + ": drive 8: disk.d64: 2 blocks not written to the image file, lost: "
              "No space left on device\n");
    EXPECT_EQ(d64_blocks_lost, lost_before + 2);
    EXPECT_EQ(read_file("disk.d64"), file);   // read afresh: the blocks the file has
    testing::internal::CaptureStderr();
    reset();   // nothing left to lose
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    d64_blocks_lost = lost_before;   // the program's status stays as the other tests expect it
}

TEST_F(DriveImage, ReadOnlyImageAnswers26AndStaysByteIdentical) {
    TestImage im = format_image();
    im.add_file(0, "ONE", 0x82, {1, 2}, 1);
    write_file("disk.d64", im.bytes, 0444);
    mount("disk.d64");
    ASSERT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
    EXPECT_EQ(d64_read_only, 1);
    // Reading works as usual on a write-protected image; just the commands that would change a
    // block are refused.
    EXPECT_EQ(bus_load("ONE"), Bytes({1, 2}));
    bus_open(2, "#");
    for (const char* command : {"U2:2 0 1 5", "B-W 2 0 1 5", "B-A 0 1 5", "B-F 0 1 0"}) {
        bus_command(command);
        EXPECT_EQ(bus_error(), "26,WRITE PROTECT ON,00,00\r") << command;
    }
    bus_close(2);
    reset();
    EXPECT_EQ(read_file("disk.d64"), im.bytes);
}

TEST_F(DriveImage, BlockAllocationOrder) {
    TestImage im = format_image();
    // Fills tracks 20 to 35, so free blocks remain below track 20 only and the search has to go
    // there.
    for (int t = 20; t <= 35; t++) for (int s = 0; s < SECTORS_PER_TRACK[t]; s++) im.use(t, s);
    write_file("disk.d64", im.bytes);
    mount("disk.d64");
    bus_command("B-A 0 1 0");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    bus_command("B-A 0 1 0");
    // The block is taken now, so the answer suggests another one: three sectors on in the same
    // track.
    EXPECT_EQ(bus_error(), "65,NO BLOCK,01,03\r");
    EXPECT_TRUE(d64_block_is_free(1, 3));   // only the requested block is ever taken
    for (int s = 0; s < 21; s++) {
        int t = 1, sec = s;
        // d64_allocate_block may pick another sector when the one asked for is taken, so used
        // sectors are skipped. It also writes its choice through the pointers, hence the copies.
        if (!d64_block_is_free(1, s)) continue;
        d64_allocate_block(&t, &sec);
    }
    bus_command("B-A 0 1 0");
    // Track 1 is full, so the suggestion moves to the neighbouring track 2. From track 20, with
    // everything above it in use, it is 19.
    EXPECT_EQ(bus_error(), "65,NO BLOCK,02,00\r");
    bus_command("B-A 0 20 0");
    EXPECT_EQ(bus_error(), "65,NO BLOCK,19,00\r");
    bus_command("B-F 0 1 0");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
    EXPECT_TRUE(d64_block_is_free(1, 0));
    bus_command("B-F 0 18 0");
    EXPECT_FALSE(d64_block_is_free(18, 0));   // the directory track is left alone
    // Within a track: s, s+3, ... then s+1, s+4, ...
    int t = 2, s = 19;
    d64_allocate_block(&t, &s);
    EXPECT_EQ(s, 19);
    // Sector 19 has just been taken. Three sectors on is 22, and track 2 has 21 sectors, so the
    // search wraps to 22 - 21 = 1.
    t = 2, s = 19;
    d64_allocate_block(&t, &s);
    EXPECT_EQ(s, 1);
    // A full disk answers 00, 00 and blinks.
    for (int tr = 1; tr <= 35; tr++) for (int se = 0; se < SECTORS_PER_TRACK[tr]; se++) {
        int a = tr, b = se;
        if (d64_block_is_free(tr, se)) d64_allocate_block(&a, &b);
    }
    bus_command("B-A 0 1 0");
    EXPECT_EQ(bus_error(), "65,NO BLOCK,00,00\r");
    // Track 35 ends at sector 16. The address is checked before any search, so even a full disk
    // answers 66 here and not 65.
    bus_command("B-A 0 35 17");
    EXPECT_EQ(bus_error(), "66,ILLEGAL TRACK OR SECTOR,35,17\r");
}

}  // namespace
