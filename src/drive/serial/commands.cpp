// The DOS commands written to channel 15: dispatch, and the file commands (change, scratch,
// rename, copy). Block commands are in block_commands.cpp.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "display/scr.h"
#include "drive/serial/cbm.h"

// Status numbers passed to cbm_set_error. ERR_SCRATCHED reports success too and carries the number
// of deleted files in the track field.
enum : int {
    ERR_OK = 0, ERR_SCRATCHED = 1, ERR_UNIMPLEMENTED = 3, ERR_WRITE = 25, ERR_WRITE_PROTECT = 26,
    ERR_SYNTAX = 30, ERR_SYNTAX_COMMAND = 31, ERR_SYNTAX_NO_COLON = 34, ERR_NOT_FOUND = 62,
    ERR_EXISTS = 63, ERR_TYPE_MISMATCH = 64, ERR_DISK_FULL = 72, ERR_NOT_READY = 74,
};
constexpr int CBM_DEVICE_MAX = 30;
constexpr int CBM_NUMBER_LIMIT = 99999;   // digits beyond this saturate

static void set_ok() {
    cbm_set_error(ERR_OK, 0, 0);
}

// Text after the first ":", or nullptr with 34 (no ":") or 30 (nothing after it) set.
static char* command_argument(char* text) {
    // The first colon decides and whatever stands before it is ignored, so "S:NAME" and "S0:NAME"
    // both yield "NAME". The result points into the caller's buffer, which the commands go on to
    // edit in place.
    char* colon = strchr(text, ':');
    if (!colon) {
        cbm_set_error(ERR_SYNTAX_NO_COLON, 0, 0);
        return nullptr;
    }
    if (colon[1] == 0) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return nullptr;
    }
    return colon + 1;
}

static void cut(char* text, int length) {
    if (int(strlen(text)) > length) text[length] = 0;
}

// The comma test is optional because copy answers a comma in the old name with its own error
// before it calls this.
static bool has_pattern_characters(const char* name, bool comma) {
    return strchr(name, '*') || strchr(name, '?') || (comma && strchr(name, ','));
}

// Reads one decimal argument and moves the cursor past it, or returns -1 and leaves the cursor
// where it was. The first argument may follow a colon but not a comma, a later one a comma but not
// a colon: from ":5,12" a call with `first` set gives 5 and leaves ",12", then a call with `first`
// 0 gives 12.
int cbm_parse_number(const char** cursor, int first) {
    const char* p = *cursor;
    if (*p == (first ? ',' : ':')) return -1;
    if (*p == ':' || *p == ',') {
        p++;
        if (*p != ' ' && *p != 0x1D && !(*p >= '0' && *p <= '9')) return -1;
    }
    while (*p == ' ' || *p == 0x1D) p++;
    if (!(*p >= '0' && *p <= '9')) return -1;
    int value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Testing before multiplying bounds the value at 99998 * 10 + 9 = 999989 before the clamp,
        // so a long run of digits cannot overflow the int. The surplus digits are still consumed,
        // which leaves the cursor on the next separator.
        if (value < CBM_NUMBER_LIMIT) value = value * 10 + (*p - '0');
        if (value > CBM_NUMBER_LIMIT) value = CBM_NUMBER_LIMIT;
    }
    *cursor = p;
    return value;
}

// ---- Change: directory or image ----

static int change_to_directory(const char* path) {
    // This comes before any state is changed, so a failure leaves the current directory or image
    // served as before.
    if (chdir(path) != 0) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 0;
    }
    free(d64_image_path);
    d64_image_path = nullptr;
    d64_unmount();
    cbm_drive_mode = DRIVE_MODE_HOST;
    cbm_dir_rebuild();
    set_ok();
    return 1;
}

// An image that is there but refused leaves the drive serving nothing: the C64's writes must
// never land on the files beside the image it asked for. -1 then.
static int change_to_image(const char* path) {
    // The copy is made before the old string is freed, so `path` may be d64_image_path itself. The
    // mount takes no argument, so the new path has to be in place before it is called.
    char* copy = strdup(path);
    if (!copy) cbm_out_of_memory();
    free(d64_image_path);
    d64_image_path = copy;
    if (!d64_mount()) {
        cbm_image_refused(true);
        return -1;
    }
    cbm_drive_mode = DRIVE_MODE_IMAGE;
    cbm_dir_rebuild();
    set_ok();
    return 1;
}

// 1 changed; 0 nothing there (62, what was served stays); -1 image refused. Whatever is there is
// an image unless it is a directory without an image's name: a FIFO, a device or a directory
// named "disk2.d64" is refused as an image, as every other way of choosing one refuses it.
static int change_to(const char* path) {
    DosDirEntry entry;
    if (dos_stat(path, &entry) != 0) {
        if (errno != EINVAL) {
            cbm_set_error(ERR_NOT_FOUND, 0, 0);
            return 0;
        }
        entry.is_directory = 0;   // there, but neither a file nor a directory
    }
    return entry.is_directory && !d64_image_name(path) ? change_to_directory(path) : change_to_image(path);
}

