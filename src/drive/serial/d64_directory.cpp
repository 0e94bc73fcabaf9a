// The image's directory chain read into the directory table.
#include <cstring>

#include "drive/serial/cbm.h"

// Reads the mounted image's directory chain into a newly allocated table. The chain is walked
// twice through the same type filter: the first pass only counts, so that the table can be
// allocated, and the second fills it. Visited bits in the shared block flags stop a looping chain
// and are cleared around each walk, while the dirty bits stay as they are. The table and its count
// are published once filling is done.
constexpr int DIR_ENTRY_BYTES = 32;
constexpr int DIR_ENTRIES_PER_BLOCK = 8;
constexpr uint8_t DIR_NAME_PAD = 0xA0;
enum : int { ENTRY_TYPE = 2, ENTRY_TRACK = 3, ENTRY_SECTOR = 4, ENTRY_NAME = 5,
             ENTRY_SIDE_TRACK = 21, ENTRY_SIDE_SECTOR = 22, ENTRY_RECORD = 23, ENTRY_BLOCKS = 30 };
constexpr uint8_t TYPE_MASK = 0x8F, TYPE_LOCKED = 0x40;

// The mask drops the lock bit, so $C2 is tested as $82 and listed; $02, without the top bit, is
// not.
static bool listed_type(uint8_t type_byte) {
    uint8_t t = type_byte & TYPE_MASK;
    return type_byte != 0 && t >= 0x80 && t <= 0x84;
}

static void clear_visited() {
    for (uint8_t& f : d64.block_flags) f &= uint8_t(~D64_BLOCK_VISITED);
}

// Walks the chain from the BAM's link; a chain that loops or leaves the disk simply ends.
template <typename Visit>
static void walk_directory(Visit visit) {
    clear_visited();
    if (!d64.bam) return;
    int track = d64.bam[0], sector = d64.bam[1];
    for (;;) {
        int block = d64_block_index(track, sector);
        if (block < 0 || (d64.block_flags[block] & D64_BLOCK_VISITED)) break;
        d64.block_flags[block] |= D64_BLOCK_VISITED;
        const uint8_t* data = d64_block(track, sector);
        for (int i = 0; i < DIR_ENTRIES_PER_BLOCK; i++) {
            const uint8_t* entry = data + DIR_ENTRY_BYTES * i;
            if (listed_type(entry[ENTRY_TYPE])) visit(entry);
        }
        // A link to track 0 ends the walk, because d64_block_index returns -1 for it.
        track = data[0];
        sector = data[1];
    }
    clear_visited();
}

void d64_read_directory() {
    int count = 0;
    walk_directory([&](const uint8_t*) { count++; });
    DirEntry* table = cbm_dir_allocate(count);
    int filled = 0;
    walk_directory([&](const uint8_t* entry) {
        if (filled >= count) return;
        DirEntry& e = table[filled++];
        int n = 0;
        for (; n < CBM_NAME_MAX && entry[ENTRY_NAME + n] != DIR_NAME_PAD; n++) {
            e.name[n] = char(cbm_from_petscii(entry[ENTRY_NAME + n]));
        }
        e.name[n] = 0;
        e.host_name[0] = 0;
        e.first_track = entry[ENTRY_TRACK];
        e.first_sector = entry[ENTRY_SECTOR];
        e.side_track = entry[ENTRY_SIDE_TRACK];
        e.side_sector = entry[ENTRY_SIDE_SECTOR];
        // The block count is stored low byte first, with 254 data bytes to a block: 3 blocks give
        // 762, even if the last one is partly filled.
        e.size = int64_t(entry[ENTRY_BLOCKS] | entry[ENTRY_BLOCKS + 1] << 8) * 254;
        e.flags = (entry[ENTRY_TYPE] & TYPE_LOCKED) ? DIR_LOCKED : 0;
        static const uint8_t TYPES[5] = {'D', 'S', 'P', 'U', 'L'};   // $80-$84
        e.type = TYPES[(entry[ENTRY_TYPE] & TYPE_MASK) - 0x80];
        e.record_length = e.type == 'L' ? entry[ENTRY_RECORD] : 0;
    });
    table[filled] = DirEntry{};
    cbm_dir_table = table;
    cbm_dir_count = filled;
}
