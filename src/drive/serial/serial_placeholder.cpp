// Placeholder until the drive emulation lands.
#include "drive/serial/iec.h"
int d1541_slow_mode;
char* d64_image_path;
void iec_install_traps() {}
void iec_dispatch_trap(uint8_t) {}
void cbm_reset() {}
