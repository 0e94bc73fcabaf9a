// The job queue on a mounted image: every job code and its results, the disk ID and head
// bookkeeping, the step request, the I flag, slot order, and where execute jobs start.
#include "d1541_fixture.h"

#include <fcntl.h>

#include <functional>
#include <utility>

#include "core/sched.h"
#include "drive/drive_fixture.h"
#include "input/kbd.h"
#include "monitor/mon.h"

namespace d1541_test {
namespace {

constexpr uint16_t BUFFER_0 = 0x0300;

struct JobQueue : DriveTest {
    TestImage image = format_image(35, true);

    void SetUp() override {
        DriveTest::SetUp();
        d1541_power_on();
        memset(d1541_rom, 0xEA, sizeof d1541_rom);
        d1541_cpu.pc = 0xC000;
        for (int i = 0; i < 256; i++) image.block(1, 2)[i] = uint8_t(i ^ 0xC3);
        // Block 1/3 carries the error code 5.
        image.bytes[683 * 256 + TRACK_FIRST_BLOCK[1] + 3] = 5;
    }
    void TearDown() override {
        d1541_power_on();
        DriveTest::TearDown();
    }
    void mount_image(mode_t mode = 0644) {
        write_file("disk.d64", image.bytes, mode);
        mount("disk.d64");
        ASSERT_NE(d64_image_path, nullptr);
    }
    static void job(int slot, uint8_t code, uint8_t track, uint8_t sector) {
        d1541_ram[slot] = code;
        d1541_ram[0x06 + 2 * slot] = track;
        d1541_ram[0x07 + 2 * slot] = sector;
    }
    static uint8_t run_job(uint8_t code, uint8_t track, uint8_t sector) {
        job(0, code, track, sector);
        d1541_scan_jobs();
        return d1541_ram[0];
    }
    static Bytes buffer(int slot = 0) {
        const uint8_t* b = d1541_ram + BUFFER_0 + 0x100 * slot;
        return Bytes(b, b + 256);
    }
};

TEST_F(JobQueue, ReadCopiesTheBlockAndKeepsTheBookkeeping) {
    mount_image();
    EXPECT_EQ(run_job(D1541_JOB_READ, 18, 0), 1);
    EXPECT_EQ(buffer(), Bytes(image.block(18, 0), image.block(18, 0) + 256));
    EXPECT_EQ(d1541_ram[0x16], 'A');   // the disk ID from the BAM
    EXPECT_EQ(d1541_ram[0x17], 'B');
    EXPECT_EQ(d1541_ram[0x18], 18);
    EXPECT_EQ(d1541_ram[0x19], 0);
    EXPECT_EQ(d1541_half_track, 36);
    EXPECT_EQ(d1541_ram[0x22], 18);

    EXPECT_EQ(run_job(D1541_JOB_READ, 1, 3), 5);   // the image's error code, data copied
    EXPECT_EQ(buffer(), Bytes(256, 0));
    EXPECT_EQ(run_job(D1541_JOB_READ, 1, 2), 1);
    EXPECT_EQ(buffer(), Bytes(image.block(1, 2), image.block(1, 2) + 256));
    // A block the disk does not have: 4, the buffer untouched, the head moved all the same.
    EXPECT_EQ(run_job(D1541_JOB_READ, 18, 19), 4);
    EXPECT_EQ(buffer(), Bytes(image.block(1, 2), image.block(1, 2) + 256));
    EXPECT_EQ(run_job(D1541_JOB_READ, 200, 0), 4);
    EXPECT_EQ(d1541_half_track, 400);
    EXPECT_EQ(d1541_ram[0x22], 200);
}

TEST_F(JobQueue, DriveOneAndNoImageAreNotReady) {
    EXPECT_EQ(run_job(D1541_JOB_READ, 18, 0), 15);   // nothing mounted
    // A refused image keeps its name and is no disk all the same: every job, the head unmoved.
    write_file("short.d64", Bytes(1000, 0));
    mount("short.d64");
    ASSERT_NE(d64_image_path, nullptr);
    d1541_cpu.pc = 0xC000;
    for (uint8_t code : {D1541_JOB_READ, D1541_JOB_WRITE, D1541_JOB_VERIFY, D1541_JOB_SEEK, D1541_JOB_BUMP,
                         D1541_JOB_EXECUTE, D1541_JOB_EXECUTE_SEEK})
        EXPECT_EQ(run_job(code, 18, 0), 15) << int(code);
    EXPECT_EQ(d1541_half_track, 0);
    EXPECT_EQ(d1541_cpu.pc, 0xC000);
    mount_image();
    d1541_half_track = 10;
    EXPECT_EQ(run_job(D1541_JOB_READ | 1, 18, 0), 15);
    EXPECT_EQ(d1541_half_track, 10);
    EXPECT_EQ(d1541_ram[0x16], 0);
    EXPECT_EQ(d1541_ram[0x18], 0);
}

// Every way the image can change raises the DOS's disk-change flag, as the write-protect sense
// changing under a swapped disk does on a real drive.
TEST_F(JobQueue, EveryChangeOfImageRaisesTheDiskChangeFlag) {
    write_file("disk1.d64", image.bytes);
    write_file("disk2.d64", image.bytes);
    write_file("disk3.d64", Bytes(1000, 0));   // refused
    mount("disk1.d64");
    d1541_active = 1;
    char line[MON_LINE_SIZE];
    char disk1[] = " disk1.d64", here[] = " .";
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"keypad +", [] { hot_image_step(1); }},
        {"keypad + onto a refused image", [] { hot_image_step(1); }},
        {"a reset that tries it again", [] { cbm_reset(); }},
        {"keypad - back", [] { hot_image_step(-1); }},
        {"the monitor's w to an image", [&] { mon_working_dir(line, disk1); }},
        {"the monitor's w to a directory", [&] { mon_working_dir(line, here); }},
    };
    for (const auto& [how, change] : changes) {
        d1541_ram[D1541_DISK_CHANGE_FLAG] = 0;
        change();
        EXPECT_EQ(d1541_ram[D1541_DISK_CHANGE_FLAG], 1) << how;
    }
    EXPECT_EQ(d64_image_path, nullptr);
}

