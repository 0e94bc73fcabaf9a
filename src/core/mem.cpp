// Storage, the seven configuration maps, their page tables and the handlers of plain storage.
#include "core/mem.h"

// Resolves 6510 memory accesses in two ways that must agree: through a token map that indexes
// handler tables, and through page tables that point straight at storage. The page tables are
// derived from the maps, so a map has to be filled before its tables are built, and built again if
// its tokens change. Writes to $0000 or $0001 that reach the port handlers switch the map and both
// page tables together; nothing is copied or rebuilt on a switch.
uint8_t mem_ram[0x10000];
uint8_t mem_colour_ram[0x400];
uint8_t mem_basic_rom[0x2000];
uint8_t mem_kernal_rom[0x2000];
uint8_t mem_char_rom[0x1000];
uint8_t mem_d200_store[0x200];
uint8_t mem_d600_store[0x200];

MemoryMap mem_maps[MEMORY_MAP_COUNT];
// Configurations 0 and 4 both map all RAM.
const AccessType* mem_map_by_config[8] = {
    mem_maps[0], mem_maps[1], mem_maps[2], mem_maps[3],
    mem_maps[0], mem_maps[4], mem_maps[5], mem_maps[6],
};
// Valid from program start, so nothing dereferences a null map before the first reset.
const AccessType* mem_current_map = mem_maps[6];
ReadHandler mem_read_handlers[ACCESS_TYPE_COUNT];
WriteHandler mem_write_handlers[ACCESS_TYPE_COUNT];
int mem_io_mirrors;

// Static storage starts as nullptr, which sends a page through the map, so accesses before the
// build skip the page shortcut.
static const uint8_t* mem_read_page_tables[MEMORY_MAP_COUNT][MEM_PAGE_COUNT];
static uint8_t* mem_write_page_tables[MEMORY_MAP_COUNT][MEM_PAGE_COUNT];
const uint8_t* const* mem_read_pages = mem_read_page_tables[6];
uint8_t* const* mem_write_pages = mem_write_page_tables[6];

// Matches the initial pointers above: configuration 7 selects mem_maps[6].
static int mem_current_config = 7;

int mem_config() { return mem_current_config; }

// With DDR $2F and port $35, the low bits give 5 | 0 = 5, which selects mem_maps[4]. With DDR 0
// the result is 7 whatever the port holds.
void mem_select_config() {
    // A DDR bit of 0 makes its configuration bit read as 1.
    mem_current_config = (mem_ram[1] | ~mem_ram[0]) & 7;
    mem_current_map = mem_map_by_config[mem_current_config];
    // The maps lie back to back in one array, so the distance from the first, divided by the map
    // size, gives the index of the page tables. Configurations 0 and 4 both yield 0.
    const int map = int((mem_current_map - mem_maps[0]) / MEMORY_MAP_SIZE);
    mem_read_pages = mem_read_page_tables[map];
    mem_write_pages = mem_write_page_tables[map];
}

uint8_t mem_read_ram(uint32_t address) { return mem_ram[address & 0xFFFF]; }
void mem_write_ram(uint32_t address, uint8_t value) { mem_ram[address & 0xFFFF] = value; }

// Both port registers write the fixed bytes $0000/$0001, also when reached through the tail.
void mem_write_ddr(uint32_t, uint8_t value) {
    mem_ram[0] = value;
    mem_select_config();
}
void mem_write_port(uint32_t, uint8_t value) {
    // Bit 4 is forced on in the stored byte, so a later read sees it set: writing $27 stores $37.
    mem_ram[1] = value | 0x10;
    mem_select_config();
}

