/*
 * Gives the interface minimal bodies: app_main returns 0 at once, the exit calls end the process
 * silently, and cfg_lookup weighs only the given value and the fallback.
 */
#include "app/app.h"
#include <cstdlib>
const char* app_progname = "c64";
const char* cfg_rom_image; const char* cfg_autoload; const char* cfg_dir; const char* cfg_library; const char* cfg_external_rom;
const char* cfg_file_name = "/etc/default/c64";
int app_main(int, char**) { return 0; }
void app_exit(int s) { exit(s); }
void app_die(const char*, ...) { exit(1); }
void app_usage(FILE*) { exit(0); }
void app_shutdown_devices() {}
void app_signal_report(int) {}
const char* cfg_lookup(const char*, const char* g, const char* d) { return g ? g : d; }