TEST_F(JobQueue, WriteReachesTheImageFile) {
    mount_image();
    memset(d1541_ram + BUFFER_0, 0x6B, 256);
    EXPECT_EQ(run_job(D1541_JOB_WRITE, 2, 7), 1);
    Bytes file = read_file("disk.d64");
    EXPECT_EQ(Bytes(file.begin() + block_offset(2, 7), file.begin() + block_offset(2, 7) + 256), Bytes(256, 0x6B));
    EXPECT_EQ(run_job(D1541_JOB_WRITE, 36, 0), 4);
}

TEST_F(JobQueue, WriteProtectComesFirst) {
    mount_image(0444);
    ASSERT_EQ(d64_read_only, 1);
    memset(d1541_ram + BUFFER_0, 0x6B, 256);
    EXPECT_EQ(run_job(D1541_JOB_WRITE, 2, 7), 8);
    EXPECT_EQ(run_job(D1541_JOB_WRITE, 36, 0), 8);   // even for a block the disk lacks
    EXPECT_EQ(read_file("disk.d64"), image.bytes);
}

TEST_F(JobQueue, AFailedWriteBackIsAWriteErrorAndTheBlockIsTriedAgain) {
    mount_image();
    memset(d1541_ram + BUFFER_0, 0x6B, 256);
    int good = d64.fd;
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    d64.fd = full;
    EXPECT_EQ(run_job(D1541_JOB_WRITE, 2, 7), D1541_RESULT_WRITE_ERROR);
    EXPECT_TRUE(d64.block_flags[TRACK_FIRST_BLOCK[2] + 7] & D64_BLOCK_DIRTY);
    // The DOS's try between two writes finds the sector and leaves the job code alone.
    d1541_cpu.pc = 0xC000;
    EXPECT_EQ(run_job(0xB8, 2, 7), 1);
    EXPECT_EQ(d1541_cpu.pc, 0xC000);
    d64.fd = good;
    close(full);
    EXPECT_EQ(run_job(D1541_JOB_WRITE, 2, 8), 1);
    Bytes file = read_file("disk.d64");
    for (int sector : {7, 8})
        EXPECT_EQ(Bytes(file.begin() + block_offset(2, sector), file.begin() + block_offset(2, sector) + 256),
                  Bytes(256, 0x6B)) << sector;
}

TEST_F(JobQueue, VerifySeekAndBump) {
    mount_image();
    memcpy(d1541_ram + BUFFER_0, image.block(1, 2), 256);
    EXPECT_EQ(run_job(D1541_JOB_VERIFY, 1, 2), 1);
    d1541_ram[BUFFER_0 + 100] ^= 1;
    EXPECT_EQ(run_job(D1541_JOB_VERIFY, 1, 2), 7);
    EXPECT_EQ(run_job(D1541_JOB_VERIFY, 1, 21), 4);

    EXPECT_EQ(run_job(D1541_JOB_SEEK, 30, 17), 1);
    EXPECT_EQ(d1541_half_track, 60);
    EXPECT_EQ(run_job(D1541_JOB_SEEK, 31, 17), 4);
    EXPECT_EQ(d1541_half_track, 62);
    EXPECT_EQ(d1541_ram[0x22], 31);

    EXPECT_EQ(run_job(D1541_JOB_BUMP, 5, 0), 1);
    EXPECT_EQ(d1541_half_track, 0);
    EXPECT_EQ(d1541_ram[0x22], 0);
}

TEST_F(JobQueue, ExecuteJobsRunTheirBufferAndTheLastSlotWins) {
    mount_image();
    job(1, D1541_JOB_EXECUTE, 7, 0);
    job(3, D1541_JOB_EXECUTE_SEEK, 9, 0);
    d1541_scan_jobs();
    EXPECT_EQ(d1541_ram[1], 1);
    EXPECT_EQ(d1541_ram[3], 1);
    EXPECT_EQ(d1541_cpu.pc, 0x0600);
    EXPECT_EQ(d1541_ram[0x30], 0x00);
    EXPECT_EQ(d1541_ram[0x31], 0x06);
    EXPECT_EQ(d1541_half_track, 18);   // only $E0 moved the head

    // Every pending slot in order 0-4: the last job's track and sector stay at $18/$19.
    for (int n = 0; n < 5; n++) job(n, D1541_JOB_READ, 1, uint8_t(n));
    d1541_scan_jobs();
    for (int n = 0; n < 5; n++) EXPECT_EQ(d1541_ram[n], n == 3 ? 5 : 1) << n;
    EXPECT_EQ(d1541_ram[0x19], 4);
}