// The path is converted before it is checked: a leading backslash has become "/" by the time the
// absolute-path test runs, so "G:\GAMES" is refused with 62.
int cbm_cmd_change(char* text) {
    char* path = command_argument(text);
    if (!path) return 0;
    cbm_map_from_petscii(path);
    for (char* p = path; *p; p++) if (*p == '\\') *p = '/';   // DOS separators
    // Never outside the served root: no absolute path, no drive letter, nothing resolving out.
    if (path[0] == '/' || (path[0] && path[1] == ':')) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 0;
    }
    char resolved[DOS_PATH_MAX];
    // The root test has to see the name that will really be opened, so the case is resolved first
    // and both the test and the change use `resolved`.
    dos_resolve_case(path, resolved, sizeof resolved);
    if (!dos_inside_root(resolved)) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 0;
    }
    // A refused image (-1) counts as failure here as well; its error is already set.
    return change_to(resolved) > 0 ? 1 : 0;
}

// Unlike the C64's own change command, this one may leave the served root. When the new directory
// lies outside it, the root moves there and later "G:" commands are confined to the new place; a
// directory inside the root leaves the root alone, so the C64 can still go back up.
int cbm_host_change(const char* path) {
    int result = change_to(path);
    if (result > 0 && cbm_drive_mode == DRIVE_MODE_HOST && !dos_inside_root(".")) cbm_set_served_root(".");
    return result;
}

// ---- Scratch ----

int cbm_cmd_scratch(char* text) {
    char* patterns = command_argument(text);
    if (!patterns) return 0;
    // Image entries have an empty host name, and the deletion below works on host files.
    if (cbm_drive_mode == DRIVE_MODE_IMAGE) {
        cbm_set_error(ERR_UNIMPLEMENTED, 0, 0);
        return 0;
    }
    cbm_map_from_petscii(patterns);
    int scratched = 0, failed = 0;
    char* next = patterns;
    while (next) {
        char* pattern = next;
        // Each pattern is cut off at its comma before "=" is looked for, so a type filter belongs
        // to its own pattern: "S:A*,B=P" deletes every type matching "A*" but only type P for "B".
        next = strchr(pattern, ',');
        if (next) *next++ = 0;
        int filter = 0;
        if (char* equals = strchr(pattern, '=')) {
            *equals = 0;
            // The mask folds letter case, as 0x70 ("p") and 0xD0 both become 0x50 ("P"). A missing
            // letter gives 0, which fails the test below.
            filter = uint8_t(equals[1]) & 0x5F;
            if (filter != 'D' && filter != 'L' && filter != 'P' && filter != 'S' && filter != 'U') {
                // Earlier patterns may already have deleted files, so the table must be brought up
                // to date even though the command ends in an error.
                if (scratched) cbm_dir_rebuild();
                cbm_set_error(ERR_SYNTAX_NO_COLON, 0, 0);
                return 0;
            }
        }
        cut(pattern, CBM_NAME_MAX);
        for (int i = cbm_dir_find_first(pattern); i >= 0; i = cbm_dir_find_next()) {
            DirEntry& e = cbm_dir_table[i];
            if ((filter && e.type != filter) || (e.flags & DIR_LOCKED)) continue;
            if (e.type == DIR_TYPE_DIR) continue;   // a directory is never removed
            if (dos_unlink(e.host_name) != 0) {
                failed = 1;
                continue;
            }
            // The entry is marked and not removed, so table indices hold while the search goes on;
            // the rebuild waits until the patterns are done.
            e.type = DIR_TYPE_SCRATCHED;
            scratched++;
        }
    }
    if (scratched) cbm_dir_rebuild();
    // One failed deletion turns the answer into 25, still with the count of those that succeeded.
    // No match at all is no error: it answers 1 with a count of 0.
    if (failed) cbm_set_error(ERR_WRITE, scratched, 0);
    else cbm_set_error(ERR_SCRATCHED, scratched, 0);
    return 1;
}

// ---- Rename and copy: "new=old" ----

// Splits "new=old" at the "="; the old name loses a drive prefix. nullptr with the error set.
static char* split_names(char* names, char** old_name) {
    // Works in place: "NEW=0:OLD" becomes the two strings "NEW" and "OLD". An empty new name is
    // not caught here; the caller's name check has to deal with it.
    char* equals = strchr(names, '=');
    if (!equals) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return nullptr;
    }
    *equals = 0;
    char* old = equals + 1;
    if (char* colon = strchr(old, ':')) old = colon + 1;
    if (*old == 0) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return nullptr;
    }
    *old_name = old;
    return names;
}

