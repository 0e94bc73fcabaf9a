// The border colour around the visible area: the attribute controller's overscan register.
#include "display/scr.h"
#include "pc/pc.h"

static constexpr uint16_t ATTRIBUTE_PORT = 0x3C0;
static constexpr uint16_t INPUT_STATUS_1_PORT = 0x3DA;
// Register index 0x11 (overscan) with bit 5 set, so the screen stays on.
static constexpr uint8_t ATTRIBUTE_OVERSCAN_INDEX = 0x31;

int scr_last_overscan;   // 0: the colour a BIOS mode set leaves

void scr_set_overscan(uint8_t colour) {
    pc_inb(INPUT_STATUS_1_PORT);   // resets the address/data flip-flop to "address"
    pc_outb(ATTRIBUTE_PORT, ATTRIBUTE_OVERSCAN_INDEX);
    pc_outb(ATTRIBUTE_PORT, colour);
}

void scr_update_overscan(uint8_t d020) {
    if (d020 == scr_last_overscan) return;
    scr_last_overscan = d020;
    scr_set_overscan(d020);
}
