#include <vector>

#include "board/board.h"
#include "core/mem.h"
#include "cia/cia.h"
#include "input_fixture.h"

using TypedKeys = InputTest;

// A keyboard scan as the KERNAL makes it: every column at once, then each column alone.
static void kernal_scan() {
    Cia1.regs[CIA_DDRA] = 0xFF;
    for (int step = -1; step < 8; step++) {
        Cia1.regs[CIA_PRA] = step < 0 ? 0x00 : uint8_t(~(1 << step));
        cia1_port_b_read();
    }
}

// The C64 keys down at the end of each frame until typing is done, one scan in every frame.
static std::vector<std::string> type_frames(const char* text) {
    kbd_typed_keys = strdup(text);
    std::vector<std::string> frames;
    for (int frame = 0; frame < 200 && kbd_typed_keys; frame++) {
        kernal_scan();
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

TEST_F(TypedKeys, OneKeyAFrameWithEveryKeyUpBetween) {
    // Doubled keys, the two characters of one key and shift changes need nothing of their own:
    // a scan never sees two typed keys. @ is the C64's own unshifted key; untyped characters are
    // skipped without a frame.
    struct Case {
        const char* text;
        std::vector<std::string> frames;
    } cases[] = {
        {"load", {"2A", "", "26", "", "0A", "", "12", "", ""}},
        {"all", {"0A", "", "2A", "", "2A", "", ""}},
        {"(8", {"0F 1B", "", "1B", "", ""}},
        {"L\"~@", {"0F 2A", "", "0F 3B", "", "01", "", "2E", "", ""}},
        {"a\\{b\x01", {"0A", "", "1C", "", ""}},
    };
    for (const Case& c : cases) {
        kbd_test_reset();
        EXPECT_EQ(after_delay(type_frames(c.text)), c.frames) << c.text;
        EXPECT_EQ(kbd_typed_keys, nullptr);
        EXPECT_EQ(kbd_type_delay, 0);
    }
}

TEST_F(TypedKeys, AKeyStaysDownUntilTheC64HasReadItsColumnAndTheGapUntilItReadsAgain) {
    kbd_typed_keys = strdup("ab");
    kbd_type_delay = 0;
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "0A");
    // Frames without a scan (interrupts off for a disk load), and reads of other columns only.
    for (int frame = 0; frame < 20; frame++) kbd_frame();
    Cia1.regs[CIA_DDRA] = 0xFF;
    Cia1.regs[CIA_PRA] = 0xFE;
    cia1_port_b_read();
    Cia1.regs[CIA_PRA] = 0xFF;
    cia1_port_b_read();
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "0A");
    kernal_scan();
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "");
    for (int frame = 0; frame < 20; frame++) kbd_frame();
    EXPECT_EQ(c64_keys_down(), "");
    kernal_scan();
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "1C");
}

TEST_F(TypedKeys, AProgramThatNeverReadsPortBStillGetsItsKeysAfterFiveSeconds) {
    kbd_typed_keys = strdup("a");
    kbd_type_delay = 0;
    int frames = 0;
    while (kbd_typed_keys && frames < 1000) {
        kbd_frame();
        frames++;
    }
    EXPECT_EQ(frames, 1 + 250 + 250);
}

TEST_F(TypedKeys, TypingWipesRealKeysEachFrame) {
    kbd_typed_keys = strdup("ab");
    kbd_type_delay = 0;
    feed({0x2C});   // Z held
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "0A");
    for (int frame = 0; frame < 4; frame++) {
        kernal_scan();
        kbd_frame();
    }
    EXPECT_EQ(kbd_typed_keys, nullptr);
    EXPECT_EQ(c64_keys_down(), "");   // done: all up until a key changes
    feed({0x2D});
    EXPECT_EQ(c64_keys_down(), "0C 17");
}

TEST_F(TypedKeys, RealKeysReachTheC64WhileTheNextKeyWaitsForRoomInTheKernalBuffer) {
    kbd_typed_keys = strdup("ab");
    kbd_type_delay = 0;
    mem_ram[0x0289] = 10;   // the buffer's size, all of it taken
    mem_ram[0x00C6] = 10;
    feed({0x3A});           // Caps Lock held: RUN/STOP
    for (int frame = 0; frame < 3; frame++) {
        kernal_scan();
        kbd_frame();
        EXPECT_EQ(c64_keys_down(), "3F") << "frame " << frame;
    }
    feed({0xBA});
    EXPECT_EQ(c64_keys_down(), "");
    mem_ram[0x00C6] = 0;    // room again: typing goes on without the real keys
    feed({0x2C});
    kernal_scan();
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "0A");
    mem_ram[0x0289] = 0;
}

TEST_F(TypedKeys, StartDelayCountsOnlyFramesAfterTheC64ReadsItsKeyboard) {
    kbd_keyboard_read = 0;
    kbd_typed_keys = strdup("a");
    for (int frame = 0; frame < 50; frame++) kbd_frame();
    EXPECT_EQ(kbd_type_delay, -8);
    Cia1 = CiaState{};
    cia1_port_b_read();
    for (int frame = 0; frame < 8; frame++) kbd_frame();
    EXPECT_EQ(c64_keys_down(), "");
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "0A");
    cia_reset(&Cia1);
    EXPECT_EQ(kbd_keyboard_read, 0);
}