int cbm_cmd_rename(char* text) {
    char* names = command_argument(text);
    if (!names) return 0;
    char* old_name;
    char* new_name = split_names(names, &old_name);
    if (!new_name) return 0;
    cbm_map_from_petscii(new_name);
    cbm_map_from_petscii(old_name);
    cut(new_name, CBM_NAME_MAX);
    cut(old_name, CBM_NAME_MAX);
    if (has_pattern_characters(new_name, true) || has_pattern_characters(old_name, true) ||
        !dos_valid_component(new_name, strlen(new_name))) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return 0;
    }
    // The new name is looked up first, so 63 wins over 62 when the old name is missing too, and
    // renaming a file to its own name answers 63.
    if (cbm_dir_find_first(new_name) >= 0) {
        cbm_set_error(ERR_EXISTS, 0, 0);
        return 0;
    }
    int old_index = cbm_dir_find_first(old_name);
    if (old_index < 0) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 0;
    }
    const DirEntry& old_entry = cbm_dir_table[old_index];
    // A header file carries its C64 name inside, so renaming the host file would not change the
    // name the C64 sees.
    if (cbm_drive_mode == DRIVE_MODE_IMAGE || (old_entry.flags & DIR_HEADER_FILE)) {
        cbm_set_error(ERR_UNIMPLEMENTED, 0, 0);
        return 0;
    }
    // The table is left stale here; the dispatcher rebuilds it when this returns 1.
    if (dos_rename(old_entry.host_name, new_name) != 0) {
        cbm_set_error(errno == EEXIST ? ERR_EXISTS : ERR_WRITE, 0, 0);
        return 0;
    }
    set_ok();
    return 1;
}

int cbm_cmd_copy(char* text) {
    char* names = command_argument(text);
    if (!names) return 0;
    char* equals = strchr(names, '=');
    if (!equals) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return 0;
    }
    if (equals[1] == 0) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 0;
    }
    *equals = 0;
    char* new_name = names;
    char* old_name = equals + 1;
    int replace = 0;
    if (*new_name == '@') {
        replace = 1;
        new_name++;
    }
    // The "@" has been skipped by now, so it does not count towards the 16 characters.
    cut(new_name, CBM_NAME_MAX);
    cbm_map_from_petscii(new_name);
    if (has_pattern_characters(new_name, true) || !dos_valid_component(new_name, strlen(new_name))) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return 0;
    }
    // Joining several files, as in "NEW=A,B", is answered with 3.
    if (strchr(old_name, ',')) {
        cbm_set_error(ERR_UNIMPLEMENTED, 0, 0);
        return 0;
    }
    if (char* colon = strchr(old_name, ':')) old_name = colon + 1;
    if (*old_name == 0) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 0;
    }
    cut(old_name, CBM_NAME_MAX);
    cbm_map_from_petscii(old_name);
    if (has_pattern_characters(old_name, false)) {
        cbm_set_error(ERR_SYNTAX, 0, 0);
        return 0;
    }
    int existing = cbm_dir_find_first(new_name);
    char destination[DOS_NAME_MAX + 1];
    snprintf(destination, sizeof destination, "%s", new_name);
    if (existing >= 0) {
        if (!replace) {
            cbm_set_error(ERR_EXISTS, 0, 0);
            return 0;
        }
        if (cbm_dir_table[existing].flags & DIR_LOCKED) {
            cbm_set_error(ERR_WRITE_PROTECT, 0, 0);
            return 0;
        }
        if (cbm_dir_table[existing].type == DIR_TYPE_DIR) {
            cbm_set_error(ERR_TYPE_MISMATCH, 0, 0);
            return 0;
        }
        // Replacing goes to the host file behind the entry, whose name can differ from the C64
        // name and be longer than 16 characters.
        snprintf(destination, sizeof destination, "%s", cbm_dir_table[existing].host_name);
    }
    int source = cbm_dir_find_first(old_name);
    if (source < 0) {
        cbm_set_error(ERR_NOT_FOUND, 0, 0);
        return 0;
    }
    // This reference and the two indices stay usable because nothing rebuilds the table before the
    // copy is done.
    const DirEntry& from = cbm_dir_table[source];
    if (from.type == DIR_TYPE_DIR) {
        cbm_set_error(ERR_TYPE_MISMATCH, 0, 0);
        return 0;
    }
    if (existing == source) {   // onto itself: emptying the target would destroy the source
        cbm_set_error(ERR_EXISTS, 0, 0);
        return 0;
    }
    // Results 2 (destination not made) and 4 (write error) share the default answer, 25.
    switch (host_copy_file(destination, source, existing >= 0 ? &cbm_dir_table[existing] : nullptr)) {
    case 0: set_ok(); return 1;
    case 1: cbm_set_error(ERR_NOT_FOUND, 0, 0); return 0;
    case 3: cbm_set_error(ERR_UNIMPLEMENTED, 0, 0); return 0;
    case 5: cbm_set_error(ERR_DISK_FULL, 0, 0); return 0;
    default: cbm_set_error(ERR_WRITE, 0, 0); return 0;
    }
}

