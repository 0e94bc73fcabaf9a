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
