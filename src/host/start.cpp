// Choosing the host, bringing up the virtual PC with the host's hooks, and the host's own ways
// of ending the program (run seconds over, window closed).
#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "pc/pc.h"

static HostKind host_kind = HOST_HEADLESS;
static bool speed_sync;
static bool run_seconds_given;
static uint64_t run_us;
static bool ending;        // the host has asked for the end; the exit path is running
static bool in_tick;       // the hooks' work is not re-entered from a wait it causes

[[noreturn]] static void refuse(const std::string& message) {
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    exit(1);
}

void host_end_program() {
    if (ending) return;
    ending = true;
    if (host_kind == HOST_WINDOW) host_window_show_last_frame();
    host_screenshot_capture();
    pc_request_exit(0);
}

// Scripted keys and the run's time limit, both on the program's clock.
static void tick() {
    if (in_tick || ending) return;
    in_tick = true;
    uint64_t now = pc_clock_us();
    host_key_script_run(now);
    in_tick = false;
    if (run_seconds_given && now >= run_us) host_end_program();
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

static void before_mode_set() {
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
static void note_headless(const std::string& why, const HostSettings& settings) {
    std::string end = settings.run_seconds_given ? "until PALOMIR_RUN_SECONDS ends it" : "until Ctrl+C";
    fprintf(stderr, "%s: no window (%s): running headless, without picture or sound, %s\n",
            program_invocation_short_name, why.c_str(), end.c_str());
}

bool host_speed_sync() { return speed_sync; }

void host_start() {
    host_output_watch();
    HostSettings settings;
    std::string error;
    if (!host_read_settings(lookup_environment, &settings, &error)) refuse(error);

    host_kind = HOST_HEADLESS;
    if (settings.host != HOST_HEADLESS) {
        if (!display_available()) error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        else if (host_window_open(&error)) host_kind = HOST_WINDOW;
        if (host_kind != HOST_WINDOW) {
            if (settings.host == HOST_WINDOW) refuse("PALOMIR_HOST=window: " + error);
            note_headless(error, settings);
        }
    }
    PcTimeMode time = settings.time_given ? settings.time
                      : host_kind == HOST_WINDOW ? PC_TIME_REAL
                                                 : PC_TIME_VIRTUAL;
    // On today's PCs "as fast as it can" is hundreds of times the C64: a person at the window
    // expects the C64's own speed.
    speed_sync = settings.sync_given ? settings.sync : host_kind == HOST_WINDOW;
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
    if (!host_audio_start(getenv("PALOMIR_AUDIO_OUT"), host_kind == HOST_WINDOW, &error))
        refuse(error);
}
