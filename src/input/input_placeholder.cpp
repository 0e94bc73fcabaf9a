// Placeholder until the keyboard lands.
#include "input/kbd.h"
// Supplies keyboard and joystick state with all port bits set, and keyboard functions that do
// nothing.
uint8_t kbd_matrix[256];
uint8_t joy_port1 = 0xFF, joy_port2 = 0xFF;
uint8_t* joy_keypad_port = &joy_port2;
char* kbd_typed_keys;
int Autofire;
void kbd_install() {}
void kbd_remove() {}
void kbd_suspend() {}
void kbd_resume() {}
void kbd_set_leds() {}
void kbd_frame() {}
