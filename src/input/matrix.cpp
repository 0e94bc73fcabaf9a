// The C64 keyboard matrix as CIA1 reads it: one port-B byte for each byte port A can drive.
#include <cstring>

#include "input/kbd.h"

uint8_t kbd_matrix[256];

// The entries whose bit for the column is 0 come in runs of n = 1 << column: n taken, n skipped.
void kbd_matrix_press(uint8_t column_bit, uint8_t row_mask) {
    for (uint32_t base = 0; base < 256; base += 2u * column_bit)
        for (uint32_t i = base; i < base + column_bit; i++) kbd_matrix[i] &= uint8_t(~row_mask);
}

void kbd_matrix_release(uint8_t column_bit, uint8_t row_mask) {
    for (uint32_t base = 0; base < 256; base += 2u * column_bit)
        for (uint32_t i = base; i < base + column_bit; i++) kbd_matrix[i] |= row_mask;
}

void kbd_matrix_press_key(uint8_t c64_key) {
    kbd_matrix_press(uint8_t(1 << (c64_key >> 3 & 7)), uint8_t(1 << (c64_key & 7)));
}
