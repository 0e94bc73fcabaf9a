// The reset order: the processor port, every chip, the drives and the scheduler.
#include <cstring>

#include "board/board.h"
#include "cia/cia.h"
#include "core/mem.h"
#include "core/sched.h"
#include "display/scr.h"
#include "drive/1541/d1541.h"
#include "drive/serial/iec.h"
#include "input/kbd.h"
#include "monitor/mon.h"
#include "sid/sid.h"
#include "vic/vic.h"

void mach_reset() {
    mem_ram[0] = 0;
    mem_ram[1] = 0x10;
    mem_select_config();   // configuration 7 with the DDR at 0
    mem_ram[0x8004] = 0;
    vic_reset();
    sid_reset();
    memset(kbd_matrix, 0xFF, sizeof kbd_matrix);
    cia_reset(&Cia1);
    cia_reset(&Cia2);
    cbm_reset();
    d1541_reset();
    kbd_set_leds();
    Cycle = 0;
    Action = 0;
    sched_action_handler = vic_line_handler;
    mon_slot_time = EVENT_OFF;
    mon_slot_handler = nullptr;
}

void mach_power_on() {
    vic_power_on();
    cia_power_on();
    sid_power_on();
    d1541_power_on();
    kbd_power_on();
    scr_power_on();
    mach_fill_ram();
}

void mach_fill_ram() {
    // Even pages FF FF 00 00, odd pages 00 00 FF FF, each group repeated 64 times.
    for (uint32_t page = 0; page < 0x100; page++) {
        static const uint8_t even[4] = {0xFF, 0xFF, 0x00, 0x00};
        static const uint8_t odd[4] = {0x00, 0x00, 0xFF, 0xFF};
        const uint8_t* group = (page & 1) ? odd : even;
        for (uint32_t i = 0; i < 0x100; i++) mem_ram[page * 0x100 + i] = group[i & 3];
    }
}
