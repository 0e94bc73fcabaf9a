// The status-line message: shown for a number of frame ends, then erased by blanks.
#include <cstring>

#include "display/scr.h"

char scr_status_text[SCR_STATUS_LENGTH + 1];
int scr_status_frames;
int scr_status_shown;

void scr_show_status(const char* text, int frames) {
    memset(scr_status_text, 0, SCR_STATUS_LENGTH);
    strncpy(scr_status_text, text, SCR_STATUS_LENGTH);
    scr_status_frames = frames > 0 ? frames : 0;
}

// A message given for n frames is drawn n - 1 times, then once as blanks. Blanks also cover
// whatever a longer text before it left beside it, so no tail of an old text stays on screen.
void scr_draw_status() {
    if (scr_status_frames == 0) return;
    const int length = static_cast<int>(strlen(scr_status_text));
    char line[SCR_STATUS_LENGTH + 1];
    memset(line, ' ', SCR_STATUS_LENGTH);
    if (--scr_status_frames > 0) memcpy(line, scr_status_text, length);
    else memset(scr_status_text, ' ', length);   // the length stays
    const int drawn = length > scr_status_shown ? length : scr_status_shown;
    line[drawn] = 0;
    scr_draw_text(0, 0, line);
    scr_status_shown = scr_status_frames > 0 ? length : 0;
}
