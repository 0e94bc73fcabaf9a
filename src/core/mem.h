// The C64's memory as the 6510 sees it: storage, configuration maps of access tokens,
// the read/write handler tables and the processor port.
#pragma once
#include <cstddef>
#include <cstdint>

using AccessType = uint8_t;
using ReadHandler = uint8_t (*)(uint32_t address);
using WriteHandler = void (*)(uint32_t address, uint8_t value);

enum : AccessType {
    ACCESS_DDR = 0,
    ACCESS_PORT = 1,
    ACCESS_WRAP = 2,
    ACCESS_RAM = 3,
    ACCESS_BASIC = 4,
    ACCESS_KERNAL = 5,
    ACCESS_CHARGEN = 6,
    ACCESS_VIC = 7,      // + register $00-$2E
    ACCESS_SID = 54,     // + register $00-$1C
    ACCESS_COLOUR = 83,
    ACCESS_CIA1 = 84,    // + register $0-$F
    ACCESS_CIA2 = 100,   // + register $0-$F
    ACCESS_UNCONNECTED = 116,
    ACCESS_D200 = 117,
    ACCESS_D600 = 118,
};
constexpr int ACCESS_TYPE_COUNT = 119;
constexpr int VIC_REGISTER_COUNT = 47;
constexpr int SID_REGISTER_COUNT = 29;
constexpr int CIA_REGISTER_COUNT = 16;

// Entries past $FFFF let a 16-bit base plus an 8-bit index be looked up without masking.
constexpr uint32_t MEMORY_MAP_SIZE = 0x10100;
constexpr int MEMORY_MAP_COUNT = 7;
using MemoryMap = AccessType[MEMORY_MAP_SIZE];

constexpr uint32_t BASIC_ROM_BASE = 0xA000;
constexpr uint32_t KERNAL_ROM_BASE = 0xE000;
constexpr uint32_t CHAR_ROM_BASE = 0xD000;
constexpr uint32_t COLOUR_RAM_BASE = 0xD800;

extern uint8_t mem_ram[0x10000];        // $0000 holds the DDR, $0001 the port (bit 4 always set)
extern uint8_t mem_colour_ram[0x400];   // colour << 4
extern uint8_t mem_basic_rom[0x2000];
extern uint8_t mem_kernal_rom[0x2000];
extern uint8_t mem_char_rom[0x1000];
extern uint8_t mem_d200_store[0x200];
extern uint8_t mem_d600_store[0x200];

extern MemoryMap mem_maps[MEMORY_MAP_COUNT];
extern const AccessType* mem_map_by_config[8];
extern const AccessType* mem_current_map;
extern ReadHandler mem_read_handlers[ACCESS_TYPE_COUNT];
extern WriteHandler mem_write_handlers[ACCESS_TYPE_COUNT];
extern int mem_io_mirrors;   // option -x: VIC-II and SID mirrors through $D200-$D3FF and $D600-$D7FF

// Pages whose 256 bytes are plain storage in the configuration in force: where a read of the page
// is taken from (RAM or a ROM) and where a store lands (RAM, also below a ROM); nullptr where the
// page holds anything else, which goes through the map. Derived from the maps; the interpreter's
// inline path. Indexed by address >> 8 up to $100FE.
constexpr int MEM_PAGE_COUNT = int(MEMORY_MAP_SIZE >> 8);   // 257
extern const uint8_t* const* mem_read_pages;
extern uint8_t* const* mem_write_pages;

// The board fills the maps and installs the chips' handlers; the core supplies the page tables
// derived from map m and the handlers of the plain storage tokens (RAM, ROMs, colour RAM, ports).
void mem_build_page_tables(int m);
void mem_install_storage_handlers();
// Recomputes the configuration and the map in force from RAM $0000/$0001.
void mem_select_config();
// The current configuration 0-7: bit 0 lowram, bit 1 hiram, bit 2 charen.
int mem_config();

inline uint8_t mem_read(uint32_t address) {
    return mem_read_handlers[mem_current_map[address]](address);
}
inline void mem_write(uint32_t address, uint8_t value) {
    mem_write_handlers[mem_current_map[address]](address, value);
}

uint8_t mem_read_ram(uint32_t address);
void mem_write_ram(uint32_t address, uint8_t value);
void mem_write_ddr(uint32_t address, uint8_t value);
void mem_write_port(uint32_t address, uint8_t value);
