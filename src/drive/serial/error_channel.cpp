// The drive's error state and its reply on channel 15, the LED rule, and the drive reset.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/app.h"
#include "display/scr.h"
#include "drive/serial/cbm.h"

static const char CBM_BANNER[] = "@(#) KUV TRIVEX V1.9.3 MSDOS";
constexpr int CBM_BANNER_SKIP = 5;
constexpr int CBM_ERROR_CODES = 76;
constexpr int CBM_INITIAL_DEVICE = 8;

enum : int { ERR_OK = 0, ERR_SCRATCHED = 1, ERR_NO_BLOCK = 65, ERR_BANNER = 73, ERR_NOT_READY = 74 };

int cbm_error_code, cbm_error_track, cbm_error_sector;
char cbm_message[64];
int cbm_reply_reload;
int cbm_drive_mode;
static bool cbm_root_set;
static char cbm_refused_path[DOS_PATH_MAX];   // the image the drive last reported as refused

static const char* cbm_error_texts[CBM_ERROR_CODES];

struct CbmErrorRow {
    int code;
    const char* text;
};
static const CbmErrorRow CBM_ERROR_ROWS[] = {
    {0, "OK"}, {1, "FILES SCRATCHED"}, {3, "UNIMPLEMENTED FEATURE"},
    {20, "READ ERROR"}, {21, "READ ERROR"}, {22, "READ ERROR"}, {23, "READ ERROR"},
    {24, "READ ERROR"}, {27, "READ ERROR"}, {25, "WRITE ERROR"}, {28, "WRITE ERROR"},
    {26, "WRITE PROTECT ON"}, {29, "DISK ID MISMATCH"},
    {30, "SYNTAX ERROR"}, {31, "SYNTAX ERROR"}, {32, "SYNTAX ERROR"}, {33, "SYNTAX ERROR"},
    {34, "SYNTAX ERROR"}, {39, "FILE NOT FOUND"}, {62, "FILE NOT FOUND"},
    {50, "RECORD NOT PRESENT"}, {51, "OVERFLOW IN RECORD"}, {52, "FILE TO LARGE"},
    {60, "WRITE FILE OPEN"}, {61, "FILE NOT OPEN"}, {63, "FILE EXISTS"},
    {64, "FILE TYPE MISMATCH"}, {65, "NO BLOCK"}, {66, "ILLEGAL TRACK OR SECTOR"},
    {67, "ILLEGAL SYSTEM T OR S"}, {70, "NO CHANNEL"}, {71, "DIR ERROR"}, {72, "DISK FULL"},
    {73, CBM_BANNER + CBM_BANNER_SKIP}, {74, "DRIVE NOT READY"}, {75, "FORMAT SPEED ERROR"},
};

const char* cbm_error_text(int code) {
    if (!cbm_error_texts[0]) {
        for (const CbmErrorRow& row : CBM_ERROR_ROWS) cbm_error_texts[row.code] = row.text;
    }
    if (code < 0 || code >= CBM_ERROR_CODES || !cbm_error_texts[code]) return "";
    return cbm_error_texts[code];
}

static void cbm_store_error(int code, int track, int sector) {
    scr_led_off();
    bool quiet = code == ERR_OK || code == ERR_SCRATCHED || code == ERR_BANNER ||
                 (code == ERR_NO_BLOCK && track != 0);
    if (!quiet) scr_led_blink();
    cbm_error_code = code;
    cbm_error_track = track;
    cbm_error_sector = sector;
    snprintf(cbm_message, sizeof cbm_message, "%02d,%s,%02d,%02d\r", code, cbm_error_text(code), track, sector);
}

void cbm_set_error(int code, int track, int sector) {
    cbm_store_error(code, track, sector);
    cbm_reply_reload = 1;   // a new reply: the next TALK to channel 15 loads it
}

void cbm_set_reply(const char* text, int length) {
    CbmChannel& ch = cbm_channels[CBM_COMMAND_CHANNEL];
    if (length > int(sizeof ch.buffer)) length = int(sizeof ch.buffer);
    memcpy(ch.buffer, text, size_t(length));
    ch.pos = 0;
    ch.count = 0;
    ch.end = length;
    cbm_store_error(ERR_OK, 0, 0);
    cbm_reply_reload = 0;
}

void cbm_image_refused(bool print) {
    cbm_drive_mode = DRIVE_MODE_NOT_READY;
    cbm_dir_rebuild();
    const char* path = d64_image_path ? d64_image_path : "";
    if (print) fprintf(stderr, "%s: drive 8 not ready: %s: %s\n", app_progname, path, d64_refusal());
    snprintf(cbm_refused_path, sizeof cbm_refused_path, "%s", path);
    // The name without its directories, as much as the line holds beside the reason.
    const char* slash = strrchr(path, '/');
    char text[SCR_STATUS_LENGTH + 1];
    snprintf(text, sizeof text, "%.*s: %s", SCR_STATUS_LENGTH / 2, slash ? slash + 1 : path, d64_refusal_brief());
    scr_show_status(text, CBM_STATUS_FRAMES);
    cbm_set_error(ERR_NOT_READY, 0, 0);
}

int cbm_set_served_root(const char* dir) {
    if (dos_set_root(dir) != 0) return -1;
    cbm_root_set = true;
    return 0;
}

void cbm_shutdown() {
    for (int i = 0; i < CBM_CHANNELS; i++) cbm_abandon_channel(i);
}

void cbm_reset() {
    if (!cbm_root_set) cbm_root_set = dos_set_root(".") == 0;
    for (int i = 0; i < CBM_CHANNELS; i++) {
        cbm_abandon_channel(i);   // also starts its position, count and end afresh
        CbmChannel& ch = cbm_channels[i];
        ch.name_length = 0;
        ch.name[0] = 0;
    }
    cbm_device_number = CBM_INITIAL_DEVICE;
    iec_bus_state = BUS_IDLE;
    // A refused image is tried again at every reset (the file may have been mended), and stays
    // asked for until another is chosen; only a new refusal is reported on the error stream.
    bool refused_before = cbm_drive_mode == DRIVE_MODE_NOT_READY && d64_image_path &&
                          strcmp(d64_image_path, cbm_refused_path) == 0;
    cbm_drive_mode = DRIVE_MODE_HOST;
    if (!d64_image_path) {
        d64_unmount();
    } else if (!d64_mount()) {
        cbm_image_refused(!refused_before);
        return;
    } else {
        cbm_drive_mode = DRIVE_MODE_IMAGE;
    }
    cbm_dir_rebuild();
    cbm_set_error(ERR_BANNER, 0, 0);
}
