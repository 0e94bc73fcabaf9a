// The host-directory back end: header files ("C64File"), short host names for new files, the
// directory scan into the table, free space, and the host side of the copy command.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drive/serial/cbm.h"

// Presents the files of a served host directory as CBM files, and gives new files the form in
// which they are recognised again. The scan turns host files into table entries through
// fill_entry, which takes name, type and record length from a header where there is one, and from
// the host name and permission bits otherwise. In the other direction, host_new_file_name picks a
// free host name and host_make_header makes the bytes that go before the data. host_copy_file
// takes an index into the scanned table, so the index holds only until the next scan.
static const char HOST_HEADER_MAGIC[8] = {'C', '6', '4', 'F', 'i', 'l', 'e', 0};
constexpr int HOST_HEADER_NAME = 8;
constexpr int HOST_HEADER_RECORD = 25;
constexpr int HOST_SHORT_MAX = 8;
constexpr int HOST_FILE_NUMBERS = 100;
constexpr int HOST_COPY_PIECE = 1024;
constexpr int64_t HOST_BLOCK_LIMIT = 65535;
constexpr uint64_t HOST_BYTES_PER_BLOCK = 254;
constexpr int REL_RECORD_MAX = 253;
constexpr int OTHERS_EXECUTE = 01, OTHERS_WRITE = 02;

void host_make_header(uint8_t* header, const char* cbm_name, int record_length) {
    // The zeros behind a short name are its end mark when fill_entry reads it back; a name of full
    // length has none.
    memset(header, 0, HOST_HEADER_BYTES);
    memcpy(header, HOST_HEADER_MAGIC, sizeof HOST_HEADER_MAGIC);
    for (int i = 0; cbm_name[i] && i < CBM_NAME_MAX; i++)
        header[HOST_HEADER_NAME + i] = cbm_to_petscii(uint8_t(cbm_name[i]));
    header[HOST_HEADER_RECORD] = uint8_t(record_length);
}

// The letter of a name of the form base.Xnn, or 0.
static int header_name_letter(const char* name) {
    const char* dot = strchr(name, '.');
    if (!dot) return 0;
    // Clearing bit 5 folds lower case to upper: 'p' ($70) becomes 'P' ($50). Only the first dot
    // counts, so "a.b.P00" is tested at 'b' and fails.
    int letter = uint8_t(dot[1]) & ~0x20;
    if (letter != 'D' && letter != 'L' && letter != 'P' && letter != 'S' && letter != 'U') return 0;
    if (dot[2] < '0' || dot[2] > '9' || dot[3] < '0' || dot[3] > '9' || dot[4] != 0) return 0;
    return letter;
}

// The name is tested first, so a file without such an ending is not even opened. Returns the type
// letter, or 0 for a file that is to be treated as plain.
static int read_header(const char* name, uint8_t* header) {
    int letter = header_name_letter(name);
    if (!letter) return 0;
    int fd = dos_open_served(name);
    if (fd < 0) return 0;
    long got = dos_read(fd, header, HOST_HEADER_BYTES);
    dos_close(fd);
    if (got != HOST_HEADER_BYTES || memcmp(header, HOST_HEADER_MAGIC, sizeof HOST_HEADER_MAGIC) != 0) return 0;
    return letter;
}

// The result lies in a static buffer that the next call overwrites. "HELLO WORLD" becomes
// "hello_world", loses the underscore, then the last two vowels one by one, and ends as "hellwrld"
// with 8 characters.
const char* host_short_name(const char* cbm_name) {
    static char short_name[CBM_NAME_MAX + 1];
    int n = 0;
    for (int i = 0; cbm_name[i] && i < CBM_NAME_MAX; i++) {
        char c = cbm_name[i];
        if (c == ' ' || c == '-') short_name[n++] = '_';
        else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) short_name[n++] = c;
        else if (c >= 'A' && c <= 'Z') short_name[n++] = char(c + 0x20);
    }
    short_name[n] = 0;
    // Characters go from the end backwards: underscores, then vowels, then letters, then digits.
    static const char* const CLASSES[4] = {"_", "aeiou", "abcdefghijklmnopqrstuvwxyz", "0123456789"};
    for (const char* cls : CLASSES) {
        for (int i = n - 1; i >= 0 && n > HOST_SHORT_MAX; i--) {
            if (!strchr(cls, short_name[i])) continue;
            // The n - i bytes moved include the terminating zero. Going backwards, a removal
            // shifts only characters this pass has already looked at.
            memmove(short_name + i, short_name + i + 1, size_t(n - i));
            n--;
        }
    }
    if (n == 0) strcpy(short_name, "_");
    return short_name;
}

// Takes the lowest free number: for HELLO of type 'P' it tries "hello.p00", then "hello.p01". The
// name is only found here, not reserved; the caller creates the file.
int host_new_file_name(const char* cbm_name, int type, char* out, int out_size) {
    const char* base = host_short_name(cbm_name);
    for (int number = 0; number < HOST_FILE_NUMBERS; number++) {
        snprintf(out, size_t(out_size), "%s.%c%02d", base, char(type | 0x20), number);
        char existing[DOS_NAME_MAX + 1];
        if (!dos_find_name(out, existing, sizeof existing)) return 0;
    }
    return -1;   // all 100 numbers of this base and type are taken
}

uint64_t host_free_blocks() {
    return dos_free_bytes() / HOST_BYTES_PER_BLOCK;
}

const char* host_disk_name() {
    return "dos";
}

