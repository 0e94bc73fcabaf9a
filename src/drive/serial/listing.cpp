// The "$" listing: the directory table as a C64 BASIC program at $0801, made 32-byte line by line
// in pages of up to eight lines.
#include <cstdio>
#include <cstring>

#include "drive/serial/cbm.h"

// Produces the directory listing piece by piece, as a channel asks for it. cbm_listing_start
// counts the matching entries to fix the total length, each cbm_listing_fill call puts the next
// page into the channel's buffer, and cbm_listing_stop ends the listing. Pattern, filter and
// position are kept in file-wide variables, so only one listing can be open at a time, whatever
// the channel.
constexpr int LINE_BYTES = 32;
constexpr int PAGE_LINES = 8;
constexpr uint64_t LISTING_NUMBER_MAX = 63999;
constexpr int BYTES_PER_BLOCK = 254;

static char listing_pattern[CBM_PATTERN_MAX + 1];
static int listing_filter;
static int listing_cursor;        // 0: no listing; else 1 + the index where the next search starts
// Length in bytes of the whole listing, with header and last line; listing_produced runs up to it.
static int64_t listing_total;
static int64_t listing_produced;

static bool listing_matches(const DirEntry& e) {
    if (!cbm_known_type(e.type)) return false;   // scratched or unknown entries are passed over
    if (listing_filter && e.type != listing_filter) return false;
    return cbm_wildcard_match(e.name, listing_pattern) != 0;
}

// Returns 1 and leaves the channel alone while another listing is open. The type filter comes from
// cbm_request, so the file name must have been parsed before.
int cbm_listing_start(const char* pattern, int channel) {
    if (listing_cursor != 0) return 1;
    snprintf(listing_pattern, sizeof listing_pattern, "%s", pattern && *pattern ? pattern : "*");
    listing_filter = cbm_request.type_filter;
    int matching = 0;
    for (int i = 0; i < cbm_dir_count; i++) matching += listing_matches(cbm_dir_table[i]);
    // Three matches give 32 * 3 + 64 = 160 bytes: the entries, the header and the blocks-free
    // line.
    listing_total = int64_t(LINE_BYTES) * matching + 2 * LINE_BYTES;
    listing_cursor = 1;
    listing_produced = 0;
    cbm_channels[channel].handle = HANDLE_LISTING;
    return 0;
}

void cbm_listing_stop(int channel) {
    listing_cursor = 0;
    cbm_channels[channel].handle = HANDLE_CLOSED;
}

static void put_word(uint8_t* at, unsigned value) {
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t(value >> 8);
}

void cbm_listing_header(uint8_t* line) {
    memset(line, ' ', LINE_BYTES);
    put_word(line, 0x0801);
    // The link only has to be nonzero, because BASIC computes the links anew after LOAD.
    put_word(line + 2, 0x0101);
    put_word(line + 4, 0);
    line[6] = 0x12;
    line[7] = 0x22;
    if (cbm_drive_mode == DRIVE_MODE_IMAGE && d64.bam) {
        // $A0, the shifted space, pads names on a CBM disk and ends this one early.
        for (int i = 0; i < CBM_NAME_MAX && d64.bam[0x90 + i] != 0xA0; i++) line[8 + i] = d64.bam[0x90 + i];
        line[24] = 0x22;
        line[25] = ' ';
        for (int i = 0; i < 5; i++) {
            uint8_t b = d64.bam[0xA2 + i];
            line[26 + i] = b == 0xA0 ? ' ' : b;
        }
    } else {
        // The disk name overwrites the front of this text, so a short one leaves "(KUV)" visible
        // at the end.
        memcpy(line + 8, "           (KUV)", CBM_NAME_MAX);
        const char* disk = host_disk_name();
        for (int i = 0; disk[i] && i < CBM_NAME_MAX; i++) line[8 + i] = cbm_to_petscii(uint8_t(disk[i]));
        memcpy(line + 24, "\x22 64 2A", 7);
    }
    line[31] = 0;
}

