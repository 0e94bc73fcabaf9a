// Front ends that present the virtual PC to a person: an SDL2 window, or headless.
#pragma once
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc_host.h"

// Reads the PALOMIR_* settings, chooses the host and brings up the virtual PC.
// A malformed setting prints a message and ends the process with status 1.
void host_start();

// ---- What the rest of the host and the tests use ----

enum HostKind { HOST_AUTO, HOST_WINDOW, HOST_HEADLESS };

// One item of a key script: at at_us on the program's clock the keys go down in this order,
// and all of them go up HOST_KEY_HOLD_US later.
struct HostKeyItem {
    uint64_t at_us;
    std::vector<SDL_Scancode> keys;
};
constexpr uint64_t HOST_KEY_HOLD_US = 100000;

struct HostSettings {
    HostKind host = HOST_AUTO;       // PALOMIR_HOST
    bool time_given = false;         // PALOMIR_TIME set; otherwise the host's default
    PcTimeMode time = PC_TIME_VIRTUAL;
    bool run_seconds_given = false;  // PALOMIR_RUN_SECONDS
    uint64_t run_us = 0;
    std::string screenshot;          // PALOMIR_SCREENSHOT, "" for none
    std::vector<HostKeyItem> keys;   // PALOMIR_KEYS
};

// Reads the settings through lookup (getenv in the program). Returns false with a message that
// names the setting when one is malformed.
bool host_read_settings(const char* (*lookup)(const char*), HostSettings* settings,
                        std::string* error);
// A decimal number of seconds ("3", "2.5", ".25") as microseconds; false when malformed.
bool host_parse_seconds(const char* text, size_t length, uint64_t* us);
// PALOMIR_KEYS; false with a message naming the malformed item.
bool host_parse_key_script(const char* script, std::vector<HostKeyItem>* items, std::string* error);

// Scripted keys: installs the items; host_key_script_run presses and releases what is due.
void host_key_script_set(const std::vector<HostKeyItem>& items);
void host_key_script_run(uint64_t now_us);

// Set-1 scancode bytes of a key, with held the modifiers down (HOST_HELD_*). A release of Pause
// sends nothing; Pause with a Ctrl key held sends Break, Print Screen with an Alt key held
// SysRq. Returns the byte count, 0 for a key this keyboard does not have.
constexpr int HOST_KEY_BYTES_MAX = 6;
constexpr unsigned HOST_HELD_CTRL = 1;
constexpr unsigned HOST_HELD_ALT = 2;
int host_key_bytes(SDL_Scancode key, bool press, unsigned held, uint8_t* out);
bool host_key_known(SDL_Scancode key);
// The keyboard the host holds: a press of a key already down sends its make code again (what
// the keyboard's auto-repeat does); a release of a key not down sends nothing.
void host_key_press(SDL_Scancode key);
void host_key_release(SDL_Scancode key);
void host_keys_release_all();
bool host_key_held(SDL_Scancode key);

// The picture a screen shows: graphics at one pixel per pixel, text as 80 x 25 cells of 9 x 16.
constexpr int HOST_TEXT_CELL_WIDTH = 9;
constexpr int HOST_TEXT_CELL_HEIGHT = 16;
constexpr int HOST_TEXT_COLUMNS = 80;
constexpr int HOST_TEXT_ROWS = 25;
void host_picture_size(const PcScreen& screen, int* width, int* height);
// 0x00RRGGBB words, stride words per row; the DAC's 6-bit levels scaled to 8 bits.
void host_picture_draw(const PcScreen& screen, uint32_t* out, int stride);
uint32_t host_dac_colour(const PcScreen& screen, uint8_t index);
// The 8 x 8 glyph of a text character, rows top to bottom, bit 7 leftmost.
const uint8_t* host_glyph(uint8_t code);

// A copy of the screen, kept for the screenshot.
struct HostSnapshot {
    bool taken = false;
    int mode = PC_VIDEO_TEXT;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;     // width x height, rows packed
    uint8_t dac[256][3] = {};
    uint8_t overscan = 0;
    std::vector<uint8_t> text;       // 80 x 25 character/attribute pairs
};
void host_snapshot_take(HostSnapshot* snapshot);
PcScreen host_snapshot_screen(const HostSnapshot& snapshot);
// The screenshot image: the picture with a band of the overscan colour on every side.
constexpr int HOST_SCREENSHOT_BAND = 16;
void host_screenshot_image(const HostSnapshot& snapshot, std::vector<uint32_t>* image, int* width,
                           int* height);
// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG; false (errno set) when the file cannot be written.
bool host_png_write(const char* path, const uint32_t* pixels, int width, int height);
bool host_png_write_fd(int fd, const uint32_t* pixels, int width, int height);
// PALOMIR_SCREENSHOT: the file is opened now and written at process exit. False with a message
// naming the setting when it cannot be opened.
bool host_screenshot_enable(const char* path, std::string* error);
// Keeps what the screen shows now when it is a graphics mode (the exit path leaves it for text).
void host_screenshot_capture();

// The end of the program from the host's side (run seconds over, window closed): keeps the
// screen for the screenshot, then takes the program's exit path with status 0.
void host_end_program();

// Runs call with the error stream sent to /dev/null, and returns what it returns.
bool host_quietly(bool (*call)());

// The SDL window. Fails with a message when the display does not answer (SDL would fall back
// to a driver that shows nothing).
bool host_window_open(std::string* error);
void host_window_present();
// At every frame end: the frame is shown, and the window's events taken, when a refresh of the
// host's display has passed since the last frame shown; otherwise the frame waits for the next
// frame end, wait or end of the program.
void host_window_frame_end();
// Shows the last frame if the window has not shown it yet: before the program waits, pauses,
// changes the video mode or ends.
void host_window_show_last_frame();
void host_window_poll();
void host_window_close();

// ---- Output files (output_files.cpp) ----
// Opens a file to write from its start: created when missing, only a regular file, never
// blocking on a FIFO. -1 with errno (EINVAL: not a regular file).
int host_open_output(const char* path);
long host_write_all(int fd, const void* bytes, size_t size);   // bytes written; errno when short
void host_output_discard(int fd);                              // empties a file that failed
// "SETTING="path": cannot write the file: reason".
std::string host_output_message(const char* setting, const char* path, int error);
// A write to an output file failed: the message on the error stream, and the status becomes 1.
void host_output_failure(const char* setting, const char* path, int error);
// Makes the exit status 1 after a failure; registered before the output files' exit handlers.
void host_output_watch();

// Sound: the virtual PC's mixed stream to the window's SDL audio device (real time only) and
// to the PALOMIR_AUDIO_OUT file. Returns false with a message when the file cannot be made.
bool host_audio_start(const char* wav_path, bool window, std::string* error);
void host_audio_pump();     // moves what the devices played to the listeners
// The WAV writer: 16-bit mono at PC_SOUND_RATE; the header's sizes are set by the close.
// host_wav_open: false with errno when the file cannot be made.
bool host_wav_open(const char* path);
bool host_wav_active();
void host_wav_write(const int16_t* samples, size_t count);
void host_wav_close();
