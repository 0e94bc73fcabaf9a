// Front ends that present the virtual PC to a person: an SDL2 window, or headless.
#pragma once

// Reads the PALOMIR_* settings, chooses the host and brings up the virtual PC.
// A malformed setting prints a message and ends the process with status 1.
void host_start();
