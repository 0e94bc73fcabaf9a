// The directory table both back ends fill, the CBM wildcard matcher and the searches over it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "drive/serial/cbm.h"

// Holds the list of files the drive currently offers and finds names in it. A rebuild empties the
// table and lets the image reader or the host scan fill it, depending on the drive mode, so the
// mode must be set first. Two separate lookups run over it: a first/next search with a stored
// pattern, and a single lookup that ties a channel to a host file.
DirEntry* cbm_dir_table;
int cbm_dir_count;
int cbm_dir_found = -1;
static char cbm_search_pattern[CBM_PATTERN_MAX + 1];
static int cbm_search_cursor = -1;
static DirEntry cbm_empty_table[1];

void cbm_out_of_memory() {
    app_shutdown_devices();
    fputs("NO MEM!\n", stderr);
    abort();
}

// The extra zeroed entry makes even a count of 0 a real allocation. Never returns nullptr, as
// cbm_out_of_memory aborts.
DirEntry* cbm_dir_allocate(int count) {
    DirEntry* table = static_cast<DirEntry*>(calloc(size_t(count) + 1, sizeof(DirEntry)));
    if (!table) cbm_out_of_memory();
    return table;
}

void cbm_dir_rebuild() {
    // The empty table is static and must not be freed; any other table stored here has to come
    // from the heap.
    if (cbm_dir_table != cbm_empty_table) free(cbm_dir_table);
    cbm_dir_table = cbm_empty_table;
    cbm_empty_table[0] = DirEntry{};
    cbm_dir_count = 0;
    // Old indices mean nothing in the new table, so a search under way ends here and
    // cbm_dir_find_next gives -1.
    cbm_search_cursor = -1;
    cbm_dir_found = -1;
    if (cbm_drive_mode == DRIVE_MODE_IMAGE) d64_read_directory();
    else if (cbm_drive_mode != DRIVE_MODE_NOT_READY) host_scan_directory();   // not ready: no files
}

static bool same_letter(uint8_t a, uint8_t b) {
    // Ignores bit 0x20, so 'A' (0x41) equals 'a' (0x61). It does so for every byte, not just
    // letters: '[' equals '{'.
    return (a & ~0x20) == (b & ~0x20);
}

int cbm_wildcard_match(const char* name, const char* pattern) {
    for (;; pattern++) {
        uint8_t p = uint8_t(*pattern);
        if (p == 0) return *name == 0;
        if (p == '*') {
            while (pattern[1] == '*') pattern++;
            if (pattern[1] == 0) return 1;
            // Tries the rest of the pattern at each later position: for "A*C" on "ABBC", "C" is
            // tried at "BBC", "BC" and then "C", which matches.
            for (const char* from = name;; from++) {
                if (cbm_wildcard_match(from, pattern + 1)) return 1;
                if (*from == 0) return 0;
            }
        }
        if (p == '?') {
            if (*name == 0) return 0;
            name++;
            continue;
        }
        // A backslash makes the next character plain, so "\*" asks for a real asterisk.
        if (p == '\\') {
            pattern++;
            p = uint8_t(*pattern);
            if (p == 0) return *name == 0;
        }
        // The end of the name is tested first because same_letter takes a zero byte and a space as
        // equal, and the scan would run past the terminator.
        if (*name == 0 || !same_letter(uint8_t(*name), p)) return 0;
        name++;
    }
}

static int cbm_search_from(int index) {
    for (int i = index; i < cbm_dir_count; i++) {
        if (cbm_dir_table[i].type == DIR_TYPE_SCRATCHED) continue;
        if (cbm_wildcard_match(cbm_dir_table[i].name, cbm_search_pattern)) return i;
    }
    return -1;
}

int cbm_dir_find_first(const char* pattern) {
    snprintf(cbm_search_pattern, sizeof cbm_search_pattern, "%s", pattern ? pattern : "");
    cbm_search_cursor = cbm_search_from(0);
    return cbm_search_cursor;
}

// Goes on after the last hit with the stored pattern. After a miss it stays at -1 until a new
// cbm_dir_find_first.
int cbm_dir_find_next() {
    if (cbm_search_cursor < 0) return -1;
    cbm_search_cursor = cbm_search_from(cbm_search_cursor + 1);
    return cbm_search_cursor;
}

// Names on the disk have at most 16 characters, and a longer name given to an OPEN stands for
// its first 16, as the name a SAVE of it wrote. A host file whose own name is longer answers to
// that whole name instead, so two of them that share their first 16 characters stay apart.
static bool cbm_entry_answers(const DirEntry& e, const char* pattern) {
    bool long_host_name = !(e.flags & DIR_HEADER_FILE) && strlen(e.host_name) > size_t(CBM_NAME_MAX);
    if (long_host_name && strlen(pattern) > size_t(CBM_NAME_MAX)) return cbm_wildcard_match(e.host_name, pattern);
    char own[CBM_NAME_MAX + 1];
    snprintf(own, sizeof own, "%s", pattern);
    return cbm_wildcard_match(e.name, own);
}

// Leaves the first/next search alone. On a miss cbm_dir_found is -1 and the channel keeps its old
// host name.
int cbm_dir_find_for_channel(int channel, const char* pattern) {
    cbm_dir_found = -1;
    if (!pattern || !*pattern) return 0;
    for (int i = 0; i < cbm_dir_count; i++) {
        if (cbm_dir_table[i].type == DIR_TYPE_SCRATCHED) continue;
        if (cbm_entry_answers(cbm_dir_table[i], pattern)) {
            cbm_dir_found = i;
            snprintf(cbm_channels[channel].host_name, sizeof cbm_channels[channel].host_name, "%s",
                     cbm_dir_table[i].host_name);
            return 1;
        }
    }
    return 0;
}

bool cbm_known_type(uint8_t type) {
    return cbm_type_word(type) != nullptr;
}

const char* cbm_type_word(uint8_t type) {
    switch (type) {
    case 'P': return "PRG";
    case 'S': return "SEQ";
    case 'U': return "USR";
    case 'D': return "DEL";
    case 'L': return "REL";
    case DIR_TYPE_DIR: return "DIR";
    case DIR_TYPE_BIG: return "BIG";
    default: return nullptr;
    }
}
