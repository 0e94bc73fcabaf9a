// OPEN and CLOSE of a channel: what the channel is connected to (host file, image file, listing,
// buffer, command channel), the reading and writing set-ups, buffer refill and flush.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drive/serial/cbm.h"

// Connects a channel to its source or target and moves data through the channel's buffer. cbm_open
// parses the name into cbm_request and hands over to the listing, reading_setup or writing_setup;
// a result of 1 means that the reply is in the error channel. Readers call cbm_fill_buffer for
// each new piece, while written bytes collect in the buffer until cbm_flush_buffer.
// cbm_release_channel flushes, closes and then decides whether the new or the old file stays. The
// request and the directory table are shared by the channels, so what must last until CLOSE is
// copied into the channel.
enum : int {
    ERR_OK = 0, ERR_UNIMPLEMENTED = 3, ERR_READ = 20, ERR_WRITE = 25, ERR_WRITE_PROTECT = 26,
    ERR_WRITE_FILE = 28, ERR_SYNTAX_NAME = 33, ERR_RECORD_NOT_PRESENT = 50, ERR_NOT_FOUND = 62,
    ERR_EXISTS = 63, ERR_TYPE_MISMATCH = 64, ERR_ILLEGAL_TS = 66, ERR_DIR_ERROR = 71, ERR_DISK_FULL = 72,
    ERR_NOT_READY = 74,
};
constexpr int CHANNEL_LOAD = 0;
constexpr int CHANNEL_SAVE = 1;
// One more than the 256 that a full last block can give, so the end alone tells the two kinds
// apart.
constexpr int64_t IMAGE_BLOCK_END = 257;   // end of a block that links to another one

int cbm_write_error_code(int error_number) {
    return error_number == ENOSPC || error_number == EDQUOT ? ERR_DISK_FULL : ERR_WRITE;
}

// Forgets the handle without closing it, so an open file must be closed first. For created_dir, -1
// means none; 0 would count as an open handle and be closed.
static void reset_channel(CbmChannel& ch) {
    ch.handle = HANDLE_CLOSED;
    ch.flags = 0;
    ch.pos = 0;
    ch.count = 0;
    ch.end = 0;
    ch.transferred = 0;
    ch.write_failed = 0;
    ch.replaced[0] = 0;
    if (ch.created_dir >= 0) dos_close(ch.created_dir);
    ch.created_dir = -1;
}

static bool has_wildcard(const char* name) {
    return strchr(name, '*') || strchr(name, '?');
}

// Returns 0 with the error set when a write fails or is short. The buffer is emptied even then,
// and write_failed stays set until the channel is reset, so that the release knows of it.
int cbm_flush_buffer(int channel) {
    CbmChannel& ch = cbm_channels[channel];
    int ok = 1;
    if (ch.handle >= 0 && ch.pos > 0 && dos_write(ch.handle, ch.buffer, size_t(ch.pos)) != ch.pos) {
        cbm_set_error(cbm_write_error_code(errno), 0, 0);
        ch.write_failed = 1;
        ok = 0;
    }
    ch.transferred += ch.pos;
    ch.pos = 0;
    return ok;
}

void cbm_release_channel(int channel) {
    CbmChannel& ch = cbm_channels[channel];
    if (ch.handle == HANDLE_LISTING) cbm_listing_stop(channel);
    // A handle of 0 or more is an open host file. A stopped listing has just been set to closed
    // and skips this part.
    if (ch.handle >= 0) {
        if (ch.flags & CH_WRITE) cbm_flush_buffer(channel);
        // The close comes after the flush and before the old file is deleted, because a write
        // error may show only here.
        if (dos_close(ch.handle) != 0 && (ch.flags & CH_WRITE)) {
            cbm_set_error(cbm_write_error_code(errno), 0, 0);
            ch.write_failed = 1;
        }
        // A file this OPEN created goes again when a write to it failed; "@": the old file goes
        // once the new one is complete. Both are in the directory of the OPEN, even when "G" has
        // changed it since.
        if (ch.created_dir >= 0 && ch.write_failed) dos_unlink_in(ch.created_dir, ch.host_name);
        else if (ch.replaced[0] && dos_unlink_in(ch.created_dir, ch.replaced) != 0) cbm_set_error(ERR_WRITE, 0, 0);
    }
    // This comes last: the deletions above still need created_dir and both names.
    reset_channel(ch);
}

