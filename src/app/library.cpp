// The program library: identifier, directory or disk image, and keys to type.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/app.h"
#include "input/kbd.h"

namespace {

struct LibEntry {
    const char* identifier;
    const char* directory;
    const char* keys;
};

// Splits one line in place. Returns false for lines that are skipped: empty, comments, a
// missing field, or anything but tabs after the keys.
bool lib_parse_line(char* line, LibEntry* entry) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
    char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0 || *p == '#') return false;
    entry->identifier = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    if (*p == 0) return false;
    *p++ = 0;
    while (*p == '\t') p++;
    if (*p == 0) return false;
    entry->directory = p;
    while (*p && *p != '\t') p++;
    if (*p == 0) return false;
    *p++ = 0;
    while (*p == '\t') p++;
    if (*p == 0) return false;
    entry->keys = p;
    while (*p && *p != '\t') p++;
    if (*p == 0) return true;
    *p++ = 0;
    while (*p == '\t') p++;
    return *p == 0;
}

// Compares with bit 5 cleared on both sides; the given identifier may end in a blank.
bool lib_name_equal(const char* given, const char* name) {
    for (;; given++, name++) {
        if (*name == 0) return ((*given & ~0x20) == 0);
        if ((*given & ~0x20) != (*name & ~0x20)) return false;
    }
}

const char* lib_file_name() { return cfg_lookup("C64LIB", cfg_library, "lib.c64"); }

FILE* lib_open() {
    const char* name = lib_file_name();
    FILE* file = app_open_file(name);
    if (!file) app_die("library '%s' not present.\n", name);
    return file;
}

}  // namespace

void lib_list() {
    int width = 80;
    if (const char* columns = getenv("COLUMNS")) {
        int n = app_parse_number(columns);
        if (n > 0) width = n;
    }
    FILE* file = lib_open();
    char line[256];
    LibEntry entry;
    int column = 0;
    while (app_read_text_line(file, line, sizeof line)) {
        if (!lib_parse_line(line, &entry)) continue;
        printf("%-14s", entry.identifier);
        column += 15;
        if (column + 15 >= width) {
            putchar('\n');
            column = 0;
        } else {
            putchar(' ');
        }
    }
    fclose(file);
    if (column != 0) putchar('\n');
    fflush(stdout);
    exit(0);
}

int lib_lookup(const char* identifier) {
    // The entry's directory, kept here: cfg_dir may also name an option's text, owned by no one.
    static char* directory;
    if (strcasecmp(identifier, "LIST") == 0) lib_list();
    FILE* file = lib_open();
    char line[256];
    LibEntry entry;
    while (app_read_text_line(file, line, sizeof line)) {
        if (!lib_parse_line(line, &entry) || !lib_name_equal(identifier, entry.identifier)) continue;
        free(directory);
        cfg_dir = directory = strdup(entry.directory);
        free(kbd_typed_keys);
        kbd_typed_keys = strdup(entry.keys);
        fclose(file);
        return 0;
    }
    fclose(file);
    return -1;
}
