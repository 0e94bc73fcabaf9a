// True 1541 drive emulation (-s).
#pragma once

void d1541_init();
void d1541_reset();
