// Start-up, configuration and the exit paths.
#pragma once
#include <cstdio>

extern const char* app_progname;
extern const char* cfg_rom_image;
extern const char* cfg_autoload;
extern const char* cfg_dir;
extern const char* cfg_library;
extern const char* cfg_external_rom;

int app_main(int argc, char** argv);
[[noreturn]] void app_exit(int status);
[[noreturn]] void app_die(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void app_usage(FILE* stream);
void app_shutdown_devices();
void app_signal_report(int signal);

// Option, then environment, then /etc/default/c64, then the default.
const char* cfg_lookup(const char* key, const char* given, const char* fallback);
// The configuration file cfg_lookup reads (tests point it elsewhere).
extern const char* cfg_file_name;
