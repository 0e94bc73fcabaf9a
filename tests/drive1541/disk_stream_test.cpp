// VIA2: the GCR encoder, SYNC and the header and data blocks of the stream decoded back to the
// image's bytes, the head stepper and the LED.
#include "d1541_fixture.h"

#include "drive/drive_fixture.h"
#include "program_runner.h"

namespace d1541_test {
namespace {

uint8_t port_b() { return d1541_read_via2(0x1C00); }
uint8_t port_a() { return d1541_read_via2(0x1C01); }

// Reads port B until the SYNC; returns how many reads showed none.
int reads_to_sync() {
    int n = 0;
    while (port_b() & 0x80) n++;
    return n;
}

// The 1541's group code backwards: five GCR bytes to four bytes; -1 for a code that is none.
int decode_nibble(int code) {
    static const uint8_t GCR[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                    0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};
    for (int i = 0; i < 16; i++)
        if (GCR[i] == code) return i;
    return -1;
}

Bytes decode_gcr(const Bytes& gcr) {
    Bytes out;
    for (size_t group = 0; group + 5 <= gcr.size(); group += 5) {
        uint64_t bits = 0;
        for (int i = 0; i < 5; i++) bits = bits << 8 | gcr[group + i];
        for (int i = 3; i >= 0; i--) {
            int high = decode_nibble(int(bits >> (i * 10 + 5)) & 0x1F);
            int low = decode_nibble(int(bits >> (i * 10)) & 0x1F);
            EXPECT_GE(high, 0);
            EXPECT_GE(low, 0);
            out.push_back(uint8_t(high << 4 | low));
        }
    }
    return out;
}

// The bytes of the block after the SYNC just found: the first is $FF, then `count` bytes.
Bytes read_block(int count) {
    EXPECT_EQ(port_a(), 0xFF);
    Bytes gcr;
    for (int i = 0; i < count; i++) gcr.push_back(port_a());
    return gcr;
}

struct DiskStream : D1541Test {
    std::string dir;
    void SetUp() override {
        D1541Test::SetUp();
        dir = make_temp_dir();
    }
    void TearDown() override {
        free(d64_image_path);
        d64_image_path = nullptr;
        d64_unmount();
        drive_test::remove_tree(dir);
        D1541Test::TearDown();
    }
    void mount(TestImage& image) {
        std::string path = dir + "/disk.d64";
        write_file(path, image.bytes);
        free(d64_image_path);
        d64_image_path = strdup(path.c_str());
        ASSERT_EQ(d64_mount(), 1);
    }
    // Steps the stream until the header of `sector` follows the SYNC just found.
    static void seek_header(int sector) {
        do reads_to_sync();
        while (!(d1541_header_next && d1541_sector == sector));
    }
    static void stepper(uint8_t orb_phase) { d1541_write_via2(0x1C00, orb_phase); }
};

TEST_F(DiskStream, GcrEncodingOfFourBytes) {
    const uint8_t in[4] = {0x08, 0x11, 0x00, 0x12};
    uint8_t out[5];
    d1541_gcr_encode(in, out);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0x52, 0x56, 0xB5, 0x29, 0x72}));
}

TEST_F(DiskStream, SyncMarksAlternateBetweenHeaderAndData) {
    // The first read after start is a SYNC, and a header of sector 1 follows.
    EXPECT_EQ(port_b() & 0x80, 0);
    EXPECT_EQ(d1541_header_next, 1);
    EXPECT_EQ(d1541_sector, 1);
    // Without port-A reads, 300 reads show no SYNC and the 301st does: then sector 1's data.
    EXPECT_EQ(reads_to_sync(), D1541_SYNC_READS);
    EXPECT_EQ(d1541_header_next, 0);
    EXPECT_EQ(d1541_sector, 1);
    // Port B reads back ORB, bit 7 aside.
    d1541_write_via2(0x1C00, 0x6F);
    EXPECT_EQ(port_b(), 0xEF);
}

