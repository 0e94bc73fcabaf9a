// Placeholder until the hosts land: headless, virtual time.
#include "host/host.h"
#include "pc/pc_host.h"
void host_start() { pc_init(PC_TIME_VIRTUAL); }
