// Choosing the host, bringing up the virtual PC with the host's hooks, and the host's own ways
// of ending the program (run seconds over, window closed, a signal).
#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "pc/pc.h"

static HostKind host_kind = HOST_HEADLESS;
static HostKind host_wanted = HOST_AUTO;    // PALOMIR_HOST
static bool time_given;                     // PALOMIR_TIME
static bool devices_started;                // the window (or the note on running without one)
static bool speed_sync;                     // the C64 paced to its own speed
static bool run_seconds_given;
static uint64_t run_us;
static bool ending;        // the host has asked for the end; the exit path is running
static bool in_tick;       // the hooks' work is not re-entered from a wait it causes

[[noreturn]] static void refuse(const std::string& message) {
    host_outputs_abandon();
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    exit(1);
}

void host_end_program(int status) {
    if (ending) return;
    ending = true;
    if (host_kind == HOST_WINDOW) host_window_show_last_frame();
    host_screenshot_capture();
    pc_request_exit(status);
}

// Scripted keys and the run's time limit, both on the program's clock; a signal; and the output
// files against what the program has read by now.
static void tick() {
    if (in_tick || ending) return;
    if (int number = host_signal_pending()) host_end_program(HOST_SIGNAL_STATUS_BASE + number);
    in_tick = true;
    host_outputs_check();
    uint64_t now = pc_clock_us();
    host_key_script_run(now);
    in_tick = false;
    if (run_seconds_given && now >= run_us) host_end_program(0);
}

// The frame end presents, then polls; the window takes its events with the frame it shows.
// Every other poll comes from a wait.
static bool frame_end_poll;

static void present() {
    if (host_kind == HOST_WINDOW) host_window_frame_end();
    frame_end_poll = true;
    host_audio_pump();
    tick();
}

static void poll() {
    if (host_kind == HOST_WINDOW && !frame_end_poll) {
        host_window_show_last_frame();
        host_window_poll();
    }
    frame_end_poll = false;
    host_audio_pump();
    tick();
}

static void start_devices();

static void before_mode_set() {
    host_outputs_check();
    start_devices();
    if (host_kind == HOST_WINDOW) host_window_show_last_frame();
    host_screenshot_capture();
}

static const PcHostHooks HOOKS = {present, poll, before_mode_set};

static const char* lookup_environment(const char* name) { return getenv(name); }

static bool set(const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

static bool display_available() { return set("DISPLAY") || set("WAYLAND_DISPLAY"); }

// Without a window the program still runs, and says once how and until when.
static void note_headless(const std::string& why) {
    std::string end = run_seconds_given ? "until PALOMIR_RUN_SECONDS ends it" : "until Ctrl+C";
    fprintf(stderr, "%s: no window (%s): running headless, without picture or sound, %s\n",
            program_invocation_short_name, why.c_str(), end.c_str());
}

// At the program's first mode set, when it takes the screen to run the C64: the window and its
// sound device, or the note that there is no window (and virtual time, unless PALOMIR_TIME says).
static void start_devices() {
    if (devices_started) return;
    devices_started = true;
    if (host_wanted == HOST_HEADLESS) return;
    std::string error;
    if (!display_available()) error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else if (host_window_open(&error)) host_kind = HOST_WINDOW;
    if (host_kind == HOST_WINDOW) {
        pc_console_take_window_keys(true);
        host_audio_open_device();
        return;
    }
    if (host_wanted == HOST_WINDOW) refuse("PALOMIR_HOST=window: " + error);
    note_headless(error);
    if (!time_given) pc_set_time_mode(PC_TIME_VIRTUAL);
}

bool host_speed_sync() { return speed_sync; }

void host_start() {
    host_output_watch();
    HostSettings settings;
    std::string error;
    if (!host_read_settings(lookup_environment, &settings, &error)) refuse(error);

    host_kind = HOST_HEADLESS;
    pc_console_take_window_keys(false);
    host_wanted = settings.host;
    devices_started = false;
    // The time a window would run in until the first mode set shows whether one opens.
    bool window_likely = settings.host != HOST_HEADLESS && display_available();
    time_given = settings.time_given;
    PcTimeMode time = time_given ? settings.time : window_likely ? PC_TIME_REAL : PC_TIME_VIRTUAL;
    // On today's PCs "as fast as it can" is hundreds of times the C64: a person at the window
    // expects the C64's own speed.
    speed_sync = settings.sync_given ? settings.sync : window_likely;
    run_seconds_given = settings.run_seconds_given;
    run_us = settings.run_us;
    ending = false;
    host_key_script_set(settings.keys);
    // Both output files are opened here, before the program changes directory: a relative name
    // names a file in the directory it was started in.
    if (!settings.screenshot.empty() && !host_screenshot_enable(settings.screenshot.c_str(), &error))
        refuse(error);

    pc_init(time);
    pc_set_host_hooks(&HOOKS);
    if (!host_audio_start(getenv("PALOMIR_AUDIO_OUT"), &error)) refuse(error);
    host_signals_install();
}