void cbm_listing_entry(uint8_t* line, const DirEntry* e) {
    memset(line, ' ', LINE_BYTES);
    // Rounded up: 254 bytes are 1 block, 255 are 2. A file too big for the 16-bit line number
    // shows 0.
    unsigned blocks = e->type == DIR_TYPE_BIG ? 0 : unsigned((e->size + BYTES_PER_BLOCK - 1) / BYTES_PER_BLOCK);
    // BASIC prints the block count without padding, so p spaces align the names: 5 blocks get
    // three, 120 get one. The columns below shift by the same p.
    int p = blocks <= 9 ? 3 : blocks <= 99 ? 2 : blocks <= 999 ? 1 : 0;
    put_word(line, 0x0101);
    put_word(line + 2, blocks);
    int at = 4 + p;
    line[at++] = 0x22;
    for (int i = 0; e->name[i] && i < CBM_NAME_MAX; i++) line[at++] = cbm_to_petscii(uint8_t(e->name[i]));
    line[at] = 0x22;
    line[22 + p] = ':';
    memcpy(line + 23 + p, cbm_type_word(e->type), 3);
    line[26 + p] = (e->flags & DIR_LOCKED) ? '<' : ' ';
    line[31] = 0;
}

void cbm_listing_blocks_free_line(uint8_t* line, uint64_t blocks, bool host) {
    memset(line, ' ', LINE_BYTES);
    put_word(line, 0x0101);
    const char* words = "BLOCKS FREE.";
    // 63999 is the highest line number BASIC accepts. 100000 host blocks become 97 KILO BLOCKS; an
    // image's count is not scaled.
    if (host && blocks > LISTING_NUMBER_MAX) {
        blocks /= 1024;
        words = "KILO BLOCKS FREE.";
        if (blocks > LISTING_NUMBER_MAX) {
            blocks /= 1024;
            words = "MEGA BLOCKS FREE.";
            if (blocks > 0xFFFF) blocks = 0xFFFF;
        }
    }
    put_word(line + 2, unsigned(blocks & 0xFFFF));
    memcpy(line + 4, words, strlen(words));
    // One zero ends the line, the other two are the empty link that ends the program.
    line[29] = 0;
    line[30] = 0;
    line[31] = 0;
}

void cbm_listing_blocks_free(uint8_t* line) {
    if (cbm_drive_mode == DRIVE_MODE_IMAGE) cbm_listing_blocks_free_line(line, uint64_t(d64_blocks_free()), false);
    else cbm_listing_blocks_free_line(line, host_free_blocks(), true);
}

// Returns the bytes put into the buffer, 0 once the listing is complete. Ten matches make 384
// bytes: a page of 256 with the header and seven entries, then 128 with three entries and the last
// line.
int cbm_listing_fill(int channel) {
    uint8_t* page = cbm_channels[channel].buffer;
    int lines = 0;
    if (listing_produced == 0) {
        cbm_listing_header(page);
        listing_produced += LINE_BYTES;
        lines++;
    }
    while (lines < PAGE_LINES && listing_produced < listing_total - LINE_BYTES) {
        int index = listing_cursor - 1;
        while (index < cbm_dir_count && !listing_matches(cbm_dir_table[index])) index++;
        if (index >= cbm_dir_count) {
            // The table was rebuilt under the listing and holds fewer matches: end it here.
            listing_total = listing_produced + LINE_BYTES;
            break;
        }
        cbm_listing_entry(page + LINE_BYTES * lines, &cbm_dir_table[index]);
        // The next search starts at index + 1, stored one higher because 0 means no listing.
        listing_cursor = index + 2;
        listing_produced += LINE_BYTES;
        lines++;
    }
    // If the entries filled the page, this line waits for the next call.
    if (lines < PAGE_LINES && listing_produced == listing_total - LINE_BYTES) {
        cbm_listing_blocks_free(page + LINE_BYTES * lines);
        listing_produced += LINE_BYTES;
        lines++;
    }
    return LINE_BYTES * lines;
}