// A write that replaces nothing is finished as in a CLOSE. Unlike cbm_close, this does not rebuild
// the directory table.
void cbm_abandon_channel(int channel) {
    CbmChannel& ch = cbm_channels[channel];
    // An unfinished replace is given up: its new file goes, the old one stays as it was.
    if (ch.handle >= 0 && ch.replaced[0]) ch.write_failed = 1;
    cbm_release_channel(channel);
}

void cbm_close(int channel) {
    cbm_release_channel(channel);
    // Follows the release, which may have added or deleted files, so that the next search sees the
    // result.
    cbm_dir_rebuild();
}

// Loads the next piece from the listing, the image or the host file. It returns nothing: an image
// error shows in the error channel and as an end of 0.
void cbm_fill_buffer(int channel) {
    CbmChannel& ch = cbm_channels[channel];
    if (ch.handle == HANDLE_LISTING) {
        int produced = cbm_listing_fill(channel);
        if (produced > 0) {
            ch.transferred += produced;
            ch.pos = 0;
            ch.end = ch.transferred;
        }
        return;
    }
    if (ch.handle == HANDLE_IMAGE_FILE) {
        // The first two bytes of a block are the track and sector of the next one. reading_setup
        // puts the file's first block there, so the start needs no case of its own.
        int track = ch.buffer[0], sector = ch.buffer[1];
        int block = d64_block_index(track, sector);
        if (block < 0) {
            cbm_set_error(ERR_ILLEGAL_TS, track, sector);
            ch.end = ch.count = 0;
            return;
        }
        // A chain that comes back to a block it has passed would never end: it ends there.
        uint8_t bit = uint8_t(1 << (block & 7));
        // One bit stands for each block: block 357 is bit 5 of byte 44.
        if (ch.visited[block >> 3] & bit) {
            cbm_set_error(ERR_READ, track, sector);
            ch.end = ch.count = 0;
            return;
        }
        ch.visited[block >> 3] |= bit;
        memcpy(ch.buffer, d64_block(track, sector), D64_BLOCK_BYTES);
        if (d64_block_error(track, sector) != D64_BLOCK_OK) {
            cbm_set_error(ERR_READ, 0, 0);
            ch.end = ch.count = 0;
            return;
        }
        ch.count = 2;
        ch.pos = 2;
        // Track 0 marks the last block, whose second byte is the index of its last used byte: 0
        // and 10 give end 11, so bytes 2 to 10 are data.
        ch.end = ch.buffer[0] == 0 ? ch.buffer[1] + 1 : IMAGE_BLOCK_END;
        // A last block with 0 as that index would end at 1, before its data starts; it counts as
        // empty instead.
        if (ch.end < ch.count) ch.end = ch.count;
        return;
    }
    if (ch.handle >= 0 && ch.end > ch.transferred) {
        int64_t piece = ch.end - ch.transferred;
        // A file of 600 bytes comes in pieces of 256, 256 and 88.
        if (piece > 256) piece = 256;
        dos_read(ch.handle, ch.buffer, size_t(piece));   // a short read leaves old bytes
        // Counts the piece asked for, not the bytes read, so the end is reached even if the file
        // has shrunk.
        ch.transferred += piece;
        ch.pos = 0;
    }
}

