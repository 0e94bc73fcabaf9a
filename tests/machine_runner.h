// Runs the emulated machine inside the test process for a given number of cycles or frames.
#pragma once
#include <cstdint>
#include <string>

// Builds the maps, fills RAM, loads Commodore's ROM image from the test data folder, brings up the
// virtual PC (headless, virtual time), the display and the VIC-II, and resets the CPU.
// Returns false when the ROM image is absent (the caller skips).
bool machine_boot_with_roms();
// The same with ROM contents given by the test (20480 bytes: BASIC, KERNAL, character ROM).
void machine_boot(const std::string& rom_image);
// Runs the CPU until `cycles` more cycles have passed, then returns with the machine intact.
void machine_run_cycles(uint32_t cycles);
void machine_run_frames(int frames);
// The 40 x 25 screen at $0400 as text (screen codes of letters, digits and punctuation mapped to
// ASCII; others as '?'), one line per row with trailing blanks removed.
std::string machine_screen_text();
