// The disk-image chooser: keypad + and keypad - step through numbered images (disk1.d64,
// disk2.d64, ...) by changing the digit just before the mounted image's last ".".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/scr.h"
#include "drive/serial/iec.h"
#include "input/kbd.h"

constexpr size_t SHOWN_NAME_MAX = 30;

void hot_image_key(int pressed, int key) {
    if (!pressed) return;
    if (key == HOT_IMAGE_PREVIOUS) hot_image_step(-1);
    else if (key == HOT_IMAGE_NEXT) hot_image_step(1);
}

// Long names lose their leading directories, one at a time, while they do not fit.
static const char* shown_name(const char* name) {
    const char* slash;
    while (strlen(name) > SHOWN_NAME_MAX && (slash = strchr(name, '/'))) name = slash + 1;
    return name;
}

void hot_image_step(int step) {
    if (!d64_image_path) return;
    // Only a character of the name itself is stepped: a name that starts with its "." has none.
    const char* dot = strrchr(d64_image_path, '.');
    if (!dot || dot == d64_image_path) return;
    int digit = uint8_t(dot[-1]) + step;
    if (digit < '1' || digit > '9') return;
    // The host's own name of an image, so it is used as given (absolute, any case).
    char* name = strdup(d64_image_path);
    if (!name) return;
    name[dot - d64_image_path - 1] = char(digit);
    char text[SCR_STATUS_LENGTH + 1];
    int result = cbm_host_change(name);
    if (result > 0) snprintf(text, sizeof text, "Image: %-.30s", shown_name(name));
    else snprintf(text, sizeof text, "%-.30s NOT HERE", shown_name(name));
    if (result >= 0) scr_show_status(text, HOT_STATUS_FRAMES);   // a refused image shows why itself
    free(name);
}
