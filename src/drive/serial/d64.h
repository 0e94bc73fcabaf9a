// The mounted .d64 disk image: mounting, track/sector arithmetic, error bytes, block write-back
// and the BAM. The drive DOS emulation and the true 1541 emulation read and write sectors here.
#pragma once
#include <cstdint>

constexpr int D64_BLOCK_BYTES = 256;
constexpr int D64_MAX_TRACKS = 42;
constexpr int D64_MAX_BLOCKS = 802;
constexpr int D64_BAM_TRACKS = 35;          // the BAM covers tracks 1-35
constexpr int D64_DIRECTORY_TRACK = 18;
constexpr uint8_t D64_BLOCK_OK = 1;         // error byte of a good block
constexpr uint8_t D64_NO_BLOCK = 4;         // error byte reported for a block outside the disk

extern const uint8_t SECTORS_PER_TRACK[D64_MAX_TRACKS + 1];
extern const uint16_t TRACK_FIRST_BLOCK[D64_MAX_TRACKS + 1];

enum : uint8_t { D64_BLOCK_VISITED = 0x01, D64_BLOCK_DIRTY = 0x02 };

struct DiskImage {
    char* path;                      // the mounted file's name as it was chosen (malloc'd); nullptr when none
    int fd;                          // read-write handle of the image file; -1 when none or read-only
    uint8_t* image;                  // the whole file: blocks, then the error bytes if present
    int64_t size;                    // file size in bytes; 0 when nothing is mounted
    int has_error_bytes;             // one error byte per block follows the blocks
    int tracks;                      // 35, 40 or 42; 0 when nothing is mounted
    uint8_t* error_bytes;            // first error byte
    uint8_t block_flags[D64_MAX_BLOCKS];
    uint8_t* bam;                    // block 18/0
};
extern DiskImage d64;

// Tracks and error bytes for an accepted file size; 0 tracks for any other size.
void d64_geometry(int64_t size, int* tracks, int* has_error_bytes);
// Mounts d64_image_path: 1 when mounted, else 0 with nothing mounted.
int d64_mount();
// Why the last d64_mount refused its image: a phrase for the error stream ("174849 bytes, which
// is no .d64 image size") and a few words for the status line ("wrong size").
const char* d64_refusal();
const char* d64_refusal_brief();
void d64_unmount();
// Wired by the board: tells the true drive that its disk has left.
extern void (*d64_disk_changed)();
// Block number of a track and sector, -1 outside the mounted disk (track 0 included).
int d64_block_index(int track, int sector);
uint8_t* d64_block(int track, int sector);       // nullptr outside the disk
int d64_block_error(int track, int sector);      // 4 outside; 1 without error bytes or for a 0; else the byte
// Marks a block dirty (when it is on the disk) and writes every dirty block back. Returns 1 when
// nothing is left unwritten; a block whose write failed stays dirty (0) and is tried again at
// every later flush. Read-only: dirty stays, 1.
int d64_write_back(int track, int sector);
int d64_flush_dirty();
// Whether a name asks for an image: it ends in ".d64" or ".D64". Every way of choosing an image
// takes such a name as one, also where it names a directory.
bool d64_image_name(const char* path);
// The image is let go (unmounting, a new mount, a drive reset, the end of the program): dirty
// blocks are tried once more, and any the file still does not take are lost, which the error
// stream is told with the image's name. d64_blocks_lost: every block lost so far in this run.
extern int d64_blocks_lost;
// Allocates the free block nearest the requested one (in-out); 0 with both 0 when the disk is full.
int d64_allocate_block(int* track, int* sector);
void d64_free_block(int track, int sector);
int d64_block_is_free(int track, int sector);
int d64_blocks_free();                           // BAM sum of tracks 1-35 but the directory track
