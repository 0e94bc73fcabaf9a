// app_main: options, program identifier, start-up order, the run and the shut-down.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/app.h"
#include "board/board.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "display/scr.h"
#include "drive/serial/d64.h"
#include "drive/serial/iec.h"
#include "input/kbd.h"
#include "pc/pc.h"
#include "sid/sid.h"
#include "vic/vic.h"

// The POSIX scanner: '+' stops glibc from permuting, so scanning ends at the first operand.
static const char APP_OPTIONS[] = "+12a:c:d:e:l:f:F:g:hi:jk:m:qr:su:v:x";

// Most values are kept as pointers into argv, which lasts for the whole run. The disk image name
// and the typed keys are heap copies, because a repeated option frees the earlier one; the last
// one given wins.
static const char* app_parse_options(int argc, char** argv) {
    const char* geometry = nullptr;
    opterr = 1;
    int option;
    while ((option = getopt(argc, argv, APP_OPTIONS)) != -1) {
        switch (option) {
        case '1': joy_keypad_port = &joy_port1; break;
        case '2': joy_keypad_port = &joy_port2; break;
        case 'a': cfg_autoload = optarg; break;
        case 'c': cfg_dir = optarg; break;
        case 'd': free(d64_image_path); d64_image_path = strdup(optarg); break;
        case 'e': cfg_external_rom = optarg; break;
        case 'f': VicFetch = app_parse_number(optarg); break;
        case 'F': VicFetchAdd = app_parse_number(optarg); break;
        case 'g': geometry = optarg; break;
        case 'h': app_usage(stdout);
        case 'i': cfg_rom_image = optarg; break;
        case 'j': break;
        case 'k': free(kbd_typed_keys); kbd_typed_keys = strdup(optarg); break;
        case 'l': cfg_library = optarg; break;
        case 'm': app_parse_number(optarg); break;
        case 'q': SidOff |= 3; break;
        case 'r': Updates = app_parse_number(optarg); break;
        case 's': d1541_slow_mode = 1; break;
        case 'u': Refreshes = app_parse_number(optarg); break;
        // Text without digits parses as 0, so "-v fast", "-v 0" and "-v -5" all end up at 100.
        case 'v': SyncSpeed = app_parse_number(optarg); if (SyncSpeed <= 0) SyncSpeed = 100; break;
        case 'x': mem_io_mirrors = 1; break;
        default: app_usage(stderr);
        }
    }
    return geometry;
}

static const char* app_program_identifier(int argc, char** argv) {
    const char* identifier = nullptr;
    // Without an operand, a program name other than "c64" is the identifier: started through a
    // link called "foo", the program looks up "foo".
    if (optind < argc) identifier = argv[optind++];
    else if (strcmp(app_progname, "c64") != 0) identifier = app_progname;
    if (optind < argc) app_usage(stderr);
    return identifier;
}

void app_enter_library_directory(const char* identifier, bool image_given) {
    if (!identifier || !cfg_dir) return;
    // A name of an image is never entered, also where a directory has it: the drive refuses it.
    if (!d64_image_name(cfg_dir) && chdir(cfg_dir) == 0) return;
    if (!image_given && access(cfg_dir, R_OK) == 0) {
        d64_image_path = strdup(cfg_dir);
        cfg_dir = ".";
        return;
    }
    printf("Can't chdir to '%s'\n", cfg_dir);
}

int app_main(int argc, char** argv) {
    app_progname = app_name_from_path(argc > 0 ? argv[0] : nullptr);
    const char* geometry = app_parse_options(argc, argv);
    const char* identifier = app_program_identifier(argc, argv);
    bool image_given = d64_image_path != nullptr;

    if (const char* dir = cfg_lookup("C64DIR", cfg_dir, nullptr)) {
        if (chdir(dir) != 0) app_die("Can't chdir to '%s'\n", dir);
    }
    if (identifier && lib_lookup(identifier) != 0) app_die("cannot locate '%s'\n", identifier);

    // The exit path of the exit hot keys serves the host too: the end of a timed run, the
    // window's close button, and SIGINT, SIGTERM, SIGHUP and SIGPIPE.
    pc_set_exit_handler(app_exit);

    mem_build_maps();
    mach_power_on();
    rom_load_images();
    iec_install_traps();
    scr_enter_graphics(argc, argv, geometry);
    vic_init();
    kbd_install();
    sid_backend_preinit();
    sid_backend_init();
    app_enter_library_directory(identifier, image_given);
    // Drive 8 serves the directory the machine starts in, the library entry's included.
    cbm_set_served_root(".");
    cpu_reset();
    cpu_run();
    app_exit(0);
}