// ---- Dispatch ----

static void fast_loader_notice() {
    scr_show_status("FAST-LOADER detected", CBM_STATUS_FRAMES);
    cbm_set_error(ERR_UNIMPLEMENTED, 0, 0);
}

static void cbm_command_user(char* text) {
    char second = text[1];
    if (second == 'J' || second == ':') {
        cbm_reset();
    } else if (second == '9' || second == 'I') {
        set_ok();
    } else if (second == '1' || second == 'A') {
        if (cbm_cmd_block_read(text + 2, 0)) set_ok();
    } else if (second == '2' || second == 'B') {
        if (cbm_cmd_block_write(text + 2, 0)) set_ok();
    } else if (second == '0' && text[2] == '>') {
        // The device number is a raw byte, not digits: CHR$(9) selects 9, while the character "9"
        // is 57 and is refused. The unsigned cast keeps bytes from 128 up from passing the limit
        // as negative numbers.
        int device = uint8_t(text[3]);
        if (device > CBM_DEVICE_MAX) {
            cbm_set_error(ERR_SYNTAX_COMMAND, 0, 0);
            return;
        }
        cbm_device_number = device;
        set_ok();
    } else {
        cbm_set_error(ERR_SYNTAX_COMMAND, 0, 0);
    }
}

static void cbm_command_block(char* text) {
    // Only the letter after the dash selects the command, so "B-R" and "BLOCK-READ" are the same.
    // Allocate and free return nothing and get no set_ok here.
    char* dash = strchr(text, '-');
    if (!dash) {
        cbm_set_error(ERR_SYNTAX_COMMAND, 0, 0);
        return;
    }
    switch (dash[1]) {
    case 'A': cbm_cmd_block_allocate(dash + 1); break;
    case 'F': cbm_cmd_block_free(dash + 1); break;
    case 'P': if (cbm_cmd_block_pointer(dash + 1)) set_ok(); break;
    case 'R': if (cbm_cmd_block_read(dash + 1, 1)) set_ok(); break;
    case 'W': if (cbm_cmd_block_write(dash + 1, 1)) set_ok(); break;
    case 'E': fast_loader_notice(); break;
    default: cbm_set_error(ERR_SYNTAX_COMMAND, 0, 0); break;
    }
}

// Commands that work on the disk's files or blocks; a drive that is not ready answers 74 to them.
static bool needs_disk(const char* text) {
    // strchr also matches the terminating zero, so text[0] must not be 0 on entry; the caller
    // tests that, and text[1] is tested below. "G" is absent from the list, so a drive that is not
    // ready can still be given another directory or image.
    if (strchr("SRCINV", text[0])) return true;
    if (text[0] == 'U') return text[1] && strchr("1A2B", text[1]);
    if (text[0] == 'B') {
        const char* dash = strchr(text, '-');
        return dash && dash[1] != 'E';
    }
    return false;
}

void cbm_execute_command(const char* command, int length) {
    // The handlers cut their text apart in place, so they get a private, terminated copy. Bytes
    // past 63 are dropped, and a negative length becomes 0 before it could turn into a huge
    // size_t.
    char text[CBM_COMMAND_MAX + 1];
    if (length > CBM_COMMAND_MAX) length = CBM_COMMAND_MAX;
    if (length < 0) length = 0;
    memcpy(text, command, size_t(length));
    text[length] = 0;
    if (cbm_drive_mode == DRIVE_MODE_NOT_READY && text[0] && needs_disk(text)) {
        cbm_set_error(ERR_NOT_READY, 0, 0);
        return;
    }
    switch (text[0]) {
    case 0: cbm_set_error(ERR_SYNTAX_COMMAND, 0, 0); break;
    case 'U': cbm_command_user(text); break;
    // These three only answer OK; "N" formats nothing.
    case 'I': case 'N': case 'V': set_ok(); break;
    case 'G': cbm_cmd_change(text); break;
    // Scratch and change rebuild the directory table themselves, while rename and copy leave that
    // to the dispatcher.
    case 'S': cbm_cmd_scratch(text); break;
    case 'R': if (cbm_cmd_rename(text)) cbm_dir_rebuild(); break;
    case 'C': if (cbm_cmd_copy(text)) cbm_dir_rebuild(); break;
    case 'P': cbm_set_error(ERR_UNIMPLEMENTED, 0, 0); break;
    case 'M': fast_loader_notice(); break;
    case 'B': cbm_command_block(text); break;
    default: cbm_set_error(ERR_SYNTAX_COMMAND, 0, 0); break;
    }
}
