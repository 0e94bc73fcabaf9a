/*
 * Key scripts are followed from text to keyboard: parsing turns a string into timed items,
 * host_key_script_set installs them, and host_key_script_run, given the current time in
 * microseconds, presses and releases what is due. Results are read as held keys or as the scancode
 * bytes that reach the virtual keyboard controller. The installed script outlives a test, so the
 * tests that set one finish by setting an empty one.
 */
#include <gtest/gtest.h>

#include "host/host.h"
#include "pc/pc.h"

namespace {

// The scancode bytes the keyboard controller holds, read at port 0x60 (IRQ1 masked first).
std::vector<uint8_t> keyboard_bytes() {
    // Bit 0 of port 0x64 says that a byte is waiting, and reading port 0x60 takes it. The limit of
    // 64 ends the loop even if that bit stays set.
    std::vector<uint8_t> bytes;
    while (bytes.size() < 64 && (pc_inb(0x64) & 1)) bytes.push_back(pc_inb(0x60));
    return bytes;
}

// Times are in microseconds, and the keys of an item stand in the order they are pressed.
struct ScriptCase {
    const char* script;
    std::vector<std::pair<uint64_t, std::vector<SDL_Scancode>>> items;
};

TEST(HostKeyScript, ParsesTimesAndKeyNames) {
    // Spaces and plus signs both separate and belong to names. In "Keypad 8 2:Right Ctrl" the 8
    // stays with the name because no colon follows it, while "2:" opens an item; in "Keypad ++A"
    // the first plus is part of the name and the second joins the next key. Digits beyond the
    // microsecond are cut off, so 0.1234567 gives 123456. Letter case and repeated spaces do not
    // matter.
    const ScriptCase cases[] = {
        {"", {}},
        {"  2.0:F12   5.5:Pause ", {{2000000, {SDL_SCANCODE_F12}}, {5500000, {SDL_SCANCODE_PAUSE}}}},
        {"1:A", {{1000000, {SDL_SCANCODE_A}}}},
        {".25:return", {{250000, {SDL_SCANCODE_RETURN}}}},
        {"3.:Space", {{3000000, {SDL_SCANCODE_SPACE}}}},
        {"0.1234567:1", {{123456, {SDL_SCANCODE_1}}}},
        {"1.5:Left Shift+2", {{1500000, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_2}}}},
        {"1:Keypad 8 2:Right Ctrl", {{1000000, {SDL_SCANCODE_KP_8}}, {2000000, {SDL_SCANCODE_RCTRL}}}},
        {"1:Left   Shift+Keypad 8", {{1000000, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_KP_8}}}},
        {"1:Keypad +", {{1000000, {SDL_SCANCODE_KP_PLUS}}}},
        {"1:Left Ctrl+Keypad ++A", {{1000000, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_A}}}},
        {"1:Keypad 1 2:Keypad 2", {{1000000, {SDL_SCANCODE_KP_1}}, {2000000, {SDL_SCANCODE_KP_2}}}},
        {"4:Left Ctrl+Left Alt+Delete",
         {{4000000, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_DELETE}}}},
        // The names people write beside SDL's, and modifiers without a side for the left ones.
        {"1:Scroll Lock 2:num lock 3:Print Screen 4:SysRq 5:SysReq 6:ScrollLock",
         {{1000000, {SDL_SCANCODE_SCROLLLOCK}}, {2000000, {SDL_SCANCODE_NUMLOCKCLEAR}},
          {3000000, {SDL_SCANCODE_PRINTSCREEN}}, {4000000, {SDL_SCANCODE_SYSREQ}},
          {5000000, {SDL_SCANCODE_SYSREQ}}, {6000000, {SDL_SCANCODE_SCROLLLOCK}}}},
        {"1:Ctrl+Alt+Delete 2:Shift+F9",
         {{1000000, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_DELETE}},
          {2000000, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_F9}}}},
    };
    for (const ScriptCase& c : cases) {
        std::vector<HostKeyItem> items;
        std::string error;
        ASSERT_TRUE(host_parse_key_script(c.script, &items, &error)) << c.script << ": " << error;
        // Asserted before the loop, which indexes both lists by the same number.
        ASSERT_EQ(items.size(), c.items.size()) << c.script;
        for (size_t i = 0; i < items.size(); i++) {
            EXPECT_EQ(items[i].at_us, c.items[i].first) << c.script;
            EXPECT_EQ(items[i].keys, c.items[i].second) << c.script;
        }
    }
}

