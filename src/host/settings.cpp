// The PALOMIR_* settings that choose the host and script a run.
#include <cstring>

#include "host/host.h"

// Reads the PALOMIR_* settings through the caller's lookup function into a HostSettings. The
// result is reset first, then the variables are checked in turn, and the first bad value ends the
// reading with a message in *error. Times go through a decimal parser that uses integers only and
// writes its result only on success.
bool host_parse_seconds(const char* text, size_t length, uint64_t* us) {
    // At most nine digits before the point keep the microseconds far inside 64 bits;
    // digits past the sixth after the point are below the clock's resolution and dropped.
    constexpr int MAX_WHOLE_DIGITS = 9;
    constexpr int FRACTION_DIGITS = 6;
    size_t i = 0;
    uint64_t whole = 0, fraction = 0;
    int whole_digits = 0, fraction_digits = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        // Leading zeros count too, so "0000000001" is refused.
        if (++whole_digits > MAX_WHOLE_DIGITS) return false;
        whole = whole * 10 + uint64_t(text[i++] - '0');
    }
    if (i < length && text[i] == '.') {
        i++;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            // Surplus digits are still stepped over, so that i can reach length: "2.1234567" is
            // cut to 2123456 us, not rounded.
            if (fraction_digits < FRACTION_DIGITS) {
                fraction = fraction * 10 + uint64_t(text[i] - '0');
                fraction_digits++;
            }
            i++;
        }
    }
    // Refuses empty text, a lone point, signs, spaces and trailing characters; "5." and ".5" pass.
    if (i != length || (whole_digits == 0 && fraction_digits == 0)) return false;
    // Scales the fraction to six digits: for "2.5", 5 is multiplied by ten five times to 500000,
    // giving 2500000 us.
    for (int d = fraction_digits; d < FRACTION_DIGITS; d++) fraction *= 10;
    *us = whole * 1000000 + fraction;
    return true;
}

static bool fail(std::string* error, const char* name, const char* value, const char* expected) {
    *error = std::string(name) + "=\"" + value + "\": " + expected;
    return false;
}

// A null from lookup leaves the default, while an empty value counts as given. After a false
// return *settings may be partly filled.
bool host_read_settings(const char* (*lookup)(const char*), HostSettings* settings,
                        std::string* error) {
    *settings = HostSettings{};
    if (const char* v = lookup("PALOMIR_HOST")) {
        if (strcmp(v, "window") == 0) settings->host = HOST_WINDOW;
        else if (strcmp(v, "headless") == 0) settings->host = HOST_HEADLESS;
        else return fail(error, "PALOMIR_HOST", v, "expected window or headless");
    }
    if (const char* v = lookup("PALOMIR_TIME")) {
        // host_start picks the time mode itself unless this is set.
        settings->time_given = true;
        if (strcmp(v, "real") == 0) settings->time = PC_TIME_REAL;
        else if (strcmp(v, "virtual") == 0) settings->time = PC_TIME_VIRTUAL;
        else return fail(error, "PALOMIR_TIME", v, "expected real or virtual");
    }
    if (const char* v = lookup("PALOMIR_SYNC")) {
        settings->sync_given = true;
        if (strcmp(v, "on") == 0) settings->sync = true;
        else if (strcmp(v, "off") == 0) settings->sync = false;
        else return fail(error, "PALOMIR_SYNC", v, "expected on or off");
    }
    if (const char* v = lookup("PALOMIR_RUN_SECONDS")) {
        // Tells a limit of 0, which is accepted, from no limit.
        settings->run_seconds_given = true;
        if (!host_parse_seconds(v, strlen(v), &settings->run_us))
            return fail(error, "PALOMIR_RUN_SECONDS", v,
                        "expected a number of seconds such as 3 or 2.5");
    }
    if (const char* v = lookup("PALOMIR_SCREENSHOT")) {
        // host_start takes an empty name to mean no screenshot, so it would be ignored silently.
        if (*v == '\0') return fail(error, "PALOMIR_SCREENSHOT", v, "expected a file name");
        settings->screenshot = v;
    }
    if (const char* v = lookup("PALOMIR_KEYS")) {
        std::string why;
        if (!host_parse_key_script(v, &settings->keys, &why)) {
            *error = "PALOMIR_KEYS: " + why;
            return false;
        }
    }
    // PALOMIR_AUDIO_OUT is taken by the audio output when the host starts (host_audio_start).
    return true;
}
