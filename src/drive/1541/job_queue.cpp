// The job queue: drive code asks for sector work by job codes at $00-$04, as it would ask the
// disk controller. The jobs are done here at once, straight on the mounted image, without the
// GCR stream and without timing; each code is replaced by its result.
#include <cstring>

#include "drive/1541/d1541.h"
#include "drive/serial/cbm.h"

constexpr int JOB_SLOTS = 5;
constexpr uint16_t JOB_TRACKS = 0x06;        // track and sector of slot n at $06 + 2n
constexpr uint16_t JOB_BUFFERS = 0x0300;     // buffer of slot n at $0300 + $100 n
constexpr uint16_t LAST_JOB_TRACK = 0x18;    // $18/$19: track and sector of the last job
constexpr uint16_t HEAD_TRACK = 0x22;
constexpr uint16_t BUFFER_POINTER = 0x30;    // $30/$31, set for execute jobs
constexpr uint16_t STEP_REQUEST = 0x02FE;    // signed half-tracks, cleared when applied
constexpr uint8_t JOB_PENDING = 0x80;
constexpr uint8_t JOB_DRIVE_1 = 0x01;
constexpr uint8_t JOB_COMMAND_BITS = 0x78;
constexpr int BAM_DISK_ID = 0xA2;

static void position_head(uint8_t track) {
    d1541_half_track = 2 * track;
    d1541_ram[HEAD_TRACK] = track;
}

// A real drive's controller samples the write-protect sense at every interrupt and raises the
// DOS's disk-change flag when it changes, as it does while a disk leaves or enters. The
// controller code never runs here, so a change of image raises the flag itself: the DOS then
// reads the new BAM before its next file operation and drops the files it had open.
void d1541_disk_changed() {
    if (d1541_active) d1541_ram[D1541_DISK_CHANGE_FLAG] = 1;
}

uint8_t d1541_do_job(uint8_t code, uint8_t track, uint8_t sector, uint16_t buffer) {
    // A refused image keeps its name but is no disk: only a mounted one is.
    if (!d64.image || (code & JOB_DRIVE_1)) return D1541_RESULT_NOT_READY;
    if (const uint8_t* bam = d64_block(D64_DIRECTORY_TRACK, 0)) {
        d1541_ram[D1541_DISK_ID] = bam[BAM_DISK_ID];
        d1541_ram[D1541_DISK_ID + 1] = bam[BAM_DISK_ID + 1];
    }
    d1541_ram[LAST_JOB_TRACK] = track;
    d1541_ram[LAST_JOB_TRACK + 1] = sector;
    uint8_t* data = d1541_ram + buffer;
    // The controller reads the command from bits 3-6 and ignores bits 1-2; only $D0 itself jumps
    // to the buffer. A command it has no own routine for ($B8, which the DOS sends between the
    // tries of a failed write, $88 ...) finds the sector's header and reports it found.
    uint8_t command = uint8_t(JOB_PENDING | (code & JOB_COMMAND_BITS));
    if (command == D1541_JOB_BUMP) {
        position_head(0);
        return D1541_RESULT_OK;
    }
    if (code == D1541_JOB_EXECUTE || command == D1541_JOB_EXECUTE_SEEK) {
        // The processor goes on at the buffer; where it was is not kept.
        d1541_cpu.pc = buffer;
        d1541_ram[BUFFER_POINTER] = 0;
        d1541_ram[BUFFER_POINTER + 1] = uint8_t(buffer >> 8);
        if (command == D1541_JOB_EXECUTE_SEEK) position_head(track);
        return D1541_RESULT_OK;
    }
    // The head moves before the block is looked up, also to a block the disk does not have.
    position_head(track);
    bool seek = command != D1541_JOB_READ && command != D1541_JOB_WRITE && command != D1541_JOB_VERIFY;
    if (seek) return d64_block_index(track, sector) < 0 ? D1541_RESULT_NO_BLOCK : D1541_RESULT_OK;
    if (command == D1541_JOB_WRITE && d64_read_only) return D1541_RESULT_WRITE_PROTECT;
    uint8_t* block = d64_block(track, sector);
    if (!block) return D1541_RESULT_NO_BLOCK;
    switch (command) {
    case D1541_JOB_READ:
        memcpy(data, block, D64_BLOCK_BYTES);
        return uint8_t(d64_block_error(track, sector));
    case D1541_JOB_WRITE:
        // A block the file did not take stays changed, is tried again with every later write and
        // is reported as a write error, which the DOS retries and then answers with 25.
        memcpy(block, data, D64_BLOCK_BYTES);
        return d64_write_back(track, sector) ? D1541_RESULT_OK : D1541_RESULT_WRITE_ERROR;
    default:   // VERIFY
        return memcmp(data, block, D64_BLOCK_BYTES) == 0 ? D1541_RESULT_OK : D1541_RESULT_WRITE_ERROR;
    }
}

void d1541_scan_jobs() {
    // Jobs and step requests wait while the drive code runs with interrupts disabled.
    if (d1541_cpu.p & CPU_FLAG_I) return;
    int step = int8_t(d1541_ram[STEP_REQUEST]);
    if (step != 0) {
        int half_track = d1541_half_track + step;
        d1541_half_track = half_track < 0 ? 0 : half_track > D1541_MAX_HALF_TRACK ? D1541_MAX_HALF_TRACK : half_track;
        d1541_ram[STEP_REQUEST] = 0;
    }
    for (int n = 0; n < JOB_SLOTS; n++) {
        uint8_t code = d1541_ram[n];
        if (!(code & JOB_PENDING)) continue;
        d1541_ram[n] = d1541_do_job(code, d1541_ram[JOB_TRACKS + 2 * n], d1541_ram[JOB_TRACKS + 2 * n + 1],
                                    uint16_t(JOB_BUFFERS + 0x100 * n));
    }
}

bool d1541_job_pending() {
    for (int n = 0; n < JOB_SLOTS; n++)
        if (d1541_ram[n] & JOB_PENDING) return true;
    return false;
}
