// Power-on: every device of the virtual PC in its start state, in dependency order
// (memory first; the devices then map their ports and fill their memory areas).
#include "pc/pc_devices.h"

void pc_init(PcTimeMode mode) {
    clock_reset(mode);
    memory_reset();
    pc_ports_reset();
    dpmi_reset();
    bios_reset();
    pic_reset();
    sound_reset();
    pit_reset();
    speaker_reset();
    dma_reset();
    sb_reset();
    opl_reset();
    video_reset();
    kbc_reset();
    keyboard_bios_reset();
    console_reset();
}
