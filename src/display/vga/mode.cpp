// BIOS mode 13h: 320 x 200 pixels, 256 colours, one linear 64000-byte block at 0xA0000.
#include "display/scr.h"

static constexpr uint32_t BIOS_MODE_320X200X256 = 0x0013;

// The BIOS clears the screen and gives no answer to check.
void scr_set_mode() {
    Int10Registers regs{};
    regs.eax = BIOS_MODE_320X200X256;
    scr_call_int10(&regs);
}

void scr_backend_power_on() { scr_line_pos = 0; }
