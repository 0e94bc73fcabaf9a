// The block commands: U1/B-R and U2/B-W between a "#" buffer channel and a block of the image,
// B-P, and B-A/B-F on the BAM.
#include <cstring>

#include "drive/serial/cbm.h"

// Moves blocks between a "#" channel's buffer and the mounted image, positions the buffer pointer,
// and takes or frees blocks in the BAM. A command parses its numbers, resolves the channel or
// checks the track and sector, looks at the drive mode and only then touches the image. The
// handlers returning int set just the errors and leave the OK message to their caller in
// commands.cpp. The two BAM handlers return nothing and set the final message themselves.
enum : int {
    ERR_OK = 0, ERR_READ = 20, ERR_WRITE = 25, ERR_WRITE_PROTECT = 26, ERR_SYNTAX = 30,
    ERR_NO_BLOCK = 65, ERR_ILLEGAL_TS = 66, ERR_NO_CHANNEL = 70,
};
constexpr int FORM_USER = 0;   // U1/U2; 1 is B-R/B-W

// Passes over the command word up to a blank, ":" or cursor right; false (30 set) at the end.
static bool skip_command_word(const char** cursor) {
    const char* p = *cursor;
    while (*p && *p != ' ' && *p != ':' && *p != 0x1D) p++;
    *cursor = p;
    // The cursor stays on the separator, because cbm_parse_number judges by it whether a number
    // may follow.
    if (*p) return true;
    cbm_set_error(ERR_SYNTAX, 0, 0);
    return false;
}

// Reads up to `count` numbers; those not present are -1. False with 30 set on a bad text.
static bool parse_numbers(const char* text, int* numbers, int count) {
    const char* p = text;
    if (!skip_command_word(&p)) return false;
    // Only the first number may follow a ":", only later ones a ",". Missing numbers still give
    // true, so callers test for -1.
    for (int i = 0; i < count; i++) numbers[i] = cbm_parse_number(&p, i == 0);
    return true;
}

static CbmChannel* buffer_channel(int channel) {
    // No error is set here; both callers have already limited the number to 0-15.
    if (channel < 0 || channel >= CBM_CHANNELS) return nullptr;
    CbmChannel& ch = cbm_channels[channel];
    if (ch.handle != HANDLE_BUFFER) {
        cbm_set_error(ERR_NO_CHANNEL, 0, 0);
        return nullptr;
    }
    return &ch;
}

// Channel, drive, track and sector of U1, U2, B-R and B-W; false with the error set.
static CbmChannel* block_parameters(const char* text, int* track, int* sector) {
    int n[4];
    if (!parse_numbers(text, n, 4)) return nullptr;
    // The drive number must be present but is not used further. A missing sector counts as 0, so
    // "U1:2 0 18" means track 18, sector 0.
    if (n[0] < 0 || n[0] > 15 || n[1] < 0 || n[2] < 0) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return nullptr;
    }
    *track = n[2];
    *sector = n[3] < 0 ? 0 : n[3];
    return buffer_channel(n[0]);
}

static bool write_back_reported(int track, int sector) {
    if (d64_write_back(track, sector)) return true;
    cbm_set_error(ERR_WRITE, track, sector);
    return false;
}

int cbm_cmd_block_read(const char* text, int form) {
    int track, sector;
    CbmChannel* ch = block_parameters(text, &track, &sector);
    if (!ch) return 0;
    // A host directory has no blocks, so the program gets 256 zero bytes and success.
    if (cbm_drive_mode != DRIVE_MODE_IMAGE) {
        memset(ch->buffer, 0, sizeof ch->buffer);
        ch->end = 256;
        ch->count = ch->pos = 0;
        return 1;
    }
    const uint8_t* block = d64_block(track, sector);
    if (!block) {
        cbm_set_error(ERR_ILLEGAL_TS, track, sector);
        return 0;
    }
    memcpy(ch->buffer, block, D64_BLOCK_BYTES);
    // The bytes are already copied, but an end of 0 makes reads of the channel answer 13 with end
    // of file.
    if (d64_block_error(track, sector) != D64_BLOCK_OK) {
        cbm_set_error(ERR_READ, 0, 0);
        ch->end = ch->count = 0;
        return 0;
    }
    // The end counts from byte 0 of the buffer. U1 allows 256 reads; B-R on a block starting with
    // 10 reports end of file with the tenth byte.
    ch->end = form == FORM_USER ? 256 : ch->buffer[0];
    ch->count = ch->pos = 0;
    return 1;
}

