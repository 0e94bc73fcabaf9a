// The exit paths every subsystem shares.
#include <cstdarg>
#include <cstdlib>

#include "app/app.h"
#include "display/scr.h"
#include "drive/serial/d64.h"
#include "drive/serial/iec.h"
#include "input/kbd.h"
#include "sid/sid.h"

// Each step gives back only what start-up has acquired so far.
void app_shutdown_devices() {
    sid_backend_shutdown();
    sid_backend_postshutdown();
    kbd_remove();
    scr_text_mode();
}

void app_exit(int status) {
    app_shutdown_devices();
    cbm_shutdown();
    // Image blocks the file never took end with the program: said, and the status is 1.
    d64_unmount();
    if (d64_blocks_lost && status == 0) status = 1;
    fflush(stdout);
    exit(status & 0xFF);
}

void app_die(const char* format, ...) {
    fprintf(stderr, "%s: ", app_progname);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    exit(1);
}
