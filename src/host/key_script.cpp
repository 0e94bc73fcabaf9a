// PALOMIR_KEYS: PC keys pressed and released at given times on the program's clock.
//
// Grammar:
//   script  := item { blanks item }          (blanks around the script are ignored)
//   item    := seconds ":" keys
//   seconds := digits [ "." digits ] | "." digits
//   keys    := key { "+" key }
//   key     := an SDL scancode name or one of the names below, letter case ignored ("A",
//              "Return", "Left Shift", "Keypad 8", "Scroll Lock", "Ctrl")
// The script is read as blank-separated words. A word that starts with a number followed by ":"
// starts a new item; any other word continues the key names of the item before it, joined by one
// blank, so names with blanks need no quoting. In a key list a "+" separates two keys, except a
// "+" that starts a name or follows a blank, which belongs to the name ("Keypad +",
// "Left Shift+Keypad +"). At an item's time its keys go down in the order given; all of them go
// up together 0.1 s later, in the reverse order, as fingers let go: a hot key that acts on its
// release still sees the modifiers pressed before it. Example: "2.0:F12 5.5:Left Shift+Keypad 8 7:Left Ctrl+Pause".
#include <SDL2/SDL_keyboard.h>

#include <algorithm>
#include <cctype>
#include <strings.h>

#include <cstring>

#include "host/host.h"

// Key names as people write them, beside SDL's own spellings ("ScrollLock", "Numlock",
// "PrintScreen", "SysReq"); a modifier without a side is the left one, which every hot key
// with a modifier accepts.
static const struct {
    const char* name;
    SDL_Scancode key;
} KEY_NAME_ALIASES[] = {
    {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK},
    {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR},
    {"Print Screen", SDL_SCANCODE_PRINTSCREEN},
    {"SysRq", SDL_SCANCODE_SYSREQ},
    {"Shift", SDL_SCANCODE_LSHIFT},
    {"Ctrl", SDL_SCANCODE_LCTRL},
    {"Alt", SDL_SCANCODE_LALT},
};

static SDL_Scancode key_from_name(const std::string& name) {
    for (const auto& alias : KEY_NAME_ALIASES)
        if (strcasecmp(alias.name, name.c_str()) == 0) return alias.key;
    return SDL_GetScancodeFromName(name.c_str());
}

// The length of the number before ":" when word starts an item, 0 when it does not.
static size_t item_time_length(const std::string& word) {
    size_t i = 0;
    while (i < word.size() && (isdigit((unsigned char)word[i]) || word[i] == '.')) i++;
    return (i > 0 && i < word.size() && word[i] == ':') ? i : 0;
}

static bool parse_keys(const std::string& item, const std::string& list,
                       std::vector<SDL_Scancode>* keys, std::string* error) {
    std::vector<std::string> names;
    std::string name;
    for (char c : list) {
        if (c == '+' && !name.empty() && name.back() != ' ') {
            names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    names.push_back(name);
    for (const std::string& n : names) {
        if (n.empty()) {
            *error = "item \"" + item + "\": a key name is missing";
            return false;
        }
        SDL_Scancode key = key_from_name(n);
        if (key == SDL_SCANCODE_UNKNOWN) {
            *error = "item \"" + item + "\": unknown key \"" + n + "\"";
            return false;
        }
        if (!host_key_known(key)) {
            *error = "item \"" + item + "\": key \"" + n + "\" is not on the PC keyboard";
            return false;
        }
        keys->push_back(key);
    }
    return true;
}

bool host_parse_key_script(const char* script, std::vector<HostKeyItem>* items, std::string* error) {
    items->clear();
    std::vector<std::string> words;
    for (const char* p = script; *p;) {
        while (*p && isspace((unsigned char)*p)) p++;
        const char* start = p;
        while (*p && !isspace((unsigned char)*p)) p++;
        if (p > start) words.emplace_back(start, p);
    }
    // Group the words into items: (the item's text, its time length).
    std::vector<std::pair<std::string, size_t>> texts;
    for (const std::string& word : words) {
        size_t time_length = item_time_length(word);
        if (time_length > 0) {
            texts.emplace_back(word, time_length);
        } else if (texts.empty()) {
            *error = "item \"" + word + "\": expected SECONDS:KEY[+KEY...]";
            return false;
        } else {
            texts.back().first += " " + word;
        }
    }
    for (const auto& [text, time_length] : texts) {
        HostKeyItem item;
        if (!host_parse_seconds(text.c_str(), time_length, &item.at_us)) {
            *error = "item \"" + text + "\": \"" + text.substr(0, time_length) +
                     "\" is not a number of seconds";
            return false;
        }
        if (!parse_keys(text, text.substr(time_length + 1), &item.keys, error)) return false;
        items->push_back(item);
    }
    return true;
}

// The installed script, in time order; presses and releases each walk it once.
static std::vector<HostKeyItem> script_items;
static size_t next_press, next_release;

void host_key_script_set(const std::vector<HostKeyItem>& items) {
    script_items = items;
    std::stable_sort(script_items.begin(), script_items.end(),
                     [](const HostKeyItem& a, const HostKeyItem& b) { return a.at_us < b.at_us; });
    next_press = next_release = 0;
}

void host_key_script_run(uint64_t now_us) {
    for (;;) {
        bool release_due = next_release < next_press &&
                           script_items[next_release].at_us + HOST_KEY_HOLD_US <= now_us;
        bool press_due = next_press < script_items.size() && script_items[next_press].at_us <= now_us;
        if (!release_due && !press_due) return;
        // A release due no later than the next press goes first, so a key pressed again right
        // after its release goes up and down.
        if (release_due && (!press_due || script_items[next_release].at_us + HOST_KEY_HOLD_US <=
                                              script_items[next_press].at_us)) {
            const std::vector<SDL_Scancode>& keys = script_items[next_release++].keys;
            for (auto key = keys.rbegin(); key != keys.rend(); ++key) host_key_release(*key);
        } else {
            for (SDL_Scancode key : script_items[next_press++].keys) host_key_press(key);
        }
    }
}
