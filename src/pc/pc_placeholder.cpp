// Placeholder until the virtual PC lands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "pc/pc.h"
#include "pc/pc_host.h"
// Stands in for the whole PC with a flat memory array, a clock that moves only when told to, and
// the process's standard input. Ports, interrupts, DPMI and devices have no state: their calls do
// nothing or return fixed values. Frame ends drive time and can end the run through the exit path.
static uint8_t memory[PC_MEMORY_SIZE];
static void (*exit_handler)(int);
// A transfer that would cross the end is dropped whole, not cut short. Comparing n with the room
// left avoids overflow in l + n.
void pc_mem_put(uint32_t l, const void* s, size_t n) { if (l < PC_MEMORY_SIZE && n <= PC_MEMORY_SIZE - l) memcpy(memory + l, s, n); }
void pc_mem_get(uint32_t l, void* d, size_t n) { if (l < PC_MEMORY_SIZE && n <= PC_MEMORY_SIZE - l) memcpy(d, memory + l, n); }
uint8_t pc_peekb(uint32_t l) { return memory[l % PC_MEMORY_SIZE]; }
// The zero stays when the read does not fit: at 0x10FFFF one byte is left, so the result is 0.
uint16_t pc_peekw(uint32_t l) { uint16_t v = 0; pc_mem_get(l, &v, 2); return v; }
uint32_t pc_peekl(uint32_t l) { uint32_t v = 0; pc_mem_get(l, &v, 4); return v; }
void pc_pokeb(uint32_t l, uint8_t v) { memory[l % PC_MEMORY_SIZE] = v; }
void pc_pokew(uint32_t l, uint16_t v) { pc_mem_put(l, &v, 2); }
void pc_pokel(uint32_t l, uint32_t v) { pc_mem_put(l, &v, 4); }
uint8_t pc_inb(uint16_t) { return 0xFF; }
void pc_outb(uint16_t, uint8_t) {}
int dpmi_allocate_dos_memory(uint16_t, DosMemoryBlock*, uint16_t* largest) { *largest = 0; return -1; }
int dpmi_free_dos_memory(uint16_t) { return -1; }
void dpmi_get_real_vector(uint8_t, RealAddress* a) { *a = RealAddress{}; }
void dpmi_set_real_vector(uint8_t, RealAddress) {}
int dpmi_allocate_callback(RealModeCallback, RealRegisters*, RealAddress*) { return 0x8015; }
int dpmi_free_callback(RealAddress) { return 0x8024; }
void dpmi_disable_interrupts() {}
void dpmi_enable_interrupts() {}
bool dpmi_interrupts_enabled() { return true; }
void dpmi_yield() {}
void pc_int86(uint8_t, BiosRegisters*) {}
static uint64_t clock_us, frames;
uint64_t pc_time_us() { return clock_us; }
void pc_delay_ms(uint32_t ms) { clock_us += ms * 1000ull; }
void pc_frame_end() {
    frames++;
    // Computed from the total count so truncation does not build up: frame 1 gives 19950 us, frame
    // 4 gives 79801.
    clock_us = frames * 19656ull * 1000000ull / 985248ull;
    const char* s = getenv("PALOMIR_RUN_SECONDS");
    // The variable holds seconds; 2 ends the run at frame 101, the first at or past 2,000,000 us.
    if (s && clock_us >= strtod(s, nullptr) * 1e6) pc_request_exit(0);
}
int pc_console_getchar() { return getchar(); }
char* pc_console_read_line(char* b, int n) { return fgets(b, n, stdin); }
void pc_set_exit_handler(void (*h)(int)) { exit_handler = h; }
// Does not return: exit follows even when the handler comes back.
void pc_request_exit(int status) { if (exit_handler) exit_handler(status); exit(status); }
void pc_init(PcTimeMode) {}
void pc_set_host_hooks(const PcHostHooks*) {}
PcTimeMode pc_time_mode() { return PC_TIME_VIRTUAL; }
uint64_t pc_clock_us() { return clock_us; }
uint64_t pc_frame_count() { return frames; }
void pc_get_screen(PcScreen* s) { *s = PcScreen{}; }
void pc_kbc_receive(uint8_t) {}
uint8_t pc_keyboard_leds() { return 0; }
uint8_t pc_pic_mask() { return 0; }
uint8_t pc_pic_in_service() { return 0; }
uint16_t pc_pit_channel0_count() { return 0; }
uint16_t pc_crtc_offset() { return 0; }
int pc_vesa_bank() { return 0; }
const uint8_t* pc_video_memory() { return nullptr; }
size_t pc_video_memory_size() { return 0; }
