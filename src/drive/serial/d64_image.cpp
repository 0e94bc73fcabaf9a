// The mounted .d64 image: the whole file in memory, track/sector arithmetic, error bytes, the
// write-back of changed blocks and the BAM.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/app.h"
#include "drive/serial/cbm.h"

// Keeps one disk image whole in memory and lets the drive code read and change it by track and
// sector. Mounting fills the shared d64 state, and every later block, error or BAM lookup goes
// through it. A changed block is only flagged dirty at first; a flush then copies flagged blocks
// to the file, and those that fail keep their flag for another try. Unmounting makes the last try,
// counts what is lost and clears the state, so each mount begins by unmounting.
char* d64_image_path;
int d64_read_only;
DiskImage d64 = {nullptr, -1, nullptr, 0, 0, 0, nullptr, {}, nullptr};
int d64_blocks_lost;
static int d64_write_errno;   // why the last block write failed

const uint8_t SECTORS_PER_TRACK[D64_MAX_TRACKS + 1] = {
    0,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,   // tracks 1-17
    19, 19, 19, 19, 19, 19, 19,                                           // 18-24
    18, 18, 18, 18, 18, 18,                                               // 25-30
    17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17,                       // 31-42
};

const uint16_t TRACK_FIRST_BLOCK[D64_MAX_TRACKS + 1] = {
    0,
    0, 21, 42, 63, 84, 105, 126, 147, 168, 189, 210, 231, 252, 273, 294, 315, 336,
    357, 376, 395, 414, 433, 452, 471,
    490, 508, 526, 544, 562, 580,
    598, 615, 632, 649, 666, 683, 700, 717, 734, 751, 768, 785,
};

struct D64Size {
    int64_t bytes;
    int tracks;
    int error_bytes;
};
// Each pair is the block count times 256, without and with one more byte per block: 683 blocks on
// 35 tracks give 174848 or 175531 bytes. Only an exact size is accepted.
static const D64Size D64_SIZES[] = {
    {174848, 35, 0}, {175531, 35, 1}, {196608, 40, 0}, {197376, 40, 1}, {205312, 42, 0}, {206114, 42, 1},
};

constexpr int BAM_ENTRY_BYTES = 4;

void d64_geometry(int64_t size, int* tracks, int* has_error_bytes) {
    *tracks = 0;
    *has_error_bytes = 0;
    for (const D64Size& s : D64_SIZES) {
        if (s.bytes == size) {
            *tracks = s.tracks;
            *has_error_bytes = s.error_bytes;
        }
    }
}

// Blocks the file has not taken, counted once the image is let go.
static void d64_report_unwritten() {
    // Without a handle, as with a read-only mount, nothing could have reached the file, so nothing
    // counts as lost. Otherwise the flush is itself the last try, and its 1 means no dirty block
    // is left to count.
    if (d64.fd < 0 || d64_flush_dirty()) return;
    int lost = 0;
    for (uint8_t flags : d64.block_flags) lost += (flags & D64_BLOCK_DIRTY) ? 1 : 0;
    if (lost == 0) return;
    d64_blocks_lost += lost;
    fprintf(stderr, "%s: drive 8: %s: %d %s not written to the image file, lost: %s\n", app_progname,
            d64.path ? d64.path : "", lost, lost == 1 ? "block" : "blocks", strerror(d64_write_errno));
}

// The order matters: the last write needs the open handle and the image buffer, so both go only
// after it. Clearing the flags at the end keeps a block left dirty here from being written into
// the next image. It may run with nothing mounted, but d64_disk_changed is called untested and
// must be wired before.
void d64_unmount() {
    d64_report_unwritten();
    d64_disk_changed();   // the true drive sees the disk leave
    if (d64.fd >= 0) close(d64.fd);
    free(d64.image);
    free(d64.path);
    d64.path = nullptr;
    d64.fd = -1;
    d64.image = nullptr;
    d64.size = 0;
    d64.has_error_bytes = 0;
    d64.tracks = 0;
    d64.error_bytes = nullptr;
    d64.bam = nullptr;
    d64_read_only = 0;
    memset(d64.block_flags, 0, sizeof d64.block_flags);
}

// Only the text after the last dot counts, and only in these two spellings: "disk.d64" passes,
// "disk.d64.bak" does not.
bool d64_image_name(const char* path) {
    const char* dot = strrchr(path, '.');
    return dot && (strcmp(dot, ".d64") == 0 || strcmp(dot, ".D64") == 0);
}

static char d64_refusal_text[160];
static const char* d64_refusal_words = "";

const char* d64_refusal() { return d64_refusal_text; }
const char* d64_refusal_brief() { return d64_refusal_words; }

// Keeps why a mount failed, for the drive's messages; 0, nothing mounted.
__attribute__((format(printf, 2, 3))) static int d64_refuse(const char* brief, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(d64_refusal_text, sizeof d64_refusal_text, format, args);
    va_end(args);
    d64_refusal_words = brief;
    return 0;
}

