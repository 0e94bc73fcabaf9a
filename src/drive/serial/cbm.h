// Internal records of the CBM DOS emulation shared by its files (channels, error state, directory
// table, listing, back ends). Other subsystems use iec.h and d64.h.
#pragma once
#include <cstdint>

#include "drive/serial/d64.h"
#include "drive/serial/iec.h"
#include "pc/dos_files.h"

constexpr int CBM_CHANNELS = 16;
constexpr int CBM_COMMAND_CHANNEL = 15;
constexpr int CBM_OPEN_NAME_MAX = 63;       // bytes of an OPEN name kept
constexpr int CBM_COMMAND_MAX = 63;         // bytes of a command kept on channel 15
constexpr int CBM_NAME_MAX = 16;            // characters of a CBM file name
constexpr int CBM_PARSED_NAME_MAX = 39;
constexpr int CBM_PATTERN_MAX = 31;
constexpr int HOST_HEADER_BYTES = 26;
constexpr int CBM_STATUS_FRAMES = 300;

// Bus status bits (the KERNAL's ST).
enum : int { IEC_NOT_PRESENT = 0x80, IEC_EOF = 0x40, IEC_READ_TIMEOUT = 0x02, IEC_WRITE_REFUSED = 0x03 };
// Bus states.
enum : int { BUS_IDLE = 0, BUS_LISTEN = 0x10, BUS_NAME = 0x20, BUS_TALK = 0x40, BUS_CLOSE = 0x80 };
// Channel handles below 0; 0 and above is a host file descriptor.
enum : int {
    HANDLE_CLOSED = -1, HANDLE_COMMAND = -2, HANDLE_IMPLICIT_COMMAND = -3,
    HANDLE_LISTING = -4, HANDLE_IMAGE_FILE = -5, HANDLE_BUFFER = -6,
};
// Channel flags.
enum : int { CH_OPEN = 0x001, CH_WRITE = 0x100, CH_READ = 0x200, CH_REPLACE = 0x400, CH_BUFFER = 0x800 };

struct CbmChannel {
    char name[CBM_OPEN_NAME_MAX + 1];        // OPEN name as collected
    int name_length;
    char host_name[DOS_NAME_MAX + 1];        // host file behind the channel, full length
    char replaced[DOS_NAME_MAX + 1];         // "@": the old host file, removed once the new one stands
    int created_dir;                         // a file the OPEN created: its directory, else -1
    int64_t end;                             // count at which the data ends
    int64_t transferred;                     // bytes moved between buffer and host file
    int handle;
    int flags;
    uint8_t buffer[256];
    int pos;                                 // next byte in the buffer, 0-256
    int64_t count;                           // bytes delivered or received
    int write_failed;                        // a write to the host file failed since the OPEN
    uint8_t visited[(D64_MAX_BLOCKS + 7) / 8]; // image file: the blocks its chain has passed
};
extern CbmChannel cbm_channels[CBM_CHANNELS];
extern int iec_bus_state;
extern int iec_addressed_device;
extern int iec_current_channel;

// ---- Error channel (error_channel.cpp) ----
extern int cbm_error_code, cbm_error_track, cbm_error_sector;
extern int cbm_reply_reload;                // 1 when a TALK to channel 15 should load the message
void cbm_set_error(int code, int track, int sector);
void cbm_set_reply(const char* text, int length);
// d64_image_path was refused: the drive serves nothing, the reason goes to the status line (and
// to the error stream when `print`), and the error channel answers 74.
void cbm_image_refused(bool print);
const char* cbm_error_text(int code);

// ---- Channel bytes (bus.cpp) ----
void cbm_write_byte(int channel, int byte);
int cbm_read_byte(int channel);

// ---- Commands (commands.cpp, block_commands.cpp) ----
void cbm_execute_command(const char* text, int length);
int cbm_parse_number(const char** cursor, int first);
int cbm_cmd_scratch(char* text);
int cbm_cmd_rename(char* text);
int cbm_cmd_copy(char* text);
int cbm_cmd_block_read(const char* text, int form);
int cbm_cmd_block_write(const char* text, int form);
int cbm_cmd_block_pointer(const char* text);
void cbm_cmd_block_allocate(const char* text);
void cbm_cmd_block_free(const char* text);

