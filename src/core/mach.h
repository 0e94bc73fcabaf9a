// Machine reset and the power-on RAM pattern.
#pragma once

void mach_reset();
void mach_fill_ram();
