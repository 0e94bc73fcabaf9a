// Front ends that present the virtual PC to a person: an SDL2 window, or headless.
#pragma once
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc_host.h"

// Reads the PALOMIR_* settings, opens the output files and brings up the virtual PC. A
// malformed setting prints a message and ends the process with status 1. The window, the sound
// device and the note on running headless wait for the program's first video mode set, when it
// is about to run the C64: an end before that (usage text, a missing file) shows nothing.
void host_start();
// Whether the C64 is paced to its own speed without -v: PALOMIR_SYNC, else on in the window and
// off headless (where the run is a script that wants its result soon). Decided by host_start.
bool host_speed_sync();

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
    bool sync_given = false;         // PALOMIR_SYNC set; otherwise the host's default
    bool sync = false;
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

// The end of the program from the host's side (run seconds over, window closed, a signal):
// keeps the screen for the screenshot, then takes the program's exit path with the status.
void host_end_program(int status);

// SIGINT, SIGTERM, SIGHUP, SIGPIPE: the handlers note the signal, which host_signal_pending gives
// (0: none).
constexpr int HOST_SIGNAL_STATUS_BASE = 128;   // the status of a run a signal ended: 128 + number
void host_signals_install();
int host_signal_pending();

// Runs call with the error stream sent to /dev/null, and returns what it returns.
bool host_quietly(bool (*call)());

// The SDL window. Fails with a message when the display does not answer (SDL would fall back
// to a driver that shows nothing). It shows once it has a picture, sized for it.
bool host_window_open(std::string* error);
// The largest whole scale at which a picture fits a window, at least 1.
int host_picture_scale(int window_width, int window_height, int picture_width, int picture_height);
// The first window for a picture: the largest whole scale whose picture and overscan band fit
// the desktop's usable area, at least 1, and never larger than that area.
void host_first_window_size(int desktop_width, int desktop_height, int picture_width,
                            int picture_height, int* width, int* height);
// The window's title says when the C64 stands still because the terminal waits for a person.
const char* host_window_title(PcConsoleWait wait);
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
// An output file in the making: written under a temporary name beside its target (where a link
// leads) and put in its place by host_output_commit only when complete.
struct HostOutput {
    const char* setting = nullptr;   // "PALOMIR_SCREENSHOT" for the messages; none: no messages
    std::string path;                // as given
    int dir = -1;                    // the target's directory, held from the start
    std::string name;                // the target's name in it
    std::string temporary;           // the file written, in the same directory
    int fd = -1;                     // open on the temporary file; -1 when none is in the making
};
// Starts an output: an existing target must be a regular file that may be written (a FIFO is
// never opened), and no other output in the making may name the same file. False with errno
// (EINVAL: not a regular file; EEXIST: another output's file), and nothing is created.
bool host_output_create(HostOutput* out, const char* setting, const char* path);
// Puts the finished file in the place of the target, unless the target is one of the program's
// inputs. False when it could not: the temporary file is removed, the target left as it was,
// the failure reported when the output has a setting (errno set otherwise).
bool host_output_commit(HostOutput* out);
// Removes the temporary file; the target stays as it was.
void host_output_abandon(HostOutput* out);
// Compares the outputs with any input opened since the last call: when one is an input, a
// message names both, no output is written and the program ends with status 1. Called at the
// host's service points.
void host_outputs_check();
// Removes every output in the making: a start that is refused leaves the files as they were.
void host_outputs_abandon();
long host_write_all(int fd, const void* bytes, size_t size);   // bytes written; errno when short
// "SETTING="path": cannot write the file: reason".
std::string host_output_message(const char* setting, const char* path, int error);
// A write to an output file failed: the message on the error stream, and the status becomes 1.
void host_output_failure(const char* setting, const char* path, int error);
// Makes the exit status 1 after a failure; registered before the output files' exit handlers.
void host_output_watch();

// Sound: the virtual PC's mixed stream to the PALOMIR_AUDIO_OUT file (host_audio_start: false
// with a message when the file cannot be made) and to the window's SDL audio device (opened by
// host_audio_open_device, real time only; without one the window runs silently and says so).
bool host_audio_start(const char* wav_path, std::string* error);
void host_audio_open_device();
void host_audio_pump();     // moves what the devices played to the listeners
// Lets the device play out the end of the stream and closes it; before SDL is shut down.
void host_audio_close_device();
// The ring between the emulation and the device's callback: the emulation pushes, the callback
// drains (holding the last sample where the ring runs dry).
void host_audio_ring_push(const int16_t* samples, size_t count);
void host_audio_ring_drain(int16_t* out, uint32_t wanted);
// The stream has ended: the callback plays what the ring holds, however little.
void host_audio_ring_end();
// The WAV writer: 16-bit mono at PC_SOUND_RATE; the header's sizes are brought up to date after
// every second of sound written and by the close, so a file whose program was killed plays up
// to its last second.
// host_wav_open: false with errno when the file cannot be made.
bool host_wav_open(const char* path);
bool host_wav_active();
void host_wav_write(const int16_t* samples, size_t count);
void host_wav_close();
