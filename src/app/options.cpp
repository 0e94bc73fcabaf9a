// Program name, options and the program identifier.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"

// Holds the program name and the start-up settings, which stay null until set so that cfg_lookup
// goes on to its other sources, and parses names and numbers.
const char* app_progname = "c64";
const char* cfg_rom_image;
const char* cfg_autoload;
const char* cfg_dir;
const char* cfg_library;
const char* cfg_external_rom;

const char* app_name_from_path(const char* path) {
    static std::string name;
    if (!path || !*path) path = "c64";
    const char* slash = strrchr(path, '/');
    const char* start = slash ? slash + 1 : path;
    const char* dot = strrchr(start, '.');
    // Just the last dot counts: "a.b.exe" gives "a.b", while "c64.EXE" stays whole.
    size_t length = dot && strcmp(dot, ".exe") == 0 ? size_t(dot - start) : strlen(start);
    name.assign(start, length);
    return name.c_str();
}

int app_parse_number(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // The limit is one above INT_MAX so that "-2147483648" survives the negation; a positive
        // 2147483648 is cut to 2147483647 below.
        if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;   // clamp, no overflow
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return int(value);
}