static int d64_refuse_file(int error) {
    const char* brief = error == ENOENT ? "not found" : error == EISDIR || error == EINVAL ? "not a file"
                        : error == EACCES ? "no access" : "unreadable";
    // The text goes in as an argument, so a percent sign in it is not taken as a format.
    return d64_refuse(brief, "%s", dos_error_text(error));
}

int d64_mount() {
    d64_unmount();
    // Clears the reason of an earlier refusal, so that a return without a chosen path leaves both
    // texts empty.
    d64_refuse("", "%s", "");
    const char* path = d64_image_path;
    if (!path) return 0;
    // Read-only as DOS sees it: the file cannot be written, or its owner-write bit is missing.
    DosDirEntry status;
    if (dos_stat(path, &status) != 0) return d64_refuse_file(errno);
    if (status.is_directory) return d64_refuse_file(EISDIR);
    if (!d64_image_name(path)) return d64_refuse("not a .d64", "the name does not end in .d64");
    int read_only = access(path, W_OK) != 0 || !(status.mode & DOS_MODE_OWNER_WRITE);
    int fd = read_only ? dos_open_read(path) : dos_open_update(path);
    if (fd < 0) return d64_refuse_file(errno);
    int64_t size = dos_file_size(fd);
    int tracks, has_error_bytes;
    d64_geometry(size, &tracks, &has_error_bytes);
    if (!tracks) {
        close(fd);
        return d64_refuse("wrong size", "%lld bytes, which is no .d64 image size", (long long)size);
    }
    uint8_t* image = static_cast<uint8_t*>(malloc(size_t(size)));
    if (!image) {
        close(fd);
        return d64_refuse("no memory", "too big for the memory left");
    }
    // All or nothing: a short read refuses the image, since the block arithmetic relies on the
    // buffer holding the full size. The error is saved before free and close, which may change
    // errno.
    if (dos_read(fd, image, size_t(size)) != long(size)) {
        int error = errno;
        free(image);
        close(fd);
        return d64_refuse("unreadable", "cannot be read whole (%s)", dos_error_text(error));
    }
    // The contents are in memory now, so a read-only image needs no handle; the -1 also keeps the
    // flush from writing.
    if (read_only) {
        close(fd);
        fd = -1;
    }
    d64.path = strdup(path);
    d64.fd = fd;
    d64.image = image;
    d64.size = size;
    d64.tracks = tracks;
    d64.has_error_bytes = has_error_bytes;
    // With error bytes a block takes 257 bytes of the file, so size / 257 is the block count:
    // 175531 / 257 = 683, and the table starts at 683 * 256 = 174848.
    d64.error_bytes = has_error_bytes ? image + D64_BLOCK_BYTES * (size / 257) : nullptr;
    d64_read_only = read_only;
    // Must follow the image and tracks assignments, because d64_block works from both.
    d64.bam = d64_block(D64_DIRECTORY_TRACK, 0);
    return 1;
}

int d64_block_index(int track, int sector) {
    // The unsigned cast turns a negative sector into a huge number, so one comparison refuses both
    // ends. With nothing mounted tracks is 0 and every track is refused. Track 18, sector 5 gives
    // 357 + 5 = 362.
    if (track <= 0 || track > d64.tracks || unsigned(sector) >= SECTORS_PER_TRACK[track]) return -1;
    return TRACK_FIRST_BLOCK[track] + sector;
}

// Points into the image itself, so a change through it is seen at once by every reader but reaches
// the file only after d64_write_back. The pointer dies with the unmount.
uint8_t* d64_block(int track, int sector) {
    int block = d64_block_index(track, sector);
    return block < 0 ? nullptr : d64.image + D64_BLOCK_BYTES * block;
}

int d64_block_error(int track, int sector) {
    int block = d64_block_index(track, sector);
    if (block < 0) return D64_NO_BLOCK;
    if (!d64.has_error_bytes) return D64_BLOCK_OK;
    // Tools that write the table use 1 for a good block and leave 0 where they never filled it.
    uint8_t error = d64.error_bytes[block];
    return error == 0 ? D64_BLOCK_OK : error;
}

int d64_flush_dirty() {
    if (d64_read_only || d64.fd < 0 || !d64.image) return 1;
    int ok = 1;
    for (int block = 0; block < D64_MAX_BLOCKS; block++) {
        if (!(d64.block_flags[block] & D64_BLOCK_DIRTY)) continue;
        int64_t offset = int64_t(D64_BLOCK_BYTES) * block;
        if (offset >= d64.size) {
            d64.block_flags[block] &= uint8_t(~D64_BLOCK_DIRTY);
            continue;
        }
        // A block that could not be written stays dirty and is tried again with the next write.
        if (dos_seek(d64.fd, offset) != 0 || dos_write(d64.fd, d64.image + offset, D64_BLOCK_BYTES) != D64_BLOCK_BYTES) {
            // Saved at once, as the loss may be reported only much later, when errno has changed.
            d64_write_errno = errno;
            ok = 0;
            continue;
        }
        d64.block_flags[block] &= uint8_t(~D64_BLOCK_DIRTY);
    }
    return ok;
}

