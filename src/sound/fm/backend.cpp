// The FM build's sound start-up, shut-down, pause and mute.
#include <cstdio>

#include "sid/sid.h"
#include "sound/fm/fm.h"

const char SID_BACKEND_BANNER[] = "Sid emulation with OPL2/OPL3";

int32_t fm_started;

// Three two-operator channels for the voices, and bank 2's channel 0 as a very low tone
// whose level follows the volume.
static void set_up_channels() {
    // One register kind after the other, for the three voices each.
    for (int v = 0; v < 3; v++) fm_write(1, uint8_t(0xC0 + v), 0x31);   // both outputs, additive
    for (int v = 0; v < 3; v++) fm_write(1, uint8_t(0x23 + v), 0x21);   // carrier: sustained, x1
    for (int v = 0; v < 3; v++) fm_write(1, uint8_t(0x43 + v), 0);
    for (int v = 0; v < 3; v++) fm_write(1, uint8_t(0xE3 + v), 0);
    for (int v = 0; v < 3; v++) fm_write(1, uint8_t(0x63 + v), 0xFF);
    for (int v = 0; v < 3; v++) fm_write(1, uint8_t(0x83 + v), 0x0F);
    // An OPL2 has no second bank, and its ports 0x38A/0x38B may alias the first: only an
    // OPL3 gets the low tone.
    if (!fm_is_opl3) return;
    fm_write(2, 0xC0, 0x31);
    fm_write(2, 0x20, 0x21);
    fm_write(2, 0x23, 0x21);
    fm_write(2, 0x40, FM_LEVEL_SILENT);
    fm_write(2, 0x43, FM_LEVEL_SILENT);
    fm_write(2, 0xE0, 0);
    fm_write(2, 0xE3, 0);
    fm_write(2, 0x60, 0xFF);
    fm_write(2, 0x63, 0xFF);
    fm_write(2, 0x80, 0x0F);
    fm_write(2, 0x83, 0x0F);
    fm_write(2, 0xA0, 0xFF);
    fm_write(2, 0xB0, FM_KEY_ON);   // F-number 0xFF, block 0: about 12 Hz, silent until the volume
}

void sid_backend_preinit() {}

void sid_backend_init() {
    if (SidOff != 0) return;
    SidOff = 0;
    if (fm_detect() == FM_NO_CHIP) {
        fputs("No opl2 or opl3 present!\n", stdout);
        fflush(stdout);
        SidOff = 3;
        return;
    }
    fm_reset_chip();
    set_up_channels();
    SidOff = 0;
    fm_started = 1;
}

// An exit before the start-up (a missing ROM) leaves the chip as it was.
void sid_backend_shutdown() {
    if (fm_started && !(SidOff & SID_OFF_NO_OUTPUT)) fm_silence();
    fm_started = 0;
}

void sid_backend_postshutdown() {}

void sid_backend_pause() {
    if (!(SidOff & SID_OFF_NO_OUTPUT)) fm_silence();
}

void sid_backend_resume() {
    if (!(SidOff & SID_OFF_NO_OUTPUT)) fm_restore_voices();
}

// Silence before muting (the writes still go through); restore after unmuting.
void sid_backend_toggle_mute() {
    if (SidOff & SID_OFF_NO_OUTPUT) return;
    if (SidOff == 0) {
        fm_silence();
        SidOff ^= SID_OFF_MUTED;
    } else {
        SidOff ^= SID_OFF_MUTED;
        fm_restore_voices();
    }
}

// The chip plays by itself: nothing to do per frame, and OSC3 and ENV3 need nothing from it.
void sid_backend_frame() {}
void sid_backend_frame_end() {}
bool sid_backend_paces() { return false; }
void sid_backend_read_osc3() {}
void sid_backend_read_env3() {}
