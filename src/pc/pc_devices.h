// Inside the virtual PC: what its devices share. Not for the subsystems (they use pc.h)
// and not for the host (pc_host.h); the PC's own files and its tests include it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"
#include "pc/pc_host.h"

// ---- The clock ----
// One unit is 1/30,789,000,000 s: a whole number of units per microsecond and per PAL
// cycle, so frames and microseconds add up without rounding. 64 bits last 19 years.
constexpr uint64_t PC_UNITS_PER_SECOND = 30789000000ull;
constexpr uint64_t PC_UNITS_PER_US = 30789;
constexpr uint64_t PC_UNITS_PER_PAL_CYCLE = 31250;
constexpr uint64_t PC_PAL_CYCLES_PER_FRAME = 19656;
constexpr uint64_t PC_UNITS_PER_FRAME = PC_PAL_CYCLES_PER_FRAME * PC_UNITS_PER_PAL_CYCLE;
constexpr uint64_t PC_EVENT_OFF = UINT64_MAX;

uint64_t pc_clock_units();              // now, without taking a service point
void pc_clock_add_units(uint64_t units); // a device's access costs time (both modes)

// Timed device events. Each handler re-arms or switches off its own event.
enum PcEventId { PC_EVENT_PIT, PC_EVENT_KBC, PC_EVENT_SB, PC_EVENT_COUNT };
void pc_event_set(PcEventId id, uint64_t due_units);   // PC_EVENT_OFF = off

// A service point: brings the clock up to date (real time), runs due events and delivers
// pending interrupts. Never re-enters itself: inside an interrupt routine it does nothing.
void pc_service();
void pc_deliver_interrupts();           // takes what the PIC offers while IF is set
void pc_delay_us(uint64_t us);          // waits on the clock (INT 15h 86h)
void pc_host_poll();                   // the host's poll hook, when installed and not running
void pc_host_before_mode_set();         // the host's hook, when installed

// ---- Interrupt controller ----
void pc_irq_raise(int line);                 // an edge on IRQ line 0-7
void pc_pic_end_of_interrupt();              // non-specific EOI, as a handler sends it
void pic_reset();
bool pic_take_next(int* line);               // the next deliverable line, moved into service
uint8_t pc_pic_vector_base();

// ---- Dispatch ----
// Runs the routine a real-mode address names: a callback, or one of the PC's own
// handlers, and says whether there was one. For a hardware interrupt, an address that
// names nothing is taken as a routine that only ends the interrupt.
bool pc_dispatch_address(RealAddress address, bool hardware_interrupt);
void pc_dispatch_vector(uint8_t vector, bool hardware_interrupt);
bool dpmi_call_callback(RealAddress address);   // false if no callback lives there
void dpmi_set_interrupt_flag(bool enabled);     // IF without a service point
void dpmi_reset();

// Where the PC's own routines live (BIOS segment, and the extender's code in low memory).
constexpr uint16_t BIOS_SEGMENT = 0xF000;
constexpr uint16_t BIOS_TIMER_OFFSET = 0xFEA5;       // INT 08h
constexpr uint16_t BIOS_KEYBOARD_OFFSET = 0xE987;    // INT 09h
constexpr uint16_t BIOS_IRQ_DEFAULT_OFFSET = 0xFF23; // other IRQs: EOI and return
constexpr uint16_t BIOS_IRET_OFFSET = 0xFF53;        // software interrupts: return
constexpr uint16_t EXTENDER_SEGMENT = 0x0060;        // the extender's keyboard handler
constexpr uint16_t EXTENDER_KEYBOARD_OFFSET = 0x0000;
constexpr uint16_t EXTENDER_CHAIN_RECORD = 0x0020;   // offset of its chain record
constexpr uint16_t CALLBACK_SEGMENT = 0x0070;        // real-mode callback entry points
constexpr uint16_t DOS_FIRST_FREE_SEGMENT = 0x0100;  // DOS memory from here ...
constexpr uint16_t DOS_END_SEGMENT = 0xA000;         // ... to the video window

// ---- Ports ----
using PortIn = uint8_t (*)(uint16_t port);
using PortOut = void (*)(uint16_t port, uint8_t value);
void pc_ports_map(uint16_t first, uint16_t count, PortIn in, PortOut out);
void pc_ports_reset();

// ---- Conventional memory, raw (no service point; for the PC's own handlers) ----
// Words and double words lie in it low byte first, as the PC keeps them; the handlers copy them
// to and from host integers with memcpy.
static_assert(std::endian::native == std::endian::little, "PC memory words are copied as host integers");
uint8_t* pc_memory_raw();       // PC_MEMORY_SIZE bytes; the video window is not routed
void memory_reset();
uint16_t mem_raw_word(uint32_t linear);
void mem_raw_set_word(uint32_t linear, uint16_t value);

// ---- Devices ----
void pit_reset();
void pit_tick_event();
void video_reset();
uint8_t* video_window_bank();   // the 64 KiB of card memory the window shows now
void video_int10(BiosRegisters* regs);
void kbc_reset();
void kbc_event();
uint8_t kbc_read_data();              // what a read of port 0x60 does
void kbc_set_leds(uint8_t leds);      // the BIOS keeps the LEDs with its lock flags
void keyboard_bios_reset();
void keyboard_extender_handler();
void keyboard_bios_handler();
void bios_reset();
void bios_timer_handler();
void clock_reset(PcTimeMode mode);
void console_reset();
// Console bytes through code page 437 as UTF-8, at most CONSOLE_UTF8_MAX bytes each.
constexpr size_t CONSOLE_UTF8_MAX = 3;
size_t console_to_utf8(const char* bytes, size_t count, char* out);


// ---- Sound devices ----
void dma_reset();
// Reads up to count bytes through a channel (0-3) from conventional memory, as the device's
// requests would; returns how many the channel gave (0 while it is masked).
size_t dma_read(int channel, uint8_t* dst, size_t count);
void sb_reset();
void sb_block_end_event();
void opl_reset();
void speaker_reset();
void speaker_changed();            // port 0x61 or channel 2 was written
void sound_reset();
// Mixes every device's sound up to now; a device calls it before it changes what it plays.
void sound_catch_up();
// The mixer's device parts: each adds n samples at PC_SOUND_RATE, the first at sample index
// first, to out (the devices' state is constant over the span).
void sb_render(uint64_t first, size_t n, int32_t* out);
void opl_render(size_t n, int32_t* out);
// Lets the OPL3 compute a lone steady channel itself instead of through the core (the default);
// for the test that holds the two to each other.
void pc_opl_allow_steady_path(bool allowed);
void speaker_render(uint64_t first, size_t n, int32_t* out);
// The card's output stage: where the stream starts or stops (the first block after an idle card,
// or the card going idle), the jump between the level heard and the new one fades out over this
// long, as a coupling capacitor would let it, so the start and end of playback are not heard as
// pops. A jump inside the blocks (the program's own volume write) is passed as it is.
constexpr uint64_t PC_SB_FADE_US = 40000;
// The latest time the mixer may reach now: the SoundBlaster holds it at the end of a block
// while the next block may still continue it.
uint64_t sb_mix_limit(uint64_t now);
bool sb_settled();   // the card plays nothing and no stop of its output is still fading
// The clock time of a sample index at PC_SOUND_RATE.
uint64_t sound_sample_units(uint64_t index);