// The command is bits 3-6 of the code: bits 1-2 change nothing, and a code without a routine of
// its own (the DOS's $B8 between the tries of a failed write) finds the sector, never runs code.
TEST_F(JobQueue, JobCodesAreTakenByTheirCommandBits) {
    mount_image();
    struct Case { uint8_t code, track, sector, result; bool read; };
    const Case cases[] = {
        {0x82, 1, 2, 1, true}, {0x86, 1, 2, 1, true}, {0xB8, 1, 2, 1, false}, {0xB8, 1, 21, 4, false},
        {0x88, 1, 2, 1, false}, {0xD2, 1, 2, 1, false}, {0xF0, 1, 2, 1, false}, {0xB6, 2, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        memset(d1541_ram + BUFFER_0, 0x55, 256);
        d1541_cpu.pc = 0xC000;
        EXPECT_EQ(run_job(c.code, c.track, c.sector), c.result);
        EXPECT_EQ(d1541_cpu.pc, 0xC000);
        EXPECT_EQ(d1541_half_track, 2 * c.track);
        EXPECT_EQ(buffer(), c.read ? Bytes(image.block(1, 2), image.block(1, 2) + 256) : Bytes(256, 0x55));
    }
    memset(d1541_ram + BUFFER_0, 0x6C, 256);
    EXPECT_EQ(run_job(0x94, 2, 7), 1);   // a WRITE
    EXPECT_EQ(Bytes(d64_block(2, 7), d64_block(2, 7) + 256), Bytes(256, 0x6C));
    EXPECT_EQ(run_job(0xE2, 9, 0), 1);   // an execute after the head is placed
    EXPECT_EQ(d1541_cpu.pc, BUFFER_0);
    EXPECT_EQ(d1541_half_track, 18);
}

TEST_F(JobQueue, StepRequestsAreAppliedWithinTheHeadsRange) {
    d1541_half_track = 40;
    d1541_ram[0x02FE] = 0xFE;
    d1541_scan_jobs();
    EXPECT_EQ(d1541_half_track, 38);
    EXPECT_EQ(d1541_ram[0x02FE], 0);
    d1541_ram[0x02FE] = 0x7F;
    d1541_scan_jobs();
    EXPECT_EQ(d1541_half_track, D1541_MAX_HALF_TRACK);
    d1541_ram[0x02FE] = 0x80;
    d1541_scan_jobs();
    EXPECT_EQ(d1541_half_track, 0);
}

TEST_F(JobQueue, NothingMovesWhileTheDriveRunsWithISet) {
    mount_image();
    d1541_cpu.p = CPU_FLAG_I;
    job(0, D1541_JOB_READ, 18, 0);
    d1541_ram[0x02FE] = 2;
    d1541_scan_jobs();
    EXPECT_EQ(d1541_ram[0], D1541_JOB_READ);
    EXPECT_EQ(d1541_ram[0x02FE], 2);
    d1541_cpu.p = 0;
    d1541_scan_jobs();
    EXPECT_EQ(d1541_ram[0], 1);
    EXPECT_EQ(d1541_ram[0x02FE], 0);
}

TEST_F(JobQueue, AnExecuteJobStartsAtItsBufferOnBothPaths) {
    mount_image();
    // From the hook: the storing instruction has finished when the job starts.
    d1541_rom[0] = 0xA9;   // $C000: LDA #$D0; STA $01
    d1541_rom[1] = 0xD0;
    d1541_rom[2] = 0x85;
    d1541_rom[3] = 0x01;
    d1541_cpu.pc = 0xC000;
    for (int i = 0; i < 2; i++) {
        d1541_target = d1541_cycles;
        d1541_run();
    }
    EXPECT_EQ(d1541_ram[1], 1);
    EXPECT_EQ(d1541_cpu.pc, 0x0400);

    // From the periodic scan of a catch-up: the first instruction run is the buffer's first.
    d1541_ram[0x0500] = 0xA9;   // LDA #$5A
    d1541_ram[0x0501] = 0x5A;
    d1541_cpu.pc = 0xC000;
    d1541_active = 1;
    d1541_ram[2] = D1541_JOB_EXECUTE;
    d1541_next_scan = 0;
    d1541_cycles = 100;
    Cycle = 99;   // the target is at the clock: one instruction
    d1541_catch_up();
    EXPECT_EQ(d1541_ram[2], 1);
    EXPECT_EQ(d1541_cpu.a, 0x5A);
    EXPECT_EQ(d1541_cpu.pc, 0x0502);
    Cycle = 0;
}

}  // namespace
}  // namespace d1541_test
