/*
 * Drives the keyboard driver from both ends of the virtual PC. Tests queue scancodes at the
 * keyboard controller, a port read lets IRQ1 hand them to the driver's ring, and kbd_frame or
 * kbd_get_scancode then takes them out. The ring works only between kbd_install and kbd_remove;
 * outside that span the BIOS gets the keys. The install, removal and LED tests also look at the
 * BIOS handler's chain record and the BIOS keyboard flags.
 */
#include <vector>

#include "input_fixture.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "vic/vic.h"

// The keyboard driver against the virtual PC: bytes go in at the keyboard controller and come
// out of kbd_frame as C64 keys.
class KeyboardDriver : public InputTest {
protected:
    void SetUp() override {
        // The base fixture goes first and the PC is rebuilt after it, so a test starts with an
        // unhooked keyboard. The LED mask depends on Updates, hence the fixed value.
        InputTest::SetUp();
        pc_set_host_hooks(nullptr);
        pc_init(PC_TIME_VIRTUAL);
        saved_updates = Updates;
        Updates = 1;
    }
    void TearDown() override {
        // Runs even after a test that removed the driver itself or never installed it; without an
        // installed driver the chain is left alone.
        kbd_remove();
        Updates = saved_updates;
        InputTest::TearDown();
    }
    static void keyboard(std::initializer_list<uint8_t> bytes) {
        // The whole list is queued before the single port read, so it arrives as one burst with no
        // poll in between.
        for (uint8_t byte : bytes) pc_kbc_receive(byte);
        pc_inb(0x64);   // a service point: IRQ1 delivers them
    }
    static uint32_t chain_record() {
        // Vector 9 lies at 9 * 4 = 0x24, offset before segment. The word 15 bytes into that
        // handler is the record's offset in the same segment: with F000:0100 and a word of 0x0200
        // at 0xF010F, the record is at 0xF0200. It holds a far pointer, then an enable word at +4.
        // Call this before kbd_install and keep the result.
        uint16_t offset = pc_peekw(0x24), segment = pc_peekw(0x26);
        return segment * 16u + pc_peekw(segment * 16u + offset + 15);
    }
    static void drain() {
        // Takes out the LED acknowledge bytes that kbd_install leaves, so that a test can compare
        // the ring exactly.
        while (kbd_get_scancode() >= 0) {}
    }
    int saved_updates = 1;
};

TEST_F(KeyboardDriver, InstallFillsTheBlockHooksTheChainAndLightsTheLeds) {
    uint32_t record = chain_record();
    uint32_t saved_far_pointer = pc_peekl(record);
    kbd_install();
    ASSERT_TRUE(kbd_installed());
    uint32_t block = kbd_block_address();
    EXPECT_EQ(pc_peekb(block + KBD_HANDLER_OFFSET), 0x1E);                        // push ds
    EXPECT_EQ(pc_peekb(block + KBD_HANDLER_OFFSET + KBD_HANDLER_SIZE - 1), 0xCF);  // iret
    EXPECT_EQ(pc_peekw(record + 4), 1);
    EXPECT_NE(pc_peekl(record), saved_far_pointer);
    EXPECT_EQ(pc_keyboard_leds(), KBD_LED_NUM | KBD_LED_SCROLL);
    // The LED command's two acknowledge bytes came through the ring.
    EXPECT_EQ(kbd_get_scancode(), 0xFA);
    EXPECT_EQ(kbd_get_scancode(), 0xFA);
    EXPECT_EQ(kbd_get_scancode(), -1);

    kbd_remove();
    EXPECT_FALSE(kbd_installed());
    EXPECT_EQ(pc_peekw(record + 4), 0);
    EXPECT_EQ(pc_peekl(record), saved_far_pointer);
}

TEST_F(KeyboardDriver, KeysReachTheMatrixThroughTheFramePollAndTheBiosSeesNone) {
    kbd_install();
    pc_outb(0x61, 0x03);
    keyboard({0x2A, 0x1E});   // left Shift, A
    EXPECT_EQ(c64_keys_down(), "");   // nothing until the frame's poll
    kbd_frame();
    // Each pair is column * 8 + row in hex: A is column 1, row 2, so 0A; left Shift is column 1,
    // row 7, so 0F.
    EXPECT_EQ(c64_keys_down(), "0A 0F");
    keyboard({0x1E, 0x1E, 0x9E, 0xAA});   // repeats, then both released
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "");
    EXPECT_EQ(pc_port61(), 0x03);   // the acknowledge pulse keeps the other bits
    EXPECT_EQ(pc_bios_read_key(), -1);
    EXPECT_EQ(pc_peekb(BIOS_KEYBOARD_FLAGS) & 0x03, 0);
}

