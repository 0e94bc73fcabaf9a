// Address decoding: the seven configuration maps of access tokens, and the handler of every
// token, the chips' register handlers and the CIA port links among them.
#include <cstring>

#include "board/board.h"
#include "cia/cia.h"
#include "core/mem.h"
#include "sid/sid.h"
#include "vic/vic.h"

// Gives every address of each configuration map a token and every chip register's token its
// handlers, so that an access goes from address to token to handler. mem_build_maps drives it all
// and ends by selecting the current configuration. It reads mem_io_mirrors while filling the I/O
// area, so that option must be set before the call. Ranges given to mem_fill include both ends,
// and its memset relies on one-byte tokens.
static void mem_fill(AccessType* map, uint32_t first, uint32_t last, AccessType token) {
    memset(map + first, token, last - first + 1);
}

static void mem_fill_io(AccessType* map) {
    for (uint32_t a = 0xD000; a <= 0xD3FF; a++) {
        uint32_t r = a & 0x3F;
        // The registers repeat every 64 bytes: $D052 gives r = $12 and so shares the token of
        // $D012, while $D02F to $D03F are unconnected.
        map[a] = r <= 0x2E ? AccessType(ACCESS_VIC + r) : AccessType(ACCESS_UNCONNECTED);
    }
    // Has to follow the loop, whose mirror tokens it overwrites in the upper half.
    if (!mem_io_mirrors) mem_fill(map, 0xD200, 0xD3FF, ACCESS_D200);
    for (uint32_t a = 0xD400; a <= 0xD7FF; a++) {
        uint32_t r = a & 0x1F;
        map[a] = r <= 0x1C ? AccessType(ACCESS_SID + r) : AccessType(ACCESS_UNCONNECTED);
    }
    if (!mem_io_mirrors) mem_fill(map, 0xD600, 0xD7FF, ACCESS_D600);
    mem_fill(map, 0xD800, 0xDBFF, ACCESS_COLOUR);
    for (uint32_t a = 0xDC00; a <= 0xDCFF; a++) map[a] = AccessType(ACCESS_CIA1 + (a & 0xF));
    for (uint32_t a = 0xDD00; a <= 0xDDFF; a++) map[a] = AccessType(ACCESS_CIA2 + (a & 0xF));
    mem_fill(map, 0xDE00, 0xDFFF, ACCESS_UNCONNECTED);
}

static void mem_install_chip_handlers() {
    for (int r = 0; r < VIC_REGISTER_COUNT; r++) {
        mem_read_handlers[ACCESS_VIC + r] = vic_read_handlers[r];
        mem_write_handlers[ACCESS_VIC + r] = vic_write_handlers[r];
    }
    for (int r = 0; r < SID_REGISTER_COUNT; r++) {
        mem_read_handlers[ACCESS_SID + r] = sid_read_handlers[r];
        mem_write_handlers[ACCESS_SID + r] = sid_write_handlers[r];
    }
    // The port links go in after this loop, because they replace five of the entries copied here;
    // the other way round the copies would cut off the keyboard, the joysticks and the serial bus.
    for (int r = 0; r < CIA_REGISTER_COUNT; r++) {
        mem_read_handlers[ACCESS_CIA1 + r] = cia1_read_handlers[r];
        mem_write_handlers[ACCESS_CIA1 + r] = cia1_write_handlers[r];
        mem_read_handlers[ACCESS_CIA2 + r] = cia2_read_handlers[r];
        mem_write_handlers[ACCESS_CIA2 + r] = cia2_write_handlers[r];
    }
    // The ports that reach the keyboard, the joysticks, the VIC's bank and the serial bus.
    board_install_cia_links();
}

void mem_build_maps() {
    // What each map shows at $A000, $D000 and $E000, indexed M0..M6.
    static const AccessType basic[MEMORY_MAP_COUNT] = {3, 3, 3, 4, 3, 3, 4};
    // These are int, not tokens, to make room for the -1 mark; M3 and M6 differ only here.
    static const int d000[MEMORY_MAP_COUNT] = {3, 6, 6, 6, -1, -1, -1};   // -1: I/O
    static const AccessType kernal[MEMORY_MAP_COUNT] = {3, 3, 5, 5, 3, 5, 5};
    for (int m = 0; m < MEMORY_MAP_COUNT; m++) {
        AccessType* map = mem_maps[m];
        map[0x0000] = ACCESS_DDR;
        map[0x0001] = ACCESS_PORT;
        mem_fill(map, 0x0002, 0x9FFF, ACCESS_RAM);
        mem_fill(map, 0xA000, 0xBFFF, basic[m]);
        mem_fill(map, 0xC000, 0xCFFF, ACCESS_RAM);
        if (d000[m] < 0) mem_fill_io(map);
        else mem_fill(map, 0xD000, 0xDFFF, AccessType(d000[m]));
        mem_fill(map, 0xE000, 0xFFFF, kernal[m]);
        // The map runs on past $FFFF because a 16-bit base plus an 8-bit index can reach $FFFF +
        // $FF = $100FE; $10000 and $10001 get the tokens of $0000 and $0001.
        map[0x10000] = ACCESS_DDR;
        map[0x10001] = ACCESS_PORT;
        mem_fill(map, 0x10002, 0x100FE, ACCESS_WRAP);
        map[0x100FF] = ACCESS_WRAP;   // never consulted
        mem_build_page_tables(m);
    }
    mem_install_storage_handlers();
    mem_install_chip_handlers();
    mem_select_config();
}
