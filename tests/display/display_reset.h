// The display services put back in their program-start state on a freshly powered virtual PC,
// with a character ROM whose every glyph row is distinct. Shared by the fixtures of both back ends.
#pragma once
#include <cstdint>

#include "core/mem.h"
#include "display/scr.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

// Glyph row r of character code c (0-511) in the test ROM.
inline uint8_t test_glyph_row(unsigned code, int row) {
    return static_cast<uint8_t>((code * 37 + row * 11 + 5) ^ (code >> 3));
}

inline void display_reset(void (*bios)(uint8_t interrupt, BiosRegisters* regs)) {
    pc_init(PC_TIME_VIRTUAL);
    scr_power_on();
    scr_int86 = bios;
    for (unsigned code = 0; code < 512; code++)
        for (int row = 0; row < 8; row++) mem_char_rom[code * 8 + row] = test_glyph_row(code, row);
}