// A plain file typed REL must carry "r64" and its record length.
static int plain_record_length(const char* name) {
    int fd = dos_open_served(name);
    if (fd < 0) return 0;
    uint8_t head[4];
    long got = dos_read(fd, head, sizeof head);
    dos_close(fd);
    // The length byte must be 1 to 253. Since 0 is no valid length, it can stand for failure here.
    if (got != 4 || memcmp(head, "r64", 3) != 0 || head[3] < 1 || head[3] > REL_RECORD_MAX) return 0;
    return head[3];
}

static void copy_name(char* to, const char* from, int max) {
    int i = 0;
    for (; from[i] && i < max; i++) to[i] = from[i];
    to[i] = 0;
}

// Returns false for a file that must not appear in the directory; the entry may then be partly
// filled.
static bool fill_entry(DirEntry& e, const DosDirEntry& file) {
    e = DirEntry{};
    snprintf(e.host_name, sizeof e.host_name, "%s", file.name);
    uint8_t header[HOST_HEADER_BYTES];
    int letter = file.is_directory ? 0 : read_header(file.name, header);
    if (letter) {
        e.type = uint8_t(letter);
        e.flags = DIR_HEADER_FILE;
        // The size counts data only; a file that is nothing but a header has size 0.
        e.size = file.size > HOST_HEADER_BYTES ? file.size - HOST_HEADER_BYTES : 0;
        int i = 0;
        for (; i < CBM_NAME_MAX && header[HOST_HEADER_NAME + i]; i++)
            e.name[i] = char(cbm_from_petscii(header[HOST_HEADER_NAME + i]));
        e.name[i] = 0;
        e.record_length = letter == 'L' ? header[HOST_HEADER_RECORD] : 0;
    } else {
        copy_name(e.name, file.name, CBM_NAME_MAX);
        e.size = file.size;
        if (file.is_directory) e.type = DIR_TYPE_DIR;
        else if ((file.size + HOST_BYTES_PER_BLOCK - 1) / HOST_BYTES_PER_BLOCK > HOST_BLOCK_LIMIT) e.type = DIR_TYPE_BIG;
        else if ((file.mode & 0777) == 0) e.type = 'D';
        else {
            static const uint8_t BY_OTHERS_BITS[4] = {'P', 'S', 'U', 'L'};   // none, x, w, w+x
            // Mode 0644 gives index 0 and 'P', 0645 gives 1 and 'S', 0646 gives 2 and 'U', 0647
            // gives 3 and 'L'.
            e.type = BY_OTHERS_BITS[(file.mode & OTHERS_EXECUTE ? 1 : 0) | (file.mode & OTHERS_WRITE ? 2 : 0)];
        }
        if (e.type == 'L') {
            e.record_length = uint8_t(plain_record_length(file.name));
            if (!e.record_length) return false;
        }
    }
    if (!(file.mode & DOS_MODE_OWNER_WRITE)) e.flags |= DIR_LOCKED;
    return true;
}

int host_scan_directory() {
    cbm_drive_mode = DRIVE_MODE_HOST;
    DosDirEntry* files = nullptr;
    int count = dos_list_directory(&files);
    if (count == -2) cbm_out_of_memory();
    // The old table and its count are still in place at this return.
    if (count < 0) return 0;
    DirEntry* table = cbm_dir_allocate(count);
    int filled = 0;
    for (int i = 0; i < count; i++) {
        // A rejected file does not advance filled, so the next one overwrites its slot.
        if (fill_entry(table[filled], files[i])) filled++;
    }
    // This empty entry ends the table, which therefore needs room for count + 1 entries.
    table[filled] = DirEntry{};
    free(files);
    cbm_dir_table = table;
    cbm_dir_count = filled;
    return 1;
}

// Returns 0 when done, 1 if the source cannot be opened, 2 if the target cannot be created, 3 if
// the copy is refused, 4 for a read, write or replace error, 5 when the host is full.
int host_copy_file(const char* destination, int entry, const DirEntry* existing) {
    const DirEntry& e = cbm_dir_table[entry];
    if (cbm_drive_mode == DRIVE_MODE_IMAGE || (e.flags & DIR_HEADER_FILE)) return 3;
    int source = dos_open_served(e.host_name);
    if (source < 0) return 1;
    // A file that is replaced stays as it is until its copy is complete beside it.
    char replacement[DOS_NAME_MAX + 1];
    int target = existing ? dos_create_replacement(replacement, sizeof replacement) : dos_create(destination);
    const char* written = existing ? replacement : destination;
    if (target < 0) {
        // errno is read before dos_close can change it.
        int result = errno == ENOSPC ? 5 : 2;
        dos_close(source);
        return result;
    }
    int result = 0;
    // A header file keeps its form: the new bytes follow a header with its C64 name.
    if (existing && (existing->flags & DIR_HEADER_FILE)) {
        uint8_t header[HOST_HEADER_BYTES];
        host_make_header(header, existing->name, existing->record_length);
        if (dos_write(target, header, sizeof header) != long(sizeof header)) result = errno == ENOSPC ? 5 : 4;
    }
    uint8_t piece[HOST_COPY_PIECE];
    while (result == 0) {
        long got = dos_read(source, piece, sizeof piece);
        if (got < 0) {
            result = 4;
            break;
        }
        if (got == 0) break;
        if (dos_write(target, piece, size_t(got)) != got) {
            result = errno == ENOSPC ? 5 : 4;
            break;
        }
        if (got < long(sizeof piece)) break;
    }
    dos_close(source);
    // Closing can still report a failed write, so it is checked before the old file is replaced;
    // an earlier error keeps its code.
    if (dos_close(target) != 0 && result == 0) result = errno == ENOSPC ? 5 : 4;
    if (result == 0 && existing && dos_replace(replacement, destination) != 0) result = 4;
    // What is removed is the new file, never the one that was to be replaced.
    if (result != 0) dos_unlink(written);
    return result;
}
