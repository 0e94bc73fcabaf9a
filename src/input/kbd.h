// PC keyboard driver, C64 keyboard matrix, keypad joystick and typed keys.
#pragma once
#include <cstdint>

extern uint8_t kbd_matrix[256];     // indexed by the byte CIA1 port A drives; 0 bits = keys down
extern uint8_t joy_port1;           // control port 1, active low: 0 up, 1 down, 2 left, 3 right, 4 fire
extern uint8_t joy_port2;
extern uint8_t* joy_keypad_port;    // the port the keypad drives (-1 / -2)
extern char* kbd_typed_keys;        // keys to type into the C64 (-k or the library), or none
extern int Autofire;

void kbd_install();
void kbd_remove();
void kbd_suspend();
void kbd_resume();
void kbd_set_leds();
void kbd_frame();                   // once per frame: poll the ring, hot keys, one typed key