TEST(HostKeyScript, RefusesMalformedItemsNamingThem) {
    // A time too large is refused like one that is no number, and a key that SDL knows but the PC
    // keyboard lacks has its own message. With nullptr the exact text is left open.
    const std::pair<const char*, const char*> cases[] = {
        {"F12", "item \"F12\""},
        {"1:A F12", nullptr},           // "F12" continues the name: "A F12" is no key
        {"2.0:", "item \"2.0:\""},
        {"1:A 2.0:Nokey", "item \"2.0:Nokey\": unknown key \"Nokey\""},
        {"1.2.3:A", "\"1.2.3\" is not a number"},
        {"1:A+", "a key name is missing"},
        {"1:+", "unknown key \"+\""},
        {"9999999999:A", "is not a number"},
        {"1:F13", "not on the PC keyboard"},
        {"1:Keypad =", "not on the PC keyboard"},
    };
    for (const auto& [script, expected] : cases) {
        std::vector<HostKeyItem> items;
        std::string error;
        EXPECT_FALSE(host_parse_key_script(script, &items, &error)) << script;
        if (expected) {
            EXPECT_NE(error.find(expected), std::string::npos) << script << " -> " << error;
        }
        // A refusal without a reason would leave the user with nothing to correct.
        EXPECT_FALSE(error.empty()) << script;
    }
}

TEST(HostKeyScript, PressesInOrderAndReleasesTogetherAfterATenthOfASecond) {
    std::vector<HostKeyItem> items;
    std::string error;
    pc_init(PC_TIME_VIRTUAL);
    // The later item is written first, so B going down at 1 s also shows that items run by time
    // and not by their place in the script.
    ASSERT_TRUE(host_parse_key_script("2:Left Shift+A 1:B", &items, &error)) << error;
    host_key_script_set(items);
    host_key_script_run(999999);
    EXPECT_FALSE(host_key_held(SDL_SCANCODE_B));
    host_key_script_run(1000000);
    EXPECT_TRUE(host_key_held(SDL_SCANCODE_B));
    // The release is due 100000 µs after the press: one microsecond earlier the key is still down.
    host_key_script_run(1099999);
    EXPECT_TRUE(host_key_held(SDL_SCANCODE_B));
    host_key_script_run(1100000);
    EXPECT_FALSE(host_key_held(SDL_SCANCODE_B));
    // Halfway through the tenth of a second, both keys of the combination are down together.
    host_key_script_run(2050000);
    EXPECT_TRUE(host_key_held(SDL_SCANCODE_LSHIFT));
    EXPECT_TRUE(host_key_held(SDL_SCANCODE_A));
    // A jump of the clock past both times presses and releases in the same call.
    host_key_script_run(10000000);
    EXPECT_FALSE(host_key_held(SDL_SCANCODE_LSHIFT));
    EXPECT_FALSE(host_key_held(SDL_SCANCODE_A));
    host_key_script_set({});
}

TEST(HostKeyScript, KeysGoUpInTheReverseOrderOfThePresses) {
    std::vector<HostKeyItem> items;
    std::string error;
    pc_init(PC_TIME_VIRTUAL);
    pc_outb(0x21, 0xFF);   // no interrupt handler takes the bytes
    ASSERT_TRUE(host_parse_key_script("1:Left Ctrl+Left Alt+Delete", &items, &error)) << error;
    host_key_script_set(items);
    host_key_script_run(1000000);
    // Delete is an extended key, so 0xE0 precedes its code. Reading also empties the controller,
    // so the next list holds the releases alone.
    EXPECT_EQ(keyboard_bytes(), (std::vector<uint8_t>{0x1D, 0x38, 0xE0, 0x53}));
    host_key_script_run(1100000);
    // A release is the press code with bit 7 set: 0x53 becomes 0xD3, 0x38 becomes 0xB8 and 0x1D
    // becomes 0x9D. The modifiers go up last, so Delete is still modified when it is released.
    EXPECT_EQ(keyboard_bytes(), (std::vector<uint8_t>{0xE0, 0xD3, 0xB8, 0x9D}));
    host_key_script_set({});
}

TEST(HostKeyScript, AKeyPressedAgainAtItsReleaseTimeGoesUpThenDown) {
    std::vector<HostKeyItem> items;
    std::string error;
    pc_init(PC_TIME_VIRTUAL);
    ASSERT_TRUE(host_parse_key_script("1:A 1.1:A", &items, &error)) << error;
    host_key_script_set(items);
    // One call has three things due: the press at 1 s, its release at 1.1 s and the second press
    // at the same moment. Were the second press handled before the release, the key would end up.
    host_key_script_run(1100000);
    EXPECT_TRUE(host_key_held(SDL_SCANCODE_A));
    // The second press gets its own full tenth of a second, counted from 1.1 s.
    host_key_script_run(1200000);
    EXPECT_FALSE(host_key_held(SDL_SCANCODE_A));
    host_key_script_set({});
}

}  // namespace
