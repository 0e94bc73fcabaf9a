// The usage text.
#include <cstdlib>
#include <unistd.h>

#include "app/app.h"
#include "pc/pc.h"

// Options are handled in order, so the values shown reflect only those before -h: "-l my.lib -h"
// shows my.lib, "-h -l my.lib" does not.
void app_usage(FILE* stream) {
    fprintf(stream, "Palomir %s, a PAL Commodore 64 emulator (built %s)\n", PALOMIR_VERSION,
            PALOMIR_BUILD_DATE);
    fprintf(stream,
            "Usage: %s [-1] [-2] [-a n] [-c n] [-d n] [-e n] [-f n] [-F n] [-g g] [-h]\n"
            "\t[-i n] [-j] [-l lib] [-q] [-r n ] [-u n] [-v n] [progid]\n",
            app_progname);
    // This goes through fputs because the text holds a bare "n% of", which a format string would
    // take as a conversion.
    fputs("\t-1 -2\tUse keypad for joystick 1 or 2.\n"
          "\t-a name\tPath and name of the C64 autoload file.\n"
          "\t-c dir\tChange directory to dir for the emulator.\n"
          "\t-d file\tUse file as diskette image.\n"
          "\t-e name\tPath and name of the C64 external ROM image.\n"
          "\t-f n\tVIC fetch to irq position.\n"
          "\t-F n\tAdd to VIC fetch to irq position for read.\n"
          "\t-g g\tGeometry of the X11 window.\n"
          "\t-h\tPrint this help page.\n"
          "\t-i name\tPath and name of the C64 ROM image.\n"
          "\t-j\tUse digital hardware joystick.\n"
          "\t-l lib\tSpecify name of library database.\n"
          "\t-k keys\tC64 Keyboard input.\n"
          "\t-q\tQuiet, no sound emulation\n"
          "\t-s\tSlow, fast-loader 1541 emulation\n"
          "\t-r n\tDisplay emulation recalculation (every n frames).\n"
          "\t-u n\tUpdate rate of X-display (see -r).\n"
          "\t-v n\tVideosync emulator to n% of the original speed.\n"
          "\tprogid\tProgram identifier to lookup in library file.\n",
          stream);
    // The pause needs a terminal on both sides, so redirected input or output never waits for a
    // key. The prompt has no line end and is flushed explicitly.
    if (isatty(STDIN_FILENO) && isatty(fileno(stream))) {
        fputs("[PRESS RETURN TO CONTINUE]", stream);
        fflush(stream);
        pc_console_getchar();
    }
    fputs("Environment:\t  C64IMAGE, C64AUTOLOAD, C64DIR, C64LIB, C64EXROM.\n"
          "/etc/default/c64: C64IMAGE, C64AUTOLOAD, C64DIR, C64LIB, C64EXROM.\n"
          "Current Values:\n",
          stream);
    // One call per value: a value from the configuration file lies in a buffer that the next
    // cfg_lookup overwrites, so gathering several before printing would show wrong text.
    fprintf(stream, "C64IMAGE=%s\n", cfg_lookup("C64IMAGE", cfg_rom_image, "romimage.c64"));
    fprintf(stream, "C64AUTOLOAD=%s\n", cfg_lookup("C64AUTOLOAD", cfg_autoload, "autoload.c64"));
    fprintf(stream, "C64DIR=%s\n", cfg_lookup("C64DIR", cfg_dir, "."));
    fprintf(stream, "C64LIB=%s\n", cfg_lookup("C64LIB", cfg_library, "lib.c64"));
    fprintf(stream, "C64EXROM=%s\n", cfg_lookup("C64EXROM", cfg_external_rom, "external.c64"));
    fflush(stream);
    // Help asked for with -h goes to stdout and counts as success; a usage error goes to stderr
    // and ends with status 1.
    exit(stream == stdout ? 0 : 1);
}
