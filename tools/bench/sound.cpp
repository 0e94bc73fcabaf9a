// Emulated frames per second of one sound back end, headless in virtual time with speed sync
// off: the BASIC idle screen and the same screen with a tune playing, each with -q and no
// listener, with -q and the mixed stream drained (as PALOMIR_AUDIO_OUT does), and with sound on
// and the stream drained. The program is built once per sound back end.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_machine.h"
#include "display/scr.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "sid/sid.h"
#include "vic/vic.h"

namespace {

constexpr int BOOT_FRAMES = 150;            // three seconds: the READY prompt is up
constexpr uint16_t SID_BASE = 0xD400;
constexpr int SID_WRITTEN_REGISTERS = 25;   // $D400-$D418, as a player copies its shadow
constexpr int NOTE_FRAMES = 12;             // a new note every 12 frames, gate off after 8
constexpr int GATE_FRAMES = 8;
constexpr size_t DRAIN_CHUNK = 4096;

bool tune_playing;
bool drain_sound;
int tune_frame;
uint8_t tune_shadow[SID_WRITTEN_REGISTERS];

// Frequency values of a short phrase (C4 E4 G4 C5 ...), one list per voice.
const uint16_t TUNE_NOTES[3][4] = {
    {4389, 5530, 6577, 8779},
    {2195, 2765, 3289, 4389},
    {1097, 1383, 1644, 2195},
};
// Waveforms of the three voices: pulse, sawtooth, triangle.
const uint8_t TUNE_WAVES[3] = {0x40, 0x20, 0x10};

// One frame of the tune: the shadow registers change as a player's would, then all of them
// are written to the SID.
void tune_step() {
    const int note = tune_frame / NOTE_FRAMES % 4;
    const int in_note = tune_frame % NOTE_FRAMES;
    for (int v = 0; v < 3; v++) {
        uint8_t* voice = tune_shadow + 7 * v;
        uint16_t frequency = uint16_t(TUNE_NOTES[v][note] + (v == 0 ? (tune_frame & 3) * 8 : 0));
        voice[0] = uint8_t(frequency);
        voice[1] = uint8_t(frequency >> 8);
        uint16_t width = uint16_t(0x200 + (tune_frame * 16 & 0x7FF));
        voice[2] = uint8_t(width);
        voice[3] = uint8_t(width >> 8);
        voice[4] = uint8_t(TUNE_WAVES[v] | (in_note < GATE_FRAMES ? 1 : 0));
        voice[5] = 0x29;
        voice[6] = 0xA8;
    }
    tune_shadow[0x18] = 0x0F;
    for (int r = 0; r < SID_WRITTEN_REGISTERS; r++) mem_write(uint16_t(SID_BASE + r), tune_shadow[r]);
    tune_frame++;
}

void drain() {
    int16_t samples[DRAIN_CHUNK];
    while (pc_sound_read(samples, DRAIN_CHUNK) == DRAIN_CHUNK) {}
}

void frame_work() {
    if (tune_playing) tune_step();
    if (drain_sound) drain();
}

// A fresh machine and PC in the given sound setting, booted to the READY prompt.
void power_on(bool quiet, bool mix) {
    SidOff = quiet ? 3 : 0;
    pc_init(PC_TIME_VIRTUAL);
    pc_sound_enable(mix);
    drain_sound = mix;
    scr_enter_graphics(0, nullptr, nullptr);
    vic_init();
    sid_backend_init();
    memset(sid_regs, 0, sizeof sid_regs);
    cpu_reset();
    tune_playing = false;
    tune_frame = 0;
    bench::run_frames(BOOT_FRAMES);
}

void measure_setting(const char* label, bool quiet, bool mix) {
    power_on(quiet, mix);
    bench::measure(std::string(label) + ", idle screen");
    tune_playing = true;
    bench::measure(std::string(label) + ", tune");
    sid_backend_shutdown();
    pc_sound_enable(false);
}

}  // namespace

int main() {
    if (!bench::load_machine("bench_sound")) return 0;
    printf("%s\n", SID_BACKEND_BANNER);
    SyncSpeed = 0;
    bench::frame_work = frame_work;
    measure_setting("-q", true, false);
    measure_setting("-q, stream drained", true, true);
    measure_setting("sound on, stream drained", false, true);
    return 0;
}