// Valid only for $10000-$100FF, the map's tail; $10005 reaches mem_ram[5].
static uint8_t mem_read_wrap(uint32_t address) { return mem_ram[address - 0x10000]; }
static void mem_write_wrap(uint32_t address, uint8_t value) { mem_ram[address - 0x10000] = value; }
static uint8_t mem_read_basic(uint32_t address) { return mem_basic_rom[address - BASIC_ROM_BASE]; }
static uint8_t mem_read_kernal(uint32_t address) { return mem_kernal_rom[address - KERNAL_ROM_BASE]; }
static uint8_t mem_read_chargen(uint32_t address) { return mem_char_rom[address - CHAR_ROM_BASE]; }
// The colour sits in the high nibble and the unused upper bits read as ones: writing $1E stores
// $E0 and reads back as $FE.
static uint8_t mem_read_colour(uint32_t address) {
    return (mem_colour_ram[address - COLOUR_RAM_BASE] >> 4) | 0xF0;
}
static void mem_write_colour(uint32_t address, uint8_t value) {
    mem_colour_ram[address - COLOUR_RAM_BASE] = uint8_t(value << 4);
}
static uint8_t mem_read_unused(uint32_t) { return 0xFF; }
static void mem_write_unused(uint32_t, uint8_t) {}
static uint8_t mem_read_d200(uint32_t address) { return mem_d200_store[address - 0xD200]; }
static void mem_write_d200(uint32_t address, uint8_t value) { mem_d200_store[address - 0xD200] = value; }
static uint8_t mem_read_d600(uint32_t address) { return mem_d600_store[address - 0xD600]; }
static void mem_write_d600(uint32_t address, uint8_t value) { mem_d600_store[address - 0xD600] = value; }

// The storage a page of one token reads from, or nullptr when its handler is needed.
static const uint8_t* mem_page_storage(AccessType token, uint32_t base) {
    switch (token) {
    case ACCESS_RAM: return mem_ram + base;
    case ACCESS_BASIC: return mem_basic_rom + (base - BASIC_ROM_BASE);
    case ACCESS_KERNAL: return mem_kernal_rom + (base - KERNAL_ROM_BASE);
    case ACCESS_CHARGEN: return mem_char_rom + (base - CHAR_ROM_BASE);
    // Colour RAM belongs here too: its stored bytes are shifted, so a direct pointer would return
    // the wrong value.
    default: return nullptr;
    }
}

// A page is plain storage when one RAM or ROM token covers all of it.
void mem_build_page_tables(int m) {
    const AccessType* map = mem_maps[m];
    for (int page = 0; page < MEM_PAGE_COUNT; page++) {
        const uint32_t base = uint32_t(page) << 8;
        const AccessType token = map[base];
        bool uniform = true;
        for (uint32_t a = base; a < base + 0x100; a++) uniform = uniform && map[a] == token;
        const uint8_t* storage = uniform ? mem_page_storage(token, base) : nullptr;
        mem_read_page_tables[m][page] = storage;
        mem_write_page_tables[m][page] = storage ? mem_ram + base : nullptr;
    }
}

// Fills only the storage tokens; the VIC, SID and CIA entries stay as they were. ROM tokens write
// through mem_write_ram, so a store lands in the RAM below.
void mem_install_storage_handlers() {
    mem_read_handlers[ACCESS_DDR] = mem_read_ram;
    mem_write_handlers[ACCESS_DDR] = mem_write_ddr;
    mem_read_handlers[ACCESS_PORT] = mem_read_ram;
    mem_write_handlers[ACCESS_PORT] = mem_write_port;
    mem_read_handlers[ACCESS_WRAP] = mem_read_wrap;
    mem_write_handlers[ACCESS_WRAP] = mem_write_wrap;
    mem_read_handlers[ACCESS_RAM] = mem_read_ram;
    mem_write_handlers[ACCESS_RAM] = mem_write_ram;
    mem_read_handlers[ACCESS_BASIC] = mem_read_basic;
    mem_write_handlers[ACCESS_BASIC] = mem_write_ram;
    mem_read_handlers[ACCESS_KERNAL] = mem_read_kernal;
    mem_write_handlers[ACCESS_KERNAL] = mem_write_ram;
    mem_read_handlers[ACCESS_CHARGEN] = mem_read_chargen;
    mem_write_handlers[ACCESS_CHARGEN] = mem_write_ram;
    mem_read_handlers[ACCESS_COLOUR] = mem_read_colour;
    mem_write_handlers[ACCESS_COLOUR] = mem_write_colour;
    mem_read_handlers[ACCESS_UNCONNECTED] = mem_read_unused;
    mem_write_handlers[ACCESS_UNCONNECTED] = mem_write_unused;
    mem_read_handlers[ACCESS_D200] = mem_read_d200;
    mem_write_handlers[ACCESS_D200] = mem_write_d200;
    mem_read_handlers[ACCESS_D600] = mem_read_d600;
    mem_write_handlers[ACCESS_D600] = mem_write_d600;
}
