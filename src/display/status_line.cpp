// The status-line message: shown for a number of frame ends, then erased by blanks.
#include <cstring>

#include "display/scr.h"

char scr_status_text[SCR_STATUS_LENGTH + 1];
int scr_status_frames;

void scr_show_status(const char* text, int frames) {
    memset(scr_status_text, 0, SCR_STATUS_LENGTH);
    strncpy(scr_status_text, text, SCR_STATUS_LENGTH);
    scr_status_frames = frames > 0 ? frames : 0;
}

// A message given for n frames is drawn n - 1 times, then once as blanks of the same length.
void scr_draw_status() {
    if (scr_status_frames == 0) return;
    if (--scr_status_frames == 0) {
        for (char* p = scr_status_text; *p; p++) *p = ' ';
    }
    scr_draw_text(0, 0, scr_status_text);
}
