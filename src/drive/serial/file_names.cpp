// PETSCII case mapping and the parsing of OPEN names into a request: drive prefix, "$", "@", "#",
// type filter, file type, access mode and the name or pattern.
#include <cstring>

#include "drive/serial/cbm.h"

// Splits the name given to OPEN into the fields of one shared request, which each parse
// overwrites. The parser works on a local copy, cutting it at "=" and "," so that each later step
// sees only what is left. It returns 0 with the request filled, or 1 after setting the drive
// error, in which case the request may be half filled. The case mapping functions translate
// letters between PETSCII and the host.
CbmOpenRequest cbm_request;

enum : int { ERR_SYNTAX_NAME = 33, ERR_DRIVE_NOT_READY = 74 };
constexpr int CBM_MAX_TYPED_NAME = 30;     // a name before ",type" may not be longer
constexpr int REL_RECORD_MAX = 253;

// Unshifted letters become lower case and shifted ones upper case: 0x41 gives 'a', 0xC1 gives 'A'.
uint8_t cbm_from_petscii(uint8_t c) {
    if (c >= 0x41 && c <= 0x5A) return uint8_t(c + 0x20);
    if (c >= 0xC1 && c <= 0xDA) return uint8_t(c - 0x80);
    return c;
}

uint8_t cbm_to_petscii(uint8_t c) {
    if (c >= 0x61 && c <= 0x7A) return uint8_t(c - 0x20);
    if (c >= 0x41 && c <= 0x5A) return uint8_t(c + 0x80);
    return c;
}

void cbm_map_from_petscii(char* text) {
    for (; *text; text++) *text = char(cbm_from_petscii(uint8_t(*text)));
}

static bool is_type_letter(int c) {
    return c == 'D' || c == 'L' || c == 'P' || c == 'S' || c == 'U';
}

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int cbm_parse_file_name(const char* name, int length) {
    CbmOpenRequest& rq = cbm_request;
    char text[CBM_OPEN_NAME_MAX + 1];
    if (length > CBM_OPEN_NAME_MAX) length = CBM_OPEN_NAME_MAX;
    if (length < 0) length = 0;
    memcpy(text, name, size_t(length));
    text[length] = 0;
    length = int(strlen(text));

    rq.type = rq.type_filter = rq.mode = rq.buffer = 0;
    rq.replace = rq.listing = 0;
    rq.name[0] = 0;
    char* p = text;
    if (*p == '@') {
        rq.replace = 1;
        p++;
    } else if (*p == '$') {
        rq.listing = 1;
        p++;
        char* q = p;
        while (is_digit(*q)) q++;
        if (q != p && *q != ':') p = q;   // "$1": the drive digits are skipped
    } else if (*p == '#') {
        rq.buffer = 1;
        strcpy(rq.name, "#");
        return 0;
    }

    if (char* colon = strchr(p, ':')) {
        int drive = 0;
        // "0:" passes and "10:" is refused. Text without leading digits counts as drive 0 and is
        // dropped with the colon. Stopping above 9 keeps a long run of digits from overflowing.
        for (char* d = p; d < colon && is_digit(*d); d++) {
            drive = drive * 10 + (*d - '0');
            if (drive > 9) break;
        }
        if (drive > 9) {
            cbm_set_error(ERR_DRIVE_NOT_READY, 0, 0);
            return 1;
        }
        p = colon + 1;
    }

    if (char* equals = strchr(p, '=')) {
        *equals = 0;
        // Dropping the top bit lets a shifted letter count too: 0xD3 becomes 'S'.
        int filter = uint8_t(equals[1]) & 0x7F;
        if (!is_type_letter(filter) || equals[2] != 0) {
            cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
            return 1;
        }
        rq.type_filter = filter;
    }

    if (char* comma = strchr(p, ',')) {
        *comma = 0;
        if (rq.listing || strlen(p) > size_t(CBM_MAX_TYPED_NAME)) {
            cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
            return 1;
        }
        int type = uint8_t(comma[1]) & 0x7F;
        if (is_type_letter(type)) {
            rq.type = type;
            // Only the first letter of the type counts, so "NAME,SEQ,W" gives type S and mode W.
            char* second = comma[1] ? strchr(comma + 2, ',') : nullptr;
            if (!second) {
                if (type == 'L') {
                    cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
                    return 1;
                }
            } else {
                int c = uint8_t(second[1]);
                if (type == 'L') {
                    // For REL the byte after the second comma is the record length itself, not a
                    // digit. A missing one reads as the terminating 0 and is refused.
                    if (c < 1 || c > REL_RECORD_MAX) {
                        cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
                        return 1;
                    }
                    rq.mode = c;
                } else if (c == 0) {
                    cbm_set_error(ERR_SYNTAX_NAME, 0, 0);
                    return 1;
                } else {
                    c &= 0x7F;
                    // An unknown mode letter is no error; it leaves the mode at 0.
                    rq.mode = (c == 'R' || c == 'W' || c == 'A' || c == 'M') ? c : 0;
                }
            }
        }
    }

    int n = 0;
    for (; *p && n < CBM_PARSED_NAME_MAX; p++) {
        rq.name[n++] = char(cbm_from_petscii(uint8_t(*p)));
        // The star is kept but ends the name: "AB*CD" becomes "ab*".
        if (*p == '*') break;
    }
    rq.name[n] = 0;
    return 0;
}
