#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include "host/host.h"
#include "input/input_fixture.h"
#include "pc/pc.h"

namespace {

// Copies only the count host_key_bytes returns, so a key without a PC code gives an empty vector.
std::vector<uint8_t> bytes_of(SDL_Scancode key, bool press, unsigned held = 0) {
    uint8_t out[HOST_KEY_BYTES_MAX];
    int n = host_key_bytes(key, press, held, out);
    return std::vector<uint8_t>(out, out + n);
}

using Bytes = std::vector<uint8_t>;

TEST(HostScancodes, MakeAndBreakSequences) {
    // An empty make or brk means that the event must send nothing. A plain break byte is the make
    // byte with bit 7 set, as 0x1E becomes 0x9E.
    struct Case {
        SDL_Scancode key;
        Bytes make, brk;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        {SDL_SCANCODE_A, {0x1E}, {0x9E}},
        {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
        {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
        {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
        {SDL_SCANCODE_F12, {0x58}, {0xD8}},
        {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
        {SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
        {SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
        {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        {SDL_SCANCODE_SYSREQ, {0x54}, {0xD4}},
        {SDL_SCANCODE_F13, {}, {}},
        {SDL_SCANCODE_KP_EQUALS, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_of(c.key, true), c.make) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(bytes_of(c.key, false), c.brk) << SDL_GetScancodeName(c.key);
    }
}

TEST(HostScancodes, CtrlPauseIsBreakOnPressOnlyAndAltPrintScreenIsSysRq) {
    // The break codes come in the same burst as the make codes (0x46, then 0xC6), which is why the
    // release below sends nothing.
    EXPECT_EQ(bytes_of(SDL_SCANCODE_PAUSE, true, HOST_HELD_CTRL), (Bytes{0xE0, 0x46, 0xE0, 0xC6}));
    EXPECT_EQ(bytes_of(SDL_SCANCODE_PAUSE, false, HOST_HELD_CTRL), Bytes{});
    // Modifiers must leave an ordinary key's bytes alone.
    EXPECT_EQ(bytes_of(SDL_SCANCODE_A, true, HOST_HELD_CTRL | HOST_HELD_ALT), Bytes{0x1E});
    EXPECT_EQ(bytes_of(SDL_SCANCODE_PRINTSCREEN, true, HOST_HELD_ALT), Bytes{0x54});
    EXPECT_EQ(bytes_of(SDL_SCANCODE_PRINTSCREEN, false, HOST_HELD_ALT), Bytes{0xD4});
    // Alt does not alter Pause: it keeps its six-byte sequence.
    EXPECT_EQ(bytes_of(SDL_SCANCODE_PAUSE, true, HOST_HELD_ALT).size(), 6u);
}

// A decoder reads an unprefixed byte by its low seven bits; 0x60/0x61 are the E0/E1 prefixes
// and 89-106 the numbers of the extended keys, so no unprefixed byte may fall there.
TEST(HostScancodes, NoUnprefixedByteAliasesAnExtendedKey) {
    // The sweep includes numbers SDL gives no key; those that yield no bytes pass the inner loop
    // untested.
    for (int k = 0; k < SDL_NUM_SCANCODES; k++) {
        for (bool press : {true, false}) {
            for (unsigned held : {0u, HOST_HELD_CTRL, HOST_HELD_ALT}) {
                Bytes b = bytes_of(SDL_Scancode(k), press, held);
                for (size_t i = 0; i < b.size(); i++) {
                    bool prefixed = i > 0 && (b[i - 1] == 0xE0 || b[i - 1] == 0xE1);
                    bool inside_pause = b.size() == 6 && i > 0;    // E1 1D 45 E1 9D C5
                    // The prefixes are skipped before masking, because 0xE0 & 0x7F is 0x60 and
                    // would be reported as an alias.
                    if (prefixed || inside_pause || b[i] == 0xE0 || b[i] == 0xE1) continue;
                    // Masking drops the release bit, so makes and breaks share one check: F12's
                    // break 0xD8 becomes 88, just below the forbidden range.
                    int code = b[i] & 0x7F;
                    EXPECT_FALSE(code >= 89 && code <= 106) << SDL_GetScancodeName(SDL_Scancode(k));
                    EXPECT_FALSE(code == 0x60 || code == 0x61) << SDL_GetScancodeName(SDL_Scancode(k));
                }
            }
        }
    }
}

TEST(HostScancodes, HeldKeysAreReleasedTogetherAndOnlyOnce) {
    pc_init(PC_TIME_VIRTUAL);
    host_key_press(SDL_SCANCODE_A);
    host_key_press(SDL_SCANCODE_A);   // auto-repeat: still held
    host_key_press(SDL_SCANCODE_UP);
    host_key_press(SDL_SCANCODE_F13); // no PC key: ignored
    EXPECT_TRUE(host_key_held(SDL_SCANCODE_A));
    EXPECT_TRUE(host_key_held(SDL_SCANCODE_UP));
    EXPECT_FALSE(host_key_held(SDL_SCANCODE_F13));
    // A was pressed twice, yet one call must clear it: held is a state, not a count of presses.
    host_keys_release_all();
    EXPECT_FALSE(host_key_held(SDL_SCANCODE_A));
    EXPECT_FALSE(host_key_held(SDL_SCANCODE_UP));
}

// A held key's auto-repeats that pile up while the program is held up (a loaded machine, a stop)
// come in one burst; the keyboard sends a repeat only once it has sent all before it, so the
// ring the emulator drains once a frame does not overflow and the release behind them arrives.
TEST(HostScancodes, AutoRepeatsDoNotPileUpBehindUnsentBytes) {
    pc_init(PC_TIME_VIRTUAL);
    kbd_test_reset();
    kbd_install();
    host_key_press(SDL_SCANCODE_RIGHT);
    for (int i = 0; i < 40; i++) host_key_press(SDL_SCANCODE_RIGHT);
    host_key_release(SDL_SCANCODE_RIGHT);
    pc_delay_ms(10);
    kbd_poll();
    EXPECT_FALSE(kbd_key_held(KEY_RIGHT));
    // A repeat once the keyboard has sent everything passes, as a further press of a held key.
    host_key_press(SDL_SCANCODE_A);
    pc_delay_ms(10);
    host_key_press(SDL_SCANCODE_A);
    pc_delay_ms(10);
    EXPECT_EQ(kbd_get_scancode(), 0x1E);
    EXPECT_EQ(kbd_get_scancode(), 0x1E);
    host_keys_release_all();
    kbd_remove();
    kbd_test_reset();
}

}  // namespace

namespace {

// The bytes go to the virtual PC's keyboard controller; its BIOS handler files the key.
TEST(HostScancodes, AKeyPressReachesTheVirtualKeyboard) {
    pc_init(PC_TIME_VIRTUAL);
    host_key_press(SDL_SCANCODE_LSHIFT);
    host_key_press(SDL_SCANCODE_A);
    host_key_release(SDL_SCANCODE_A);
    host_key_release(SDL_SCANCODE_LSHIFT);
    // Time has to pass in the virtual PC before the BIOS buffer is read.
    pc_delay_ms(50);
    // Shift is still down when A arrives, so the low byte is 0x41 and not the 0x61 of a small
    // letter.
    EXPECT_EQ(pc_bios_read_key(), 0x1E41);   // scan code of A, ASCII 'A'
    // Shift and the two releases must file no key of their own, so the buffer is empty after one
    // read.
    EXPECT_EQ(pc_bios_read_key(), -1);
}

}  // namespace
