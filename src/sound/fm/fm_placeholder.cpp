// This sound back end is not built yet: every operation does nothing.
#include "sid/sid.h"
void sid_backend_preinit() {}
void sid_backend_init() {}
void sid_backend_shutdown() {}
void sid_backend_postshutdown() {}
void sid_backend_pause() {}
void sid_backend_resume() {}
void sid_backend_toggle_mute() {}
void sid_backend_frame() {}
void sid_backend_frame_end() {}
void sid_backend_write_freq_lo(int, uint8_t) {}
void sid_backend_write_freq_hi(int, uint8_t) {}
void sid_backend_write_pw_lo(int, uint8_t) {}
void sid_backend_write_pw_hi(int, uint8_t) {}
void sid_backend_write_control(int, uint8_t) {}
void sid_backend_write_ad(int, uint8_t) {}
void sid_backend_write_sr(int, uint8_t) {}
void sid_backend_write_volume(uint8_t) {}
// OSC3 and ENV3 need nothing from an FM chip: these two stay empty in this build.
void sid_backend_read_osc3() {}
void sid_backend_read_env3() {}
const char SID_BACKEND_BANNER[] = "Sid emulation with OPL2/OPL3";
