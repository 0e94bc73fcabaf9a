// The drive LED: a red dot blinking once a second while the drive reports an error, or lit
// steadily while the true 1541 drives its LED.
#include "display/scr.h"

static constexpr int LED_BLINK_FRAMES = 50;
static constexpr int LED_ROWS = 8;
static constexpr uint8_t LED_OUTLINE = 0;    // black
static constexpr uint8_t LED_RED = 2;
static constexpr uint8_t LED_DARK = 0;

// O outline, F fill, . left as it is; each row's written pixels are one run.
static const char* const LED_DOT[LED_ROWS] = {
    "..OOOO..",
    ".OFFFFO.",
    "OFFFFFFO",
    "OFFFFFFO",
    "OFFFFFFO",
    "OFFFFFFO",
    ".OFFFFO.",
    "..OOOO..",
};

int scr_led_count;
int scr_led_period;
int scr_led_lit;
static int led_shown_red;   // the dot on the screen has the red fill

static void draw_dot(uint8_t fill) {
    for (int row = 0; row < LED_ROWS; row++) {
        uint8_t pixels[8];
        uint32_t first = 0, count = 0;
        for (uint32_t i = 0; LED_DOT[row][i]; i++) {
            if (LED_DOT[row][i] == '.') continue;
            if (count == 0) first = i;
            pixels[count++] = LED_DOT[row][i] == 'F' ? fill : LED_OUTLINE;
        }
        scr_put_run(scr_layout.led_corner + row * scr_layout.row_bytes + first, pixels, count);
    }
    led_shown_red = fill == LED_RED;
}

void scr_led_blink() {
    scr_led_lit = 1;
    scr_led_period = LED_BLINK_FRAMES;
    scr_led_count = LED_BLINK_FRAMES;
}

void scr_led_on() {
    scr_led_lit = 1;
    scr_led_period = 0;
    scr_led_count = 1;
}

void scr_led_power_on() {
    scr_led_count = 0;
    scr_led_period = 0;
    scr_led_lit = 0;
    led_shown_red = 0;
}

void scr_led_off() {
    scr_led_count = 0;
    scr_led_lit = 0;
}

void scr_draw_led() {
    if (scr_led_count == 0) {
        // A dot left red by scr_led_off is darkened once.
        if (led_shown_red) draw_dot(LED_DARK);
        return;
    }
    // Without a period the LED does not blink: it stays lit until scr_led_off.
    if (scr_led_period == 0) {
        draw_dot(LED_RED);
        return;
    }
    if (--scr_led_count == 0) {
        scr_led_count = scr_led_period;
        scr_led_lit = 1 - scr_led_lit;
    }
    draw_dot(scr_led_lit ? LED_RED : LED_DARK);
}