static int reading_setup(int channel, const DirEntry& entry) {
    CbmChannel& ch = cbm_channels[channel];
    if (cbm_drive_mode == DRIVE_MODE_IMAGE) {
        ch.handle = HANDLE_IMAGE_FILE;
        ch.transferred = 0;
        memset(ch.visited, 0, sizeof ch.visited);
        ch.count = 256;
        ch.buffer[0] = entry.first_track;
        ch.buffer[1] = entry.first_sector;
        // The fill reports only through the error code, so an old error must be cleared before it
        // or the OPEN would fail.
        cbm_set_error(ERR_OK, 0, 0);
        cbm_fill_buffer(channel);
        if (cbm_error_code != ERR_OK) {
            reset_channel(ch);
            return 1;
        }
        return 0;
    }
    int fd = dos_open_served(entry.host_name);
    if (fd < 0) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 1;
    }
    int64_t size = dos_file_size(fd);
    if (size < 0) {
        dos_close(fd);
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 1;
    }
    if (entry.flags & DIR_HEADER_FILE) {
        // The end counts data bytes only, to match a reading that starts behind the header.
        size -= HOST_HEADER_BYTES;
        if (size < 0) size = 0;   // the file shrank below its header since the scan
        dos_seek(fd, HOST_HEADER_BYTES);
    }
    ch.handle = fd;
    ch.end = size;
    ch.transferred = 0;
    cbm_fill_buffer(channel);
    ch.count = 0;
    cbm_set_error(ERR_OK, 0, 0);
    return 0;
}

// Finds the file of a read OPEN and checks it; the entry, or nullptr with the error set.
static const DirEntry* find_for_reading(int channel, int type) {
    if (!cbm_dir_find_for_channel(channel, cbm_request.name)) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return nullptr;
    }
    // Checked after the search, so a missing file answers 62 even with "@".
    if (cbm_request.replace) {
        cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
        return nullptr;
    }
    const DirEntry& entry = cbm_dir_table[cbm_dir_found];
    if (entry.type != type) {
        cbm_set_error(ERR_TYPE_MISMATCH, 0, 0);
        return nullptr;
    }
    // Points into the directory table and holds only until the table is rebuilt.
    return &entry;
}

// Runs through the refusals first; no host file is created or opened until they have passed.
// Returns 0 with the channel open for writing, else 1 with the error set.
static int writing_setup(int channel, int type, int mode) {
    CbmChannel& ch = cbm_channels[channel];
    const CbmOpenRequest& rq = cbm_request;
    bool append = mode == 'A';
    if (cbm_drive_mode == DRIVE_MODE_IMAGE) {
        cbm_set_error(ERR_WRITE_PROTECT, 0, 0);
        return 1;
    }
    bool found = cbm_dir_find_for_channel(channel, rq.name) != 0;
    const DirEntry* match = found ? &cbm_dir_table[cbm_dir_found] : nullptr;
    // A wildcard may pick an existing file but cannot name a new one.
    if (has_wildcard(rq.name) && !match) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 1;
    }
    if (match) {
        if (!rq.replace && !append) {
            cbm_set_error(ERR_EXISTS, 0, 0);
            return 1;
        }
        // The type has to agree only when a wildcard picked the file. With a full name, "@" may
        // replace a file by one of another type.
        bool wrong_type = has_wildcard(rq.name) && match->type != type;
        if (wrong_type || match->type == DIR_TYPE_DIR) {   // never write onto a directory
            cbm_set_error(ERR_TYPE_MISMATCH, 0, 0);
            return 1;
        }
        if (match->flags & DIR_LOCKED) {
            cbm_set_error(ERR_WRITE_PROTECT, 0, 0);
            return 1;
        }
    }

    int fd;
    ch.replaced[0] = 0;
    if (append) {
        if (rq.replace) {   // "@" cannot replace a file that is appended to
            cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
            return 1;
        }
        // The host file is named by the C64: one path component inside the served directory.
        if (!match) {
            size_t length = strlen(rq.name);
            if (!dos_valid_component(rq.name, length)) {
                cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
                return 1;
            }
            dos_find_name(rq.name, ch.host_name, sizeof ch.host_name);
        }
        DosDirEntry existing;
        fd = dos_stat(ch.host_name, &existing) == 0 ? dos_open_write(ch.host_name, false, true) : dos_create(ch.host_name);
    } else {
        // Copied, because a CLOSE on another channel rebuilds the table before this one needs the
        // name.
        if (match) snprintf(ch.replaced, sizeof ch.replaced, "%s", match->host_name);
        // The new file gets a free host name of its own: with "hello.p00" in place it becomes
        // "hello.p01". Both exist until the CLOSE.
        if (host_new_file_name(rq.name, type, ch.host_name, sizeof ch.host_name) != 0) {
            ch.replaced[0] = 0;
            cbm_set_error(ERR_DISK_FULL, 0, 0);
            return 1;
        }
        fd = dos_create(ch.host_name);
    }
    if (fd < 0) {
        ch.replaced[0] = 0;
        cbm_set_error(errno == ENOSPC ? ERR_DISK_FULL : ERR_WRITE_FILE, 0, 0);
        return 1;
    }
    // An appended file gets no header here, even when it has just been created.
    if (!append) {
        uint8_t header[HOST_HEADER_BYTES];
        // A replacement keeps the C64 name of the old file, so "@:HEL*" that matched HELLO is
        // stored as HELLO.
        host_make_header(header, match ? match->name : rq.name, match ? match->record_length : 0);
        // The CLOSE finishes in the directory of the OPEN: without a handle on it, no OPEN.
        ch.created_dir = dos_open_directory();
        if (ch.created_dir < 0 || dos_write(fd, header, sizeof header) != long(sizeof header)) {
            // The code is taken before the close and the deletion can change errno.
            int code = errno == ENOSPC ? ERR_DISK_FULL : ERR_WRITE_FILE;
            dos_close(fd);
            dos_unlink(ch.host_name);
            reset_channel(ch);
            cbm_set_error(code, 0, 0);
            return 1;
        }
    }
    ch.handle = fd;
    ch.flags = rq.replace ? CH_WRITE | CH_REPLACE : CH_WRITE;
    ch.end = ch.transferred = ch.pos = ch.count = 0;
    cbm_set_error(ERR_OK, 0, 0);
    return 0;
}

