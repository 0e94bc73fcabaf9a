// Serial-bus drive emulation behind KERNAL traps, and the CBM DOS emulation.
#pragma once
#include <cstdint>

extern int d1541_slow_mode;         // -s: true 1541 emulation, no traps
extern char* d64_image_path;        // image to mount at the next drive reset, or none

void iec_install_traps();           // d1541_init, the KERNAL patches unless -s, cbm_reset
void iec_dispatch_trap(uint8_t trap);
void cbm_reset();
