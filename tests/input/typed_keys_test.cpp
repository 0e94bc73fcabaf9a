#include <vector>

#include "cia/cia.h"
#include "input_fixture.h"

using TypedKeys = InputTest;

// The C64 keys down at the end of each frame until typing is done.
static std::vector<std::string> type_frames(const char* text) {
    kbd_typed_keys = strdup(text);
    std::vector<std::string> frames;
    for (int frame = 0; frame < 200 && kbd_typed_keys; frame++) {
        kbd_frame();
        frames.push_back(c64_keys_down());
    }
    return frames;
}

static std::vector<std::string> after_delay(std::vector<std::string> frames) {
    for (int i = 0; i < 8; i++) EXPECT_EQ(frames[i], "") << "start-up frame " << i;
    frames.erase(frames.begin(), frames.begin() + 8);
    return frames;
}

TEST_F(TypedKeys, OneKeyPerFrameAfterEightFrames) {
    EXPECT_EQ(after_delay(type_frames("load")),
              (std::vector<std::string>{"2A", "26", "0A", "12", ""}));
    EXPECT_EQ(kbd_typed_keys, nullptr);
    EXPECT_EQ(kbd_type_delay, 0);
}

TEST_F(TypedKeys, DoubledKeyGetsAFrameWithNoKeyBetween) {
    EXPECT_EQ(after_delay(type_frames("all")),
              (std::vector<std::string>{"0A", "2A", "", "2A", ""}));
}

TEST_F(TypedKeys, SameKeyWithAndWithoutShiftGetsAFrameWithNoKeyBetween) {
    // "(" is SHIFT+8: the 8 that follows must be released and pressed again to be seen.
    EXPECT_EQ(after_delay(type_frames("(8")), (std::vector<std::string>{"0F 1B", "", "1B", ""}));
}

TEST_F(TypedKeys, UntypedCharactersAreSkippedWithoutAFrame) {
    EXPECT_EQ(after_delay(type_frames("a\\{b\x01")), (std::vector<std::string>{"0A", "1C", ""}));
}

TEST_F(TypedKeys, ShiftedCharactersHoldLeftShiftAndAShiftChangeGetsAFrameWithNoKey) {
    // A frame with no key wherever LEFT SHIFT goes down or up between two keys, none between
    // two keys of the same shift; @ is the C64's own unshifted key.
    EXPECT_EQ(after_delay(type_frames("L\"~@")),
              (std::vector<std::string>{"0F 2A", "0F 3B", "", "01", "2E", ""}));
    kbd_test_reset();
    EXPECT_EQ(after_delay(type_frames("aB$;")),
              (std::vector<std::string>{"0A", "", "0F 1C", "0B 0F", "", "32", ""}));
}

TEST_F(TypedKeys, TypingWipesRealKeysEachFrame) {
    kbd_typed_keys = strdup("ab");
    kbd_type_delay = 0;
    feed({0x2C});   // Z held
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "0A");
    kbd_frame();
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "");   // done: all up until a key changes
    feed({0x2D});
    EXPECT_EQ(c64_keys_down(), "0C 17");
}

TEST_F(TypedKeys, StartDelayCountsOnlyFramesAfterTheC64ReadsItsKeyboard) {
    kbd_keyboard_read = 0;
    kbd_typed_keys = strdup("a");
    for (int frame = 0; frame < 50; frame++) kbd_frame();
    EXPECT_EQ(kbd_type_delay, -8);
    Cia1 = CiaState{};
    cia1_read_handlers[CIA_PRB](0xDC01);
    for (int frame = 0; frame < 8; frame++) kbd_frame();
    EXPECT_EQ(c64_keys_down(), "");
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "0A");
    cia_reset(&Cia1);
    EXPECT_EQ(kbd_keyboard_read, 0);
}
