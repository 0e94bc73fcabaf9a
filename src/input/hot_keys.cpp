// The emulator's own keys (reset, exit, pause, monitor, settings). None act yet.
#include "input/kbd.h"

void hot_key_action(uint8_t) {}
