// PALOMIR_AUDIO_OUT: everything the sound devices played as a 16-bit mono WAV file. The header
// always gives the samples that reached the file; a write that fails is reported once, nothing
// more is written, and the program's status becomes 1. The file is made beside its target and
// takes its place at the close, once its header is right.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/host.h"

constexpr uint32_t WAV_HEADER_SIZE = 44;
constexpr size_t WAV_CHUNK = 4096;                                  // samples a write
constexpr uint32_t WAV_MAX_SAMPLES = (UINT32_MAX - WAV_HEADER_SIZE) / 2;  // its sizes are 32-bit

struct HostWav {
    HostOutput out;
    uint32_t samples = 0;    // samples wholly in the file
    uint32_t header_samples = 0;   // the samples the header in the file gives
    bool failed = false;     // a write failed: the file takes nothing more
};
constexpr uint32_t WAV_HEADER_EVERY_SAMPLES = PC_SOUND_RATE;   // the header kept a second behind at most
static HostWav wav;

static void put_le(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) p[i] = uint8_t(value >> (8 * i));
}

static void wav_header(uint8_t* h, uint32_t samples) {
    uint32_t data_bytes = samples * 2;
    memcpy(h, "RIFF", 4);
    put_le(h + 4, 36 + data_bytes, 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);                       // format chunk size
    put_le(h + 20, 1, 2);                        // PCM
    put_le(h + 22, 1, 2);                        // mono
    put_le(h + 24, PC_SOUND_RATE, 4);
    put_le(h + 28, PC_SOUND_RATE * 2, 4);        // bytes per second
    put_le(h + 32, 2, 2);                        // bytes per frame
    put_le(h + 34, 16, 2);                       // bits per sample
    memcpy(h + 36, "data", 4);
    put_le(h + 40, data_bytes, 4);
}

static void wav_failed(int error) {
    if (!wav.failed) host_output_failure(wav.out.setting, wav.out.path.c_str(), error);
    wav.failed = true;
}

// The header gives the samples in the file now, so that a run that never reaches its exit (a
// SIGKILL, a power cut) leaves a file that plays up to the last update.
static bool wav_header_update() {
    uint8_t header[WAV_HEADER_SIZE];
    wav_header(header, wav.samples);
    if (pwrite(wav.out.fd, header, sizeof header, 0) != ssize_t(sizeof header)) {
        wav_failed(errno);
        return false;
    }
    wav.header_samples = wav.samples;
    return true;
}

bool host_wav_open(const char* path) {
    if (!host_output_create(&wav.out, "PALOMIR_AUDIO_OUT", path)) return false;
    uint8_t header[WAV_HEADER_SIZE];
    wav_header(header, 0);
    if (host_write_all(wav.out.fd, header, sizeof header) != long(sizeof header)) {
        int error = errno;
        host_output_abandon(&wav.out);
        errno = error;
        return false;
    }
    wav.samples = 0;
    wav.header_samples = 0;
    wav.failed = false;
    return true;
}

bool host_wav_active() { return wav.out.fd >= 0; }

void host_wav_write(const int16_t* samples, size_t count) {
    if (wav.out.fd < 0 || wav.failed) return;
    if (count > WAV_MAX_SAMPLES - wav.samples) count = WAV_MAX_SAMPLES - wav.samples;
    uint8_t bytes[WAV_CHUNK * 2];
    while (count > 0) {
        size_t n = count < WAV_CHUNK ? count : WAV_CHUNK;
        for (size_t i = 0; i < n; i++) put_le(bytes + 2 * i, uint16_t(samples[i]), 2);
        long written = host_write_all(wav.out.fd, bytes, 2 * n);
        wav.samples += uint32_t(written / 2);
        if (written != long(2 * n)) {
            wav_failed(errno);
            return;
        }
        samples += n;
        count -= n;
    }
    if (wav.samples - wav.header_samples >= WAV_HEADER_EVERY_SAMPLES) wav_header_update();
}

// The header gets the count of whole samples, and a half sample left by a failed write goes.
// A file whose header or length could not be set is no WAV file and never takes the place of
// the target; one that holds fewer samples than were played, after a failed write, does.
void host_wav_close() {
    if (wav.out.fd < 0) return;
    if (!wav_header_update()) {
        host_output_abandon(&wav.out);
        return;
    }
    if (ftruncate(wav.out.fd, off_t(WAV_HEADER_SIZE) + off_t(wav.samples) * 2) != 0) {
        wav_failed(errno);
        host_output_abandon(&wav.out);
        return;
    }
    if (!host_output_commit(&wav.out)) wav.failed = true;
}
