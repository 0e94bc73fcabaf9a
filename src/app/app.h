// Start-up, configuration, the program library, the ROM files and the exit paths.
#pragma once
#include <cstdio>

extern const char* app_progname;
extern const char* cfg_rom_image;     // -i, for C64IMAGE
extern const char* cfg_autoload;      // -a, for C64AUTOLOAD
extern const char* cfg_dir;           // -c, for C64DIR; after a library hit, the entry's directory
extern const char* cfg_library;       // -l, for C64LIB
extern const char* cfg_external_rom;  // -e, for C64EXROM

int app_main(int argc, char** argv);
[[noreturn]] void app_exit(int status);
[[noreturn]] void app_die(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void app_usage(FILE* stream);
void app_shutdown_devices();

// The program name from the program path: text after the last "/", without a lower-case ".exe";
// "c64" without a path. The text is the function's own, kept until its next call.
const char* app_name_from_path(const char* path);
// A number option: a signed decimal from its leading digits, 0 without digits, clamped to int.
int app_parse_number(const char* text);

// Option, then environment, then the configuration file, then the default.
const char* cfg_lookup(const char* key, const char* given, const char* fallback);
extern const char* cfg_file_name;     // "/etc/default/c64"; tests point it elsewhere

// Opens a file for reading without text translation; only a regular file opens, and a FIFO or
// device never blocks the open. nullptr with errno on failure (EISDIR, EINVAL: not a file).
FILE* app_open_file(const char* name);

// Opens name, else default_name in its place; when the default is taken instead of another name,
// the error stream says so ("Can't open <what> 'name': reason; using 'default' instead").
// nullptr with errno when neither opens.
FILE* app_open_file_or_default(const char* name, const char* default_name, const char* what);

// Reads one piece of a text line as DOS text mode does (CR before the line end dropped, Ctrl-Z ends
// the file): at most size - 1 characters. Returns false at the end of the file.
bool app_read_text_line(FILE* file, char* buffer, int size);

// Start-up after a library hit: the entry's directory is entered, or, when -d chose no image and
// the entry names an image (its name) or an existing file, that is drive 8's image; else
// "Can't chdir" and the start goes on where it is.
void app_enter_library_directory(const char* identifier, bool image_given);
// Program library: 0 when found (cfg_dir and kbd_typed_keys set), -1 when not; "LIST" lists and exits.
int lib_lookup(const char* identifier);
[[noreturn]] void lib_list();

// The ROM image, external ROM and autoload program.
void rom_load_images();
extern unsigned char rom_external[16384];
