// Configuration lookup: command line, environment, /etc/default/c64, built-in default.
#include <cstdlib>
#include <cstring>

#include "app/app.h"

const char* cfg_file_name = "/etc/default/c64";
static char cfg_line[256];

const char* cfg_lookup(const char* key, const char* given, const char* fallback) {
    if (given) return given;
    if (const char* env = getenv(key)) return env;
    // A file that cannot be read (missing, a directory, a FIFO) gives the default, as no file does.
    FILE* cfg_file = app_open_file(cfg_file_name);
    if (!cfg_file) return fallback;
    const char* result = fallback;
    size_t key_length = strlen(key);
    if (key_length > 0) {
        // The first line (or 255-character piece) that begins with the key decides.
        while (app_read_text_line(cfg_file, cfg_line, sizeof cfg_line)) {
            if (strncmp(cfg_line, key, key_length) != 0) continue;
            size_t n = strlen(cfg_line);
            if (n > 0 && cfg_line[n - 1] == '\n') cfg_line[--n] = 0;
            // The character after the key separates it from the value, whatever it is.
            if (n - key_length >= 2) result = cfg_line + key_length + 1;
            break;
        }
    }
    fclose(cfg_file);
    return result;
}
