// SID register model and the sound back-end interface each build implements once.
#pragma once
#include <cstdint>
#include "core/mem.h"

extern int SidOff;                  // 0 on; bit 0 muted by hot key; bit 1 no output
extern uint8_t sid_regs[SID_REGISTER_COUNT];
extern uint32_t sid_sample_cycle;

struct SidGate {
    int state;                      // envelope state
    uint32_t change_cycle;          // cycle of the last gate change
};
extern SidGate sid_gate[3];

void sid_reset();

extern const ReadHandler sid_read_handlers[SID_REGISTER_COUNT];
extern const WriteHandler sid_write_handlers[SID_REGISTER_COUNT];

// Sound back end, one implementation per build.
void sid_backend_preinit();
void sid_backend_init();
void sid_backend_shutdown();
void sid_backend_postshutdown();
void sid_backend_pause();
void sid_backend_resume();
void sid_backend_toggle_mute();
void sid_backend_frame();
void sid_backend_frame_end();