TEST_F(DiskStream, HeaderBlockOfTrack18Sector0) {
    d1541_ram[0x16] = 0x41;
    d1541_ram[0x17] = 0x42;
    d1541_half_track = 36;
    seek_header(0);
    Bytes gcr = read_block(10);
    // The ID's second byte comes first, as on a disk the 1541 formatted.
    EXPECT_EQ(gcr, (Bytes{0x52, 0x56, 0xB5, 0x29, 0x72, 0x74, 0x9C, 0xB5, 0x29, 0x4A}));
    EXPECT_EQ(decode_gcr(gcr), (Bytes{0x08, 0x11, 0x00, 0x12, 0x42, 0x41, 0x00, 0x00}));
    // Past the block: zeros, and the SYNC comes after three more port-B reads.
    EXPECT_EQ(port_a(), 0x00);
    EXPECT_EQ(reads_to_sync(), D1541_GAP_READS);
}

// Drive code reads a header off the stream as the ROM's header search does, and the ROM's own
// decoder ($F497) turns it back into track, sector and the disk ID at $16/$17.
TEST_F(DiskStream, TheRomsHeaderDecoderFindsTheDiskIdInPlace) {
    std::string rom = testdata_path("roms/1541roms.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's 1541 ROM not found in the test data folder";
    std::string bytes = ::read_file(rom);
    ASSERT_EQ(bytes.size(), sizeof d1541_rom);
    memcpy(d1541_rom, bytes.data(), sizeof d1541_rom);
    TestImage image = format_image();
    image.block(18, 0)[0xA2] = 'A';
    image.block(18, 0)[0xA3] = 'X';
    mount(image);
    ASSERT_EQ(d1541_do_job(D1541_JOB_SEEK, 18, 0, 0x0300), D1541_RESULT_OK);   // the ID from the BAM
    poke(0x0500, {
        0x2C, 0x00, 0x1C,   // sync: BIT $1C00
        0x30, 0xFB,         //       BMI sync
        0xAD, 0x01, 0x1C,   //       LDA $1C01      the byte the SYNC ends in
        0xAD, 0x01, 0x1C,   //       LDA $1C01
        0xC9, 0x52,         //       CMP #$52       a header block's first GCR byte
        0xD0, 0xF1,         //       BNE sync
        0x85, 0x24,         //       STA $24
        0xA2, 0x00,         //       LDX #0
        0xAD, 0x01, 0x1C,   // next: LDA $1C01
        0x95, 0x25,         //       STA $25,X
        0xE8,               //       INX
        0xE0, 0x07,         //       CPX #7
        0xD0, 0xF6,         //       BNE next
        0x20, 0x97, 0xF4,   //       JSR $F497      GCR at $24-$2B to track, sector and ID
        0x02, 0x00,         //       the drive stops here
    });
    d1541_cpu.pc = 0x0500;
    d1541_target = d1541_cycles + 100000;
    d1541_run();
    ASSERT_EQ(d1541_cpu.pc, 0x0520);
    EXPECT_EQ(d1541_ram[0x16], 'A');
    EXPECT_EQ(d1541_ram[0x17], 'X');
    EXPECT_EQ(d1541_ram[0x18], 18);   // the header's track, sector and checksum
    EXPECT_EQ(d1541_ram[0x19], d1541_sector);
    EXPECT_EQ(d1541_ram[0x1A], uint8_t(18 ^ d1541_sector ^ 'A' ^ 'X'));
}

TEST_F(DiskStream, DataBlockDecodesToTheImagesSector) {
    TestImage image = format_image();
    uint8_t* block = image.block(17, 4);
    for (int i = 0; i < 256; i++) block[i] = uint8_t(i * 37 + 11);
    mount(image);
    d1541_half_track = 34;
    seek_header(4);
    reads_to_sync();   // the data block of sector 4
    ASSERT_EQ(d1541_header_next, 0);
    Bytes data = decode_gcr(read_block(325));
    ASSERT_EQ(data.size(), 260u);
    uint8_t sum = 0;
    for (int i = 0; i < 256; i++) sum ^= block[i];
    EXPECT_EQ(data[0], 0x07);
    EXPECT_EQ(Bytes(data.begin() + 1, data.begin() + 257), Bytes(block, block + 256));
    EXPECT_EQ(data[257], sum);
    EXPECT_EQ(data[258], 0);
    EXPECT_EQ(data[259], 0);

    // A block of zeros starts with the GCR bytes $55 $D4 $A5 $29 $4A.
    seek_header(5);
    reads_to_sync();
    Bytes zeros = read_block(5);
    EXPECT_EQ(zeros, (Bytes{0x55, 0xD4, 0xA5, 0x29, 0x4A}));
}

TEST_F(DiskStream, SectorsBeyondTheTrackOrADiskHaveNoDataBlock) {
    TestImage image = format_image();
    memset(image.block(35, 16), 0x33, 256);
    mount(image);
    d1541_half_track = 70;
    seek_header(16);
    reads_to_sync();
    Bytes last = decode_gcr(read_block(325));
    // The counter reaches 21 on track 35 too; that sector has no data: the last block stays.
    seek_header(21);
    reads_to_sync();
    EXPECT_EQ(decode_gcr(read_block(325)), last);
    // A head stepped past the disk's last track reads no data either.
    d1541_half_track = D1541_MAX_HALF_TRACK;
    seek_header(3);
    reads_to_sync();
    EXPECT_EQ(decode_gcr(read_block(325)), last);
    d1541_half_track = 2 * 255;   // where a job for track 255 leaves it
    seek_header(3);
    reads_to_sync();
    EXPECT_EQ(decode_gcr(read_block(325)), last);
}

TEST_F(DiskStream, WritesToTheDiskPortAreNotReadBack) {
    d1541_write_via2(0x1C01, 0x5A);
    d1541_write_via2(0x1C0F, 0xA5);
    port_b();   // a SYNC: the next port-A read starts a header
    EXPECT_EQ(port_a(), 0xFF);
    EXPECT_EQ(d1541_read_via2(0x1C0F), 0xA5);
    EXPECT_EQ(d1541_read_via2(0x1FFF), 0xA5);
}

TEST_F(DiskStream, EachPhaseStepMovesTheHeadByAHalfTrack) {
    // The start phase stands for ORB phase 3: making the phase bits outputs at ORB phase 0 is a
    // step in.
    d1541_write_via2(0x1C02, 0x03);
    EXPECT_EQ(d1541_half_track, 1);
    stepper(0);
    EXPECT_EQ(d1541_half_track, 1);
    for (uint8_t phase : {1, 2, 3, 0}) stepper(phase);
    EXPECT_EQ(d1541_half_track, 5);
    stepper(3);
    EXPECT_EQ(d1541_half_track, 4);
    stepper(1);   // a jump by two phases counts as a step out
    EXPECT_EQ(d1541_half_track, 3);
    stepper(1);   // no change, no step
    EXPECT_EQ(d1541_half_track, 3);

    d1541_half_track = D1541_MAX_HALF_TRACK;
    stepper(2);
    EXPECT_EQ(d1541_half_track, D1541_MAX_HALF_TRACK);
    d1541_half_track = 0;
    stepper(1);
    EXPECT_EQ(d1541_half_track, 0);
}

TEST_F(DiskStream, TheScreenLedFollowsTheDrivesLedPin) {
    d1541_write_via2(0x1C02, 0x08);
    d1541_write_via2(0x1C00, 0x08);
    EXPECT_EQ(scr_led_lit, 1);
    EXPECT_NE(scr_led_count, 0);
    EXPECT_EQ(scr_led_period, 0);   // steady, not blinking
    d1541_write_via2(0x1C00, 0x00);
    EXPECT_EQ(scr_led_count, 0);
    EXPECT_EQ(scr_led_lit, 0);
}

}  // namespace
}  // namespace d1541_test