// ---- File names, OPEN and CLOSE (file_names.cpp, open_close.cpp) ----
struct CbmOpenRequest {
    int type;           // "D", "L", "P", "S", "U" or 0
    int type_filter;    // letter after "=", or 0
    int mode;           // "R", "W", "A", "M" or 0; the record length for type "L"
    int replace;        // "@"
    int listing;        // "$"
    int buffer;         // "#"
    char name[CBM_PARSED_NAME_MAX + 1];
};
extern CbmOpenRequest cbm_request;
uint8_t cbm_from_petscii(uint8_t c);        // unshifted letters lower case, shifted upper case
uint8_t cbm_to_petscii(uint8_t c);
void cbm_map_from_petscii(char* text);
int cbm_parse_file_name(const char* name, int length);
int cbm_open(int channel, const char* name);
void cbm_close(int channel);
void cbm_release_channel(int channel);      // close without the table rebuild
// A channel let go without its CLOSE (drive reset, end of the program): as the release, except
// that a replacing write never puts its incomplete file in the place of the old one.
void cbm_abandon_channel(int channel);
void cbm_fill_buffer(int channel);
int cbm_flush_buffer(int channel);
int cbm_write_error_code(int error_number); // 72 for a full disk, else 25

// ---- Directory table (directory.cpp) ----
enum : uint8_t { DIR_TYPE_END = 0, DIR_TYPE_DIR = 1, DIR_TYPE_BIG = 2, DIR_TYPE_SCRATCHED = 255 };
enum : uint8_t { DIR_HEADER_FILE = 1, DIR_LOCKED = 2 };
struct DirEntry {
    char name[CBM_NAME_MAX + 1];            // CBM name, case-mapped
    char host_name[DOS_NAME_MAX + 1];       // host file (host directory); empty for an image entry
    uint8_t type;
    uint8_t flags;
    int64_t size;
    uint8_t record_length;
    uint8_t first_track, first_sector;      // image entries
    uint8_t side_track, side_sector;
};
extern DirEntry* cbm_dir_table;
extern int cbm_dir_count;
extern int cbm_dir_found;
void cbm_dir_rebuild();
DirEntry* cbm_dir_allocate(int count);      // count + 1 zeroed entries; "NO MEM!" and abort on failure
int cbm_wildcard_match(const char* name, const char* pattern);
int cbm_dir_find_first(const char* pattern);
int cbm_dir_find_next();
int cbm_dir_find_for_channel(int channel, const char* pattern);
bool cbm_known_type(uint8_t type);
const char* cbm_type_word(uint8_t type);
[[noreturn]] void cbm_out_of_memory();

// ---- Listing (listing.cpp) ----
int cbm_listing_start(const char* pattern, int channel);
int cbm_listing_fill(int channel);
void cbm_listing_stop(int channel);
void cbm_listing_header(uint8_t* line);
void cbm_listing_entry(uint8_t* line, const DirEntry* entry);
void cbm_listing_blocks_free(uint8_t* line);
void cbm_listing_blocks_free_line(uint8_t* line, uint64_t blocks, bool host);

// ---- Host directory (host_directory.cpp) ----
int host_scan_directory();
const char* host_short_name(const char* cbm_name);
int host_new_file_name(const char* cbm_name, int type, char* out, int out_size);
uint64_t host_free_blocks();
const char* host_disk_name();
// 0; 1 source unreadable, 2 destination not made, 3 not copyable, 4 write error, 5 disk full.
// An existing destination (its table entry) is replaced only by a complete copy, in its own form:
// a header file stays one, with its C64 name.
int host_copy_file(const char* destination, int entry, const DirEntry* existing);
void host_make_header(uint8_t* header, const char* cbm_name, int record_length);

// ---- Image directory (d64_directory.cpp) ----
void d64_read_directory();
