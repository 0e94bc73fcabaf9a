// The frame-end list: what every subsystem does once per frame, in this order, when the VIC-II
// has finished its last raster line.
#include "board/board.h"
#include "cia/cia.h"
#include "core/sched.h"
#include "display/scr.h"
#include "drive/1541/d1541.h"
#include "input/kbd.h"
#include "sid/sid.h"
#include "vic/vic.h"

static void board_frame_end() {
    vic_frame_hook();
    sched_rebase();
    cia_tod_tick(&Cia1);
    cia_tod_tick(&Cia2);
    sid_backend_frame();
    kbd_frame();
    d1541_frame_end();
    sid_backend_frame_end();
    scr_draw_led();
}

void (*vic_frame_end)() = board_frame_end;
// While the sound card plays it paces the emulation itself.
bool (*vic_sync_gives_way)() = sid_backend_paces;
