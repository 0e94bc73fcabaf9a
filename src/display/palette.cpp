// The C64's 16 colours and their load into all 256 DAC registers.
#include "display/scr.h"
#include "pc/pc.h"

static constexpr uint16_t DAC_WRITE_INDEX_PORT = 0x3C8;
static constexpr uint16_t DAC_DATA_PORT = 0x3C9;
static constexpr int DAC_ENTRIES = 256;

const uint8_t Palette[16][3] = {
    {0x00, 0x00, 0x00},   // 0 black
    {0x3F, 0x3F, 0x3F},   // 1 white
    {0x27, 0x00, 0x00},   // 2 red
    {0x00, 0x2F, 0x2F},   // 3 cyan
    {0x2F, 0x00, 0x2F},   // 4 purple
    {0x00, 0x27, 0x00},   // 5 green
    {0x00, 0x00, 0x27},   // 6 blue
    {0x3F, 0x3F, 0x00},   // 7 yellow
    {0x3F, 0x16, 0x00},   // 8 orange
    {0x1E, 0x0E, 0x00},   // 9 brown
    {0x3F, 0x00, 0x00},   // 10 light red
    {0x0F, 0x0F, 0x0F},   // 11 dark grey
    {0x1F, 0x1F, 0x1F},   // 12 grey
    {0x00, 0x3F, 0x00},   // 13 light green
    {0x00, 0x00, 0x3F},   // 14 light blue
    {0x2F, 0x2F, 0x2F},   // 15 light grey
};

// Every byte value shows the colour of its low four bits, so the renderers' flag bits 4-7
// need no masking on the way to the screen.
void scr_load_palette() {
    pc_outb(DAC_WRITE_INDEX_PORT, 0);
    for (int i = 0; i < DAC_ENTRIES; i++) {
        const uint8_t* rgb = Palette[i & 15];
        pc_outb(DAC_DATA_PORT, rgb[0]);
        pc_outb(DAC_DATA_PORT, rgb[1]);
        pc_outb(DAC_DATA_PORT, rgb[2]);
    }
}
