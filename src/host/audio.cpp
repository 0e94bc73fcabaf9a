// The host's ears: the virtual PC's mixed sound goes to the SDL audio device through one ring
// that the device's callback drains, and to a WAV file of everything played (wav_file.cpp).
// The ring is filled on the PC's clock and drained at the device's pace; it starts playing
// once a little is buffered, plays silence when empty and drops what does not fit, so the
// small drift between the two clocks costs a rare gap instead of a growing delay.
#include <SDL2/SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

constexpr uint32_t RING_SIZE = 16384;                        // samples, a power of two
constexpr uint32_t RING_START_FILL = PC_SOUND_RATE / 25;     // 40 ms buffered before playing
constexpr uint32_t RING_MAX_FILL = PC_SOUND_RATE / 6;        // at most about 170 ms behind
constexpr int DEVICE_BUFFER_SAMPLES = 512;
constexpr size_t PUMP_CHUNK = 4096;
constexpr uint32_t PLAY_OUT_POLL_MS = 5;
constexpr uint32_t PLAY_OUT_SLACK_MS = 50;

struct HostAudioRing {
    int16_t samples[RING_SIZE];
    std::atomic<uint32_t> write_pos, read_pos;   // free-running; the emulation writes, the callback reads
    bool playing;                                // the callback's own: filled enough to play
    std::atomic<bool> ending;                    // the last samples: played however few they are
    int16_t last;                                // the callback's own: the last sample it gave
};

struct HostAudio {
    SDL_AudioDeviceID device;
    bool started;
};

static HostAudioRing ring;
static HostAudio audio;

// Runs on SDL's audio thread: it only takes samples out of the ring. Where the ring runs dry the
// last sample is held, since the stream's silence need not be 0 (the card's DC level) and a drop
// to 0 would be heard as a click.
void host_audio_ring_drain(int16_t* out, uint32_t wanted) {
    uint32_t read = ring.read_pos.load(std::memory_order_relaxed);
    uint32_t available = ring.write_pos.load(std::memory_order_acquire) - read;
    if (!ring.playing && (available >= RING_START_FILL || ring.ending.load(std::memory_order_acquire)))
        ring.playing = true;
    uint32_t n = ring.playing ? (available < wanted ? available : wanted) : 0;
    for (uint32_t i = 0; i < n; i++) out[i] = ring.samples[(read + i) & (RING_SIZE - 1)];
    if (n > 0) ring.last = out[n - 1];
    for (uint32_t i = n; i < wanted; i++) out[i] = ring.last;
    if (ring.playing && n < wanted) ring.playing = false;   // ran dry: buffer up again
    ring.read_pos.store(read + n, std::memory_order_release);
}

static void audio_callback(void*, Uint8* stream, int length) {
    host_audio_ring_drain(reinterpret_cast<int16_t*>(stream), uint32_t(length) / sizeof(int16_t));
}

void host_audio_ring_push(const int16_t* samples, size_t count) {
    uint32_t write = ring.write_pos.load(std::memory_order_relaxed);
    uint32_t fill = write - ring.read_pos.load(std::memory_order_acquire);
    for (size_t i = 0; i < count && fill < RING_MAX_FILL; i++, fill++)
        ring.samples[write++ & (RING_SIZE - 1)] = samples[i];
    ring.write_pos.store(write, std::memory_order_release);
}

void host_audio_ring_end() { ring.ending.store(true, std::memory_order_release); }

// The device plays what the ring still holds before it is closed, so that the stream's own end
// (the fade of the devices' stop) is heard instead of a cut; the wait is bounded by what the ring
// can hold.
static void audio_play_out() {
    host_audio_ring_end();
    const uint32_t bound_ms = RING_MAX_FILL * 1000 / PC_SOUND_RATE + PLAY_OUT_SLACK_MS;
    for (uint32_t waited = 0; waited < bound_ms; waited += PLAY_OUT_POLL_MS) {
        if (ring.write_pos.load(std::memory_order_acquire) == ring.read_pos.load(std::memory_order_acquire)) break;
        SDL_Delay(PLAY_OUT_POLL_MS);
    }
    // What the device had taken last plays out of its own buffer.
    SDL_Delay(DEVICE_BUFFER_SAMPLES * 1000 / PC_SOUND_RATE + 1);
}

void host_audio_pump() {
    if (!audio.started) return;
    int16_t samples[PUMP_CHUNK];
    size_t n;
    while ((n = pc_sound_read(samples, PUMP_CHUNK)) > 0) {
        host_wav_write(samples, n);
        if (audio.device) host_audio_ring_push(samples, n);
    }
}

// At the end: the device plays what was played last, with the fade of the devices' stop, and
// is closed. SDL shut down before takes the device with it.
void host_audio_close_device() {
    if (audio.device && SDL_WasInit(SDL_INIT_AUDIO)) {
        pc_sound_settle();
        host_audio_pump();
        audio_play_out();
        SDL_CloseAudioDevice(audio.device);
    }
    audio.device = 0;
}

// At exit: what was played last, with the fade of the devices' stop, reaches the file, then its
// header gets the sizes.
static void audio_stop() {
    pc_sound_settle();
    host_audio_pump();
    host_audio_close_device();
    host_wav_close();
    audio.started = false;
}

static bool open_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = PC_SOUND_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DEVICE_BUFFER_SAMPLES;
    want.callback = audio_callback;
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);   // SDL converts to the device
    if (!audio.device) return false;
    SDL_PauseAudioDevice(audio.device, 0);
    return true;
}

// Listeners come one at a time (the file at start-up, the device once the window is up); the
// mixing starts with the first and the exit's flush is registered once.
static void audio_listen() {
    bool first = !audio.started;
    audio.started = host_wav_active() || audio.device;
    pc_sound_enable(audio.started);
    if (first && audio.started) atexit(audio_stop);
}

bool host_audio_start(const char* wav_path, std::string* error) {
    if (wav_path && *wav_path && !host_wav_open(wav_path)) {
        *error = host_output_message("PALOMIR_AUDIO_OUT", wav_path, errno);
        return false;
    }
    audio_listen();
    return true;
}

// Without a device the window plays silently (a machine with no sound card), and says so in a
// line of its own instead of the audio libraries' diagnostics.
void host_audio_open_device() {
    if (pc_time_mode() != PC_TIME_REAL || audio.device) return;
    if (!host_quietly(open_device))
        fprintf(stderr, "%s: sound off: no sound device (%s)\n", program_invocation_short_name,
                SDL_GetError());
    audio_listen();
}
