// The file commands: the drive's working directory or disk image (w) and loading a file
// through the drive emulation's bus entry points (l).
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/mem.h"
#include "drive/serial/iec.h"
#include "monitor/mon.h"

constexpr int MON_DEVICE = 8;
constexpr int IEC_EOF = 0x40;

static const char* skip_blanks(const char* text) {
    while (*text == ' ' || *text == '\t') text++;
    return text;
}

void mon_working_dir(char* line, char* args) {
    const char* path = skip_blanks(args);
    if (*path) {
        // A path named on the console is a host path, used as given.
        if (cbm_host_change(path) <= 0) printf("Can't change directory/image to `%s'\n", path);
        else if (d64_image_path) printf("New working floppy image `%s'\n", path);
        else printf("New working directory `%s'\n", path);
        return;
    }
    if (d64_image_path) {
        printf("Current working floppy image `%s'\n", d64_image_path);
    } else if (getcwd(line, MON_LINE_SIZE)) {
        printf("Current working directory `%s'\n", line);
    } else {
        printf("Current working directory is too long to show\n");
    }
}

void mon_load_file(const char* args) {
    const char* name = skip_blanks(args);
    iec_listen(MON_DEVICE);
    iec_seclisten(0xF0);
    for (; *name; name++) iec_iecout(uint8_t(*name));
    iec_unlisten();
    if (iec_status != 0) {
        printf("Can't open file!\n");
        return;
    }
    iec_talk(MON_DEVICE);
    iec_sectalk(0);
    uint32_t address = uint32_t(iec_iecin());
    if (iec_status != 0) {
        printf("Can't open file!\n");
        return;
    }
    address |= uint32_t(iec_iecin()) << 8;
    printf("From $%04X ", address);
    // The byte that arrives with the end-of-file bit is the last one. A failure without that
    // bit also ends the load, rather than reading on for ever.
    while (!(iec_status & IEC_EOF)) {
        uint8_t byte = uint8_t(iec_iecin());
        if (iec_status & ~IEC_EOF) break;
        mem_write(address & 0xFFFF, byte);
        address++;
    }
    printf(" to $%04X\n", address);
    iec_untalk();
}
