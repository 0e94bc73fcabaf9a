// The true 1541 behind the serial-bus emulation: loaded when the traps are installed, told
// when the mounted disk leaves.
#include "drive/1541/d1541.h"
#include "drive/serial/d64.h"
#include "drive/serial/iec.h"

void (*iec_true_drive_init)() = d1541_init;
void (*d64_disk_changed)() = d1541_disk_changed;