int cbm_open(int channel, const char* name) {
    CbmChannel& ch = cbm_channels[channel];
    // Must come before the reset, which would drop the handle of a file still open.
    if (ch.handle != HANDLE_CLOSED) cbm_close(channel);
    reset_channel(ch);

    if (channel == CBM_COMMAND_CHANNEL) {
        ch.handle = HANDLE_COMMAND;
        int length = int(strlen(name));
        if (length) cbm_execute_command(name, length);
        return 0;
    }
    // Tested after the command channel, which stays usable so that a command can choose something
    // to serve.
    if (cbm_drive_mode == DRIVE_MODE_NOT_READY) {
        cbm_set_error(ERR_NOT_READY, 0, 0);
        return 1;
    }
    if (cbm_parse_file_name(name, int(strlen(name))) != 0) return 1;
    const CbmOpenRequest& rq = cbm_request;
    if (rq.buffer) {
        ch.flags = CH_BUFFER;
        ch.handle = HANDLE_BUFFER;
        ch.end = 256;
        cbm_set_error(ERR_OK, 0, 0);
        return 0;
    }
    int type = rq.type ? rq.type : 'P';
    // Without a mode, channel 1 writes and the others read: "NAME" alone is a PRG to be saved on
    // channel 1 and one to be read on channel 2.
    int mode = rq.mode ? rq.mode : channel == CHANNEL_SAVE ? 'W' : 'R';
    if (type == 'L') {
        cbm_set_error(ERR_RECORD_NOT_PRESENT, 0, 0);
        return 1;
    }

    // Only channel 0 gets a listing as a program; a listing asked for in another way answers 3
    // below.
    if (channel == CHANNEL_LOAD && type == 'P' && mode == 'R' && rq.listing) {
        if (cbm_listing_start(rq.name, channel) != 0) {
            cbm_set_error(ERR_DIR_ERROR, 0, 0);
            return 1;
        }
        ch.flags = CH_READ;
        // The first page is made at once, so the listing's header is ready before the first byte
        // is read.
        cbm_fill_buffer(channel);
        ch.count = 0;
        cbm_set_error(ERR_OK, 0, 0);
        return 0;
    }
    if (rq.listing) {
        cbm_set_error(ERR_UNIMPLEMENTED, 0, 0);
        return 1;
    }
    if (mode == 'W' || mode == 'A') return writing_setup(channel, type, mode);
    if (rq.replace && channel == CHANNEL_LOAD && type == 'P' && mode == 'R') {   // LOAD: before the search
        cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
        return 1;
    }
    const DirEntry* entry = find_for_reading(channel, type);
    if (!entry) return 1;
    ch.flags = CH_READ;
    return reading_setup(channel, *entry);
}