int cbm_cmd_block_write(const char* text, int form) {
    int track, sector;
    CbmChannel* ch = block_parameters(text, &track, &sector);
    if (!ch) return 0;
    if (cbm_drive_mode != DRIVE_MODE_IMAGE) return 1;
    uint8_t* block = d64_block(track, sector);
    if (!block) {
        cbm_set_error(ERR_ILLEGAL_TS, track, sector);
        return 0;
    }
    // Checked before the write protection, so a bad block answers 20 even on a read-only image.
    if (d64_block_error(track, sector) != D64_BLOCK_OK) {
        cbm_set_error(ERR_READ, 0, 0);
        return 0;
    }
    if (d64_read_only) {
        cbm_set_error(ERR_WRITE_PROTECT, 0, 0);
        return 0;
    }
    // U2 replaces the whole block. B-W copies as many bytes as the first one says: with 10 there,
    // bytes 0-9 change and the rest of the block stays.
    if (form == FORM_USER) memcpy(block, ch->buffer, D64_BLOCK_BYTES);
    else memcpy(block, ch->buffer, ch->buffer[0]);
    return write_back_reported(track, sector) ? 1 : 0;
}

int cbm_cmd_block_pointer(const char* text) {
    int n[2];
    if (!parse_numbers(text, n, 2)) return 0;
    if (n[0] < 0 || n[0] > 15 || n[1] < 0 || n[1] > 255) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return 0;
    }
    CbmChannel* ch = buffer_channel(n[0]);
    if (!ch) return 0;
    // Both move together, since reads take the byte at pos but test count against end. After U1,
    // "B-P:2 200" leaves 56 bytes to read.
    ch->pos = n[1];
    ch->count = n[1];
    return 1;
}

// Drive, track and sector of B-A and B-F, checked against the disk; false with the error set.
static bool bam_parameters(const char* text, int* track, int* sector) {
    int n[3];
    if (!parse_numbers(text, n, 3)) return false;
    if (n[0] < 0 || n[1] < 0 || n[2] < 0) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return false;
    }
    *track = n[1];
    *sector = n[2];
    // The track is checked first because it indexes the sector table.
    if (*track < 1 || *track > D64_BAM_TRACKS || *sector >= SECTORS_PER_TRACK[*track]) {
        cbm_set_error(ERR_ILLEGAL_TS, *track, *sector);
        return false;
    }
    // False with 0 set: the caller stops, yet the program sees success.
    if (cbm_drive_mode != DRIVE_MODE_IMAGE) {
        cbm_set_error(ERR_OK, 0, 0);
        return false;
    }
    if (d64_read_only) {
        cbm_set_error(ERR_WRITE_PROTECT, 0, 0);
        return false;
    }
    return true;
}

void cbm_cmd_block_allocate(const char* text) {
    int track, sector;
    if (!bam_parameters(text, &track, &sector)) return;
    int found_track = track, found_sector = sector;
    // The call overwrites its arguments with the block it took, so copies go in and are compared
    // with the request.
    d64_allocate_block(&found_track, &found_sector);
    if (found_track == track && found_sector == sector) {
        cbm_set_error(ERR_OK, 0, 0);
    } else {
        // Error 65 carries the position of the block found instead, which the program can ask for
        // next.
        cbm_set_error(ERR_NO_BLOCK, found_track, found_sector);
        if (found_track) d64_free_block(found_track, found_sector);   // only the requested block is taken
    }
    if (!d64_flush_dirty()) cbm_set_error(ERR_WRITE, 0, 0);
}

void cbm_cmd_block_free(const char* text) {
    int track, sector;
    if (!bam_parameters(text, &track, &sector)) return;
    // Freeing on the directory track is ignored but still answers OK.
    if (track != D64_DIRECTORY_TRACK) d64_free_block(track, sector);
    cbm_set_error(ERR_OK, 0, 0);
    // Set after the OK so that a failed write replaces it.
    if (!d64_flush_dirty()) cbm_set_error(ERR_WRITE, 0, 0);
}