// Flushes every dirty block, not just this one, so BAM changes flagged earlier go out too. The
// result therefore speaks for all of them.
int d64_write_back(int track, int sector) {
    int block = d64_block_index(track, sector);
    if (block >= 0) d64.block_flags[block] |= D64_BLOCK_DIRTY;
    return d64_flush_dirty();
}

// An entry is a count of free sectors followed by three bitmap bytes, where a set bit means free.
// Track 18 starts at byte 72; its sector 10 is bit 2 of entry byte 2. Callers check the BAM
// pointer and the track first.
static uint8_t* bam_entry(int track) {
    return d64.bam + BAM_ENTRY_BYTES * track;
}

int d64_block_is_free(int track, int sector) {
    if (!d64.bam || track < 1 || track > D64_BAM_TRACKS || sector < 0 || sector >= 24) return 0;
    return (bam_entry(track)[1 + sector / 8] >> (sector & 7)) & 1;
}

// Only flags block 18/0; the next flush writes it.
static void bam_changed() {
    if (!d64_read_only) d64.block_flags[d64_block_index(D64_DIRECTORY_TRACK, 0)] |= D64_BLOCK_DIRTY;
}

void d64_free_block(int track, int sector) {
    if (!d64.bam || track < 1 || track > D64_BAM_TRACKS || sector < 0 || sector >= 24) return;
    // Freeing a free block must change nothing, or the count would run ahead of the bitmap.
    if (d64_block_is_free(track, sector)) return;
    uint8_t* entry = bam_entry(track);
    entry[1 + sector / 8] |= uint8_t(1 << (sector & 7));
    entry[0]++;
    bam_changed();
}

// Searches one track from a start sector: s, s+3, s+6 ..., then s+1, s+4 ..., then s+2, s+5 ...
static int allocate_on_track(int track, int start) {
    if (track < 1 || track > D64_BAM_TRACKS) return -1;
    int n = SECTORS_PER_TRACK[track];
    for (int i = 0; i < 3; i++) {
        for (int offset = 0; offset < n; offset += 3) {
            int candidate = start + offset + i;
            // Wraps round the track once: on 21 sectors from start 20 the first pass tries 20, 2,
            // 5, 8 and so on.
            if (candidate >= n) candidate -= n;
            // A start past the track's end can still land outside it; such sectors are not tested.
            if (candidate >= n) continue;
            if (!d64_block_is_free(track, candidate)) continue;
            uint8_t* entry = bam_entry(track);
            entry[1 + candidate / 8] &= uint8_t(~(1 << (candidate & 7)));
            entry[0]--;
            bam_changed();
            return candidate;
        }
    }
    return -1;
}

// Searches the requested track, then on away from track 18 to the disk's edge, then the remaining
// tracks. From 17 that is 17 down to 1, then 19 to 35; from 20 it is 20 to 35, then 19, then 17
// down to 1. Track 18 is searched only when asked for, and then alone. A track outside 1-35 leaves
// the list empty and fails.
int d64_allocate_block(int* track, int* sector) {
    int t = *track, start = *sector;
    int order[D64_BAM_TRACKS];
    int tracks = 0;
    if (t == D64_DIRECTORY_TRACK) {
        order[tracks++] = t;
    } else if (t >= 1 && t < D64_DIRECTORY_TRACK) {
        for (int i = t; i >= 1; i--) order[tracks++] = i;
        for (int i = t + 1; i <= D64_BAM_TRACKS; i++) if (i != D64_DIRECTORY_TRACK) order[tracks++] = i;
    } else if (t > D64_DIRECTORY_TRACK && t <= D64_BAM_TRACKS) {
        for (int i = t; i <= D64_BAM_TRACKS; i++) order[tracks++] = i;
        for (int i = t - 1; i >= 1; i--) if (i != D64_DIRECTORY_TRACK) order[tracks++] = i;
    }
    if (d64.bam) {
        for (int k = 0; k < tracks; k++) {
            // The wanted sector applies to the requested track only; the others are searched from
            // sector 0.
            int found = allocate_on_track(order[k], k == 0 ? start : 0);
            if (found >= 0) {
                *track = order[k];
                *sector = found;
                return 1;
            }
        }
    }
    *track = 0;
    *sector = 0;
    return 0;
}

int d64_blocks_free() {
    if (!d64.bam) return 0;
    int sum = 0;
    for (int t = 1; t <= D64_BAM_TRACKS; t++) {
        // The track left out is the one named by the BAM's first byte, not the constant. The sum
        // trusts the count bytes and does not look at the bitmaps.
        if (t != d64.bam[0]) sum += bam_entry(t)[0];
    }
    return sum;
}
