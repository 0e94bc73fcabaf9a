// The virtual PC: what a DOS program under a DPMI extender reaches. Conventional memory,
// I/O ports, DPMI services, BIOS and DOS calls, the clock and the console.
// Interrupts are delivered synchronously at service points (every call below).
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Conventional memory (linear = segment * 16) ----
constexpr uint32_t PC_MEMORY_SIZE = 0x110000;        // 1 MiB + 64 KiB
constexpr uint32_t PC_VIDEO_WINDOW = 0xA0000;        // 64 KiB window onto the video card
constexpr uint32_t PC_TEXT_BUFFER = 0xB8000;
constexpr uint32_t BIOS_TICK_COUNT = 0x46C;          // 0040:006C, double word
constexpr uint32_t BIOS_KEYBOARD_FLAGS = 0x417;      // 0040:0017

void pc_mem_put(uint32_t linear, const void* src, size_t size);
void pc_mem_get(uint32_t linear, void* dst, size_t size);
uint8_t pc_peekb(uint32_t linear);
uint16_t pc_peekw(uint32_t linear);
uint32_t pc_peekl(uint32_t linear);
void pc_pokeb(uint32_t linear, uint8_t value);
void pc_pokew(uint32_t linear, uint16_t value);
void pc_pokel(uint32_t linear, uint32_t value);

// ---- I/O ports; an unmapped port reads 0xFF ----
uint8_t pc_inb(uint16_t port);
void pc_outb(uint16_t port, uint8_t value);

// ---- DPMI ----
struct DosMemoryBlock {
    uint16_t segment;     // real-mode segment
    uint16_t selector;    // selector that frees it
};
// 0100h: returns 0, or -1 with *largest_free set to the largest free block in paragraphs.
int dpmi_allocate_dos_memory(uint16_t paragraphs, DosMemoryBlock* block, uint16_t* largest_free);
// 0101h: returns 0, or -1 for a selector that names no block.
int dpmi_free_dos_memory(uint16_t selector);

struct RealAddress {
    uint16_t offset;
    uint16_t segment;
};
void dpmi_get_real_vector(uint8_t vector, RealAddress* address);   // 0200h
void dpmi_set_real_vector(uint8_t vector, RealAddress address);    // 0201h

// The register image a real-mode callback receives; it returns as from an interrupt.
struct RealRegisters {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
using RealModeCallback = void (*)(RealRegisters* regs);
// 0303h: returns 0 and a unique segment:offset that calls fn, or a DPMI error code.
int dpmi_allocate_callback(RealModeCallback fn, RealRegisters* regs, RealAddress* address);
int dpmi_free_callback(RealAddress address);                        // 0304h: 0 or an error code

void dpmi_disable_interrupts();     // clears IF (a flag, not a counter)
void dpmi_enable_interrupts();      // sets IF and delivers what is pending
bool dpmi_interrupts_enabled();
void dpmi_yield();                  // 1680h: in virtual time, jumps to the next due event

// ---- BIOS and DOS software interrupts ----
struct BiosRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
};
// INT 10h (video), INT 15h (86h delay), INT 21h (36h free disk space).
void pc_int86(uint8_t interrupt, BiosRegisters* regs);

// ---- Time: one clock for the whole PC (real or virtual) ----
uint64_t pc_time_us();              // time of day in microseconds
void pc_delay_ms(uint32_t ms);      // through INT 15h 86h
// One emulated PAL frame (drawn or skipped) has ended: virtual time advances a frame,
// the host presents the picture and takes its input.
void pc_frame_end();

// ---- Console (the host's standard input and output) ----
// Characters typed while the BIOS owns the keyboard (its key buffer) are read first and
// echoed; then standard input.
int pc_console_getchar();                          // -1 at end of input
// As pc_console_getchar, for a person's answer: where keys typed into the window reach the
// console, a standard input that has ended (no terminal) leaves them to answer.
int pc_console_wait_key();
char* pc_console_read_line(char* buffer, int size); // nullptr at end of input
// Bytes shown on the console as characters: $80-$FF as code page 437 has them.
void pc_console_write(const char* bytes, size_t count);

// ---- Process ----
// The program's exit path (app_exit); the host ends the program through it.
void pc_set_exit_handler(void (*handler)(int status));
void pc_request_exit(int status);
