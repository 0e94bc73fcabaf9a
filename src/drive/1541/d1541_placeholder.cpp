// The true 1541 emulation is not built yet: -s runs the machine with no drive on the bus.
#include "drive/1541/d1541.h"
void d1541_init() {}
void d1541_reset() {}
