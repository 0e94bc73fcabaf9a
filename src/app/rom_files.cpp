// The ROM image, the external ROM and the autoload program.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "core/mem.h"
#include "pc/dos_files.h"

unsigned char rom_external[16384];

// Only 16348 bytes of a long external ROM file are read (not 16384).
static const size_t ROM_EXTERNAL_READ = 16348;

static size_t rom_read(FILE* file, void* buffer, size_t size) {
    return fread(buffer, 1, size, file);
}

static void rom_fail(FILE* file, const char* message) {
    fclose(file);
    fputs(message, stdout);
    app_exit(1);
}

// The plain default name in the working directory first, then the configured one. The default
// file is optional: when it is missing nothing is loaded. Any other name that cannot be opened,
// and a default name that is there but no file, ends the start-up.
static FILE* rom_open_optional(const char* key, const char* given, const char* default_name, const char* what) {
    const char* name = cfg_lookup(key, given, default_name);
    FILE* file = app_open_file(default_name);
    if (file) return file;
    int error = errno;
    if (strcmp(name, default_name) != 0) {
        file = app_open_file(name);
        if (file) return file;
        error = errno;
    } else if (error == ENOENT) {
        return nullptr;
    }
    printf("Can't open %s '%s': %s\n", what, name, dos_error_text(error));
    app_exit(1);
}

static void rom_load_image() {
    FILE* file = app_open_file_or_default(cfg_lookup("C64IMAGE", cfg_rom_image, "romimage.c64"), "romimage.c64",
                                          "ROM image");
    if (!file) {
        fputs("Can't find C64 ROM images\n", stdout);
        app_exit(1);
    }
    if (rom_read(file, mem_basic_rom, sizeof mem_basic_rom) != sizeof mem_basic_rom)
        rom_fail(file, "Read error: Basic ROM\n");
    if (rom_read(file, mem_kernal_rom, sizeof mem_kernal_rom) != sizeof mem_kernal_rom)
        rom_fail(file, "Read error: Kernel ROM\n");
    if (rom_read(file, mem_char_rom, sizeof mem_char_rom) != sizeof mem_char_rom)
        rom_fail(file, "Read error: Character ROM\n");
    fclose(file);
}

static void rom_load_external() {
    FILE* file = rom_open_optional("C64EXROM", cfg_external_rom, "external.c64", "external ROM");
    if (!file) return;
    size_t n = rom_read(file, rom_external, ROM_EXTERNAL_READ);
    if (n != 8192 && n != ROM_EXTERNAL_READ) rom_fail(file, "Read error: External ROM\n");
    fclose(file);
}

static void rom_load_autoload() {
    FILE* file = rom_open_optional("C64AUTOLOAD", cfg_autoload, "autoload.c64", "autoload file");
    if (!file) return;
    unsigned char address_bytes[2];
    if (rom_read(file, address_bytes, 2) == 2) {
        uint32_t address = address_bytes[0] | address_bytes[1] << 8;
        // Straight into RAM, also under the ROMs and I/O; nothing past $FFFF is read.
        rom_read(file, mem_ram + address, 0x10000 - address);
    }
    fclose(file);
}

void rom_load_images() {
    rom_load_image();
    rom_load_external();
    rom_load_autoload();
}