TEST_F(KeyboardDriver, SeventeenthByteBetweenTwoPollsIsLost) {
    kbd_install();
    drain();
    // The ring holds 16 bytes. A byte that finds it full is dropped and the oldest ones stay.
    keyboard({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    std::vector<int> ring;
    for (int scancode; (scancode = kbd_get_scancode()) >= 0;) ring.push_back(scancode);
    EXPECT_EQ(ring, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // The ring wraps: the next bytes still arrive in order.
    keyboard({0x20, 0x21});
    EXPECT_EQ(kbd_peek_scancode(), 0x20);
    EXPECT_EQ(kbd_get_scancode(), 0x20);
    EXPECT_EQ(kbd_get_scancode(), 0x21);
    EXPECT_EQ(kbd_get_scancode(), -1);
}

TEST_F(KeyboardDriver, RemovalGivesTheBiosTheKeysAndTheLedsBack) {
    kbd_install();
    pc_pokeb(BIOS_KEYBOARD_FLAGS, 0x60);   // Num Lock and Caps Lock on in the BIOS
    kbd_remove();
    EXPECT_EQ(pc_keyboard_leds(), KBD_LED_NUM | KBD_LED_CAPS);
    keyboard({0x1E, 0x9E});
    EXPECT_NE(pc_bios_read_key(), -1);
    // Nobody drained the two acknowledge bytes of the install, so -1 also shows that removal
    // leaves nothing to read.
    EXPECT_EQ(kbd_get_scancode(), -1);
}

TEST_F(KeyboardDriver, RemoveBeforeInstallOnlySetsTheLeds) {
    uint32_t record = chain_record();
    uint32_t far_pointer = pc_peekl(record);
    uint16_t enable = pc_peekw(record + 4);
    pc_pokeb(BIOS_KEYBOARD_FLAGS, 0x10);
    kbd_remove();
    EXPECT_EQ(pc_keyboard_leds(), KBD_LED_SCROLL);
    EXPECT_EQ(pc_peekl(record), far_pointer);
    EXPECT_EQ(pc_peekw(record + 4), enable);
}

TEST_F(KeyboardDriver, LedsFollowTheKeypadPortAutofireAndUpdates) {
    joy_keypad_port = &joy_port1;
    Autofire = 1;
    Updates = 2;
    kbd_install();
    EXPECT_EQ(pc_keyboard_leds(), KBD_LED_CAPS);
    EXPECT_EQ(kbd_led_mask, KBD_LED_CAPS);
}

TEST_F(KeyboardDriver, KeyHeldAcrossRemovalStaysDownUntilItsNextRelease) {
    kbd_install();
    keyboard({0x1E});
    kbd_frame();
    kbd_remove();
    // The driver is unhooked here and misses the release, so its own record of the key is out of
    // step until the next release it sees.
    keyboard({0x9E});   // the BIOS takes the release
    kbd_install();
    keyboard({0x1E});
    kbd_frame();
    EXPECT_TRUE(kbd_key_held(30));
    EXPECT_EQ(c64_keys_down(), "0A");
    keyboard({0x9E});
    kbd_frame();
    EXPECT_EQ(c64_keys_down(), "");
}

TEST_F(KeyboardDriver, PauseArrivesAsPressAndReleaseInOnePoll) {
    kbd_install();
    drain();
    // Pause has no release of its own: the keyboard sends all six bytes on the press. kbd_decode
    // returns 0 for bytes that complete no key, which leaves two codes.
    keyboard({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    std::vector<uint8_t> codes;
    for (int scancode; (scancode = kbd_get_scancode()) >= 0;)
        if (uint8_t code = kbd_decode(uint8_t(scancode))) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<uint8_t>{KEY_PAUSE, KEY_PAUSE | KEY_RELEASE}));
}

TEST(KeyboardDriverDeathTest, NoDosMemoryEndsTheProgramWithStatus1) {
    // This style runs the statement in a freshly started process, so the used-up memory and the
    // exit stay out of the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first request is larger than DOS memory and only reports the largest free block. The
    // second takes that block, which leaves kbd_install too little.
    EXPECT_EXIT(
        {
            pc_set_host_hooks(nullptr);
            pc_init(PC_TIME_VIRTUAL);
            DosMemoryBlock block;
            uint16_t largest = 0;
            dpmi_allocate_dos_memory(0xFFFF, &block, &largest);
            dpmi_allocate_dos_memory(largest, &block, &largest);
            kbd_install();
        },
        ::testing::ExitedWithCode(1), "");
}
