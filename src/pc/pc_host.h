// What the host and the tests see of the virtual PC: the screen, the keyboard
// controller's input, the clock's mode, and the state of each device.
#pragma once
#include <cstddef>
#include <cstdint>

enum PcTimeMode { PC_TIME_REAL, PC_TIME_VIRTUAL };

enum PcVideoMode {
    PC_VIDEO_TEXT = 0x03,     // 80 x 25 text at 0xB8000
    PC_VIDEO_13H = 0x13,      // 320 x 200, linear at 0xA0000
    PC_VIDEO_VESA_101 = 0x101 // 640 x 480, banked, logical line length as set
};

// What the screen shows now, converted through nothing: the host applies the DAC.
// In text mode DAC entries 0-15 hold the 16 text colours; attribute nibbles index them
// directly (the attribute controller's palette is the identity here, unlike a real card).
struct PcScreen {
    int mode;                       // PcVideoMode
    int width, height;              // visible pixels (text: 80 x 25 cells)
    int pitch;                      // bytes per row in pixels
    const uint8_t* pixels;          // 8-bit indices into the DAC
    const uint8_t (*dac)[3];        // 256 entries of 6-bit R, G, B
    uint8_t overscan;               // attribute controller register 0x11
    const uint8_t* text;            // 80 x 25 character/attribute pairs
};

// Hooks the host installs; all are called on the emulation thread.
struct PcHostHooks {
    void (*present)();                       // at every frame end
    void (*poll)();                          // while the program waits, and at every frame end
    void (*before_mode_set)();               // a video mode is about to change
};

// Power-on state of the whole PC. The host hooks and the exit handler survive it.
void pc_init(PcTimeMode mode);
void pc_set_host_hooks(const PcHostHooks* hooks);   // copied; nullptr removes them
PcTimeMode pc_time_mode();
// Changes the clock's mode before the program runs (a window that could not open leaves the run
// to virtual time). Virtual time goes on from where the clock stands; real time goes on from the
// host's time since power-on once that has reached the clock.
void pc_set_time_mode(PcTimeMode mode);
uint64_t pc_clock_us();             // the PC's clock since start, microseconds
uint64_t pc_frame_count();

// What the console is waiting for while the program waits on it: a person at the terminal.
enum PcConsoleWait { PC_CONSOLE_IDLE, PC_CONSOLE_KEY, PC_CONSOLE_LINE };
PcConsoleWait pc_console_wait();
// Whether keys typed into the host's window reach the console. While they do, pc_console_wait_key
// with a standard input that has ended (no terminal: a desktop launcher, /dev/null) waits for the
// window's keys alone instead of ending at once. Kept through pc_init.
void pc_console_take_window_keys(bool on);

void pc_get_screen(PcScreen* screen);
void pc_kbc_receive(uint8_t scancode);   // a byte from the keyboard to the controller (IRQ1)
bool pc_kbc_sending();                   // bytes wait that the controller has not handed over
uint8_t pc_keyboard_leds();              // bit 0 Scroll, 1 Num, 2 Caps

// Device state for tests.
uint8_t pc_pic_mask();
uint8_t pc_pic_in_service();
uint16_t pc_pit_channel0_count();
uint16_t pc_crtc_offset();
int pc_vesa_bank();
const uint8_t* pc_video_memory();    // the card's frame buffer
size_t pc_video_memory_size();
int pc_video_mode();                  // PcVideoMode
const uint8_t (*pc_dac())[3];        // 256 entries of 6-bit R, G, B
uint8_t pc_overscan();                // attribute controller register 0x11
uint8_t pc_attribute_register(int index);   // 0x00-0x14
bool pc_screen_enabled();             // bit 5 of the last attribute index byte (0 blanks a real card)
uint8_t pc_pic_request();             // requests not yet taken (IRR)
uint8_t pc_port61();                  // system control port as last written
uint16_t pc_pit_channel2_count();
uint32_t pc_bios_ticks();             // the tick count at 0040:006C
// The BIOS key buffer: scan code << 8 | ASCII of the oldest key (and take it), or -1.
int pc_bios_read_key();
int pc_bios_peek_key();

// ---- Sound: what the devices play, mixed into one mono stream ----
constexpr int PC_SOUND_RATE = 48000;          // samples per second of the mixed stream
// Off (the default) renders nothing, so a run without a listener spends no time on it; the
// devices keep their timing either way. Survives pc_init.
void pc_sound_enable(bool on);
// Mixes up to the clock and takes up to max of the samples mixed so far, oldest first.
size_t pc_sound_read(int16_t* out, size_t max);
// Once the devices have stopped (the program's end): the stream is mixed on past the clock
// while the SoundBlaster's stop still fades (40 ms at most), so that what is read last ends at
// rest.
void pc_sound_settle();

// The SoundBlaster's configuration as BLASTER gives it: A port (hexadecimal), I interrupt line
// (2, 3, 5 or 7), D DMA channel (0-3); what is missing or out of range keeps the default A220 I7 D1.
struct PcBlaster {
    uint16_t port;
    int irq;
    int dma;
};
PcBlaster pc_blaster_parse(const char* text);    // nullptr gives the defaults
PcBlaster pc_blaster();                          // what the card uses (BLASTER at power-on)

// The DSP's command log: every command with its data bytes, oldest first.
struct PcDspCommand {
    uint64_t at_us;            // the PC's clock when the command was complete
    uint8_t command;
    uint8_t data[2];
    uint8_t data_count;
};
size_t pc_dsp_log(const PcDspCommand** entries);
bool pc_sb_playing();
uint32_t pc_sb_sample_rate();                    // 10^6 / (256 - time constant)

// The ISA DMA controller's channels 0-3.
struct PcDmaChannel {
    uint32_t base_address;     // page << 16 | base address as written
    uint16_t base_count;       // transfer length - 1 as written
    uint32_t address;          // page << 16 | current address
    uint16_t count;            // current count (0xFFFF after the last byte)
    uint8_t mode;
    bool masked;
};
PcDmaChannel pc_dma_channel(int channel);

// The OPL3: its register image (bank 0 or 1) and every register write, oldest first.
struct PcOplWrite {
    uint8_t bank;
    uint8_t reg;
    uint8_t value;
};
uint8_t pc_opl_register(int bank, uint8_t reg);
size_t pc_opl_log(const PcOplWrite** entries);
// Samples the OPL3 has synthesized since power-on (through its core, or its own path while only
// steady notes sound): none while no operator can sound.
uint64_t pc_opl_synthesized();

// The speaker: the tone channel 2 gives, in hertz, while port 0x61 sounds it; otherwise 0.
double pc_speaker_hz();
