#include <unistd.h>

#include <vector>

#include "pc_fixture.h"

namespace {

std::vector<uint8_t> received;   // bytes the driver's routine read from port 0x60
std::vector<uint8_t> port61_seen;
bool driver_sends_eoi;

// What the keyboard driver's callback does: read the byte, pulse the acknowledge, EOI.
void driver(RealRegisters*) {
    // Until this read takes the byte, the controller holds back the next one.
    received.push_back(pc_inb(0x60));
    uint8_t control = pc_inb(0x61);
    pc_outb(0x61, control | 0x80);
    // Sampled while bit 7 is still up: with 0x03 in the port the snapshot is 0x83, and the write
    // below restores 0x03.
    port61_seen.push_back(pc_port61());
    pc_outb(0x61, control & 0x7F);
    // Without this end of interrupt IRQ 1 stays in service and no further byte arrives, which one
    // test uses on purpose.
    if (driver_sends_eoi) pc_outb(0x20, 0x20);
}

struct PcKeyboardTest : PcTest {
    void SetUp() override {
        PcTest::SetUp();
        received.clear();
        port61_seen.clear();
        driver_sends_eoi = true;
    }
    void install_driver() {
        RealAddress address;
        ASSERT_EQ(dpmi_allocate_callback(driver, nullptr, &address), 0);
        // The record takes three separate word writes, so a keyboard interrupt in between could
        // jump through a half-written address.
        dpmi_disable_interrupts();
        pc_chain_keyboard_to(address);
        dpmi_enable_interrupts();
    }
    static void feed(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) pc_kbc_receive(b);
        pc_inb(0x64);   // a service point
    }
};

TEST_F(PcKeyboardTest, ChainedRoutineGetsEveryByteAndTheBiosNone) {
    install_driver();
    pc_outb(0x61, 0x03);
    // The first six bytes are the Pause key's sequence, which has no separate release; 0x3A is
    // Caps Lock going down.
    feed({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x3A});
    EXPECT_EQ(received, (std::vector<uint8_t>{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x3A}));
    EXPECT_EQ(port61_seen, std::vector<uint8_t>(7, 0x83));   // the pulse keeps bits 0-1
    EXPECT_EQ(pc_port61(), 0x03);
    EXPECT_EQ(pc_peekb(BIOS_KEYBOARD_FLAGS), 0);   // Caps make went to the driver only
    EXPECT_EQ(pc_bios_read_key(), -1);
}

TEST_F(PcKeyboardTest, NextByteWaitsForTheEndOfInterrupt) {
    install_driver();
    driver_sends_eoi = false;
    feed({0x1E, 0x9E});
    EXPECT_EQ(received, std::vector<uint8_t>{0x1E});
    // Bit 1 stands for IRQ 1, still in service because the driver sent no end of interrupt.
    EXPECT_EQ(pc_pic_in_service(), 0x02);
    // Must come before the port write: that write delivers 0x9E at once, running the driver inside
    // pc_outb.
    driver_sends_eoi = true;
    pc_outb(0x20, 0x20);
    EXPECT_EQ(received, (std::vector<uint8_t>{0x1E, 0x9E}));
}

TEST_F(PcKeyboardTest, NextByteWaitsForThePreviousToBeRead) {
    pc_outb(0x21, 0xFF);   // polled: IRQ1 masked
    feed({0x10, 0x90});
    EXPECT_EQ(pc_inb(0x64) & 1, 1);
    EXPECT_EQ(pc_inb(0x60), 0x10);
    EXPECT_EQ(pc_inb(0x64) & 1, 1);
    EXPECT_EQ(pc_inb(0x60), 0x90);
    EXPECT_EQ(pc_inb(0x64) & 1, 0);
}

TEST_F(PcKeyboardTest, LedCommandIsAnsweredTwiceAndSetsTheLeds) {
    install_driver();
    pc_outb(0x60, 0xED);
    pc_delay_ms(10);
    EXPECT_EQ(received, std::vector<uint8_t>{0xFA});
    EXPECT_EQ(pc_keyboard_leds(), 0);
    // The LED command takes two bytes, each acknowledged with 0xFA, and the LEDs change only after
    // the second. In it bit 0 is Scroll Lock and bit 2 Caps Lock.
    pc_outb(0x60, 0x05);
    pc_delay_ms(10);
    EXPECT_EQ(received, (std::vector<uint8_t>{0xFA, 0xFA}));
    EXPECT_EQ(pc_keyboard_leds(), 0x05);   // Scroll and Caps
    EXPECT_LT(pc_clock_us(), 21000u);      // the replies came in virtual time
}

TEST_F(PcKeyboardTest, BiosHandlerKeepsLockFlagsAndIgnoresRepeats) {
    // The second 0x3A has no release before it, so it is a repeat and must not toggle Caps Lock
    // back off.
    feed({0x3A, 0x3A, 0xBA, 0x45, 0xC5, 0x46, 0xC6});
    EXPECT_EQ(pc_peekb(BIOS_KEYBOARD_FLAGS) & 0x70, 0x70);
    EXPECT_EQ(pc_keyboard_leds(), 0x07);
    feed({0x3A, 0xBA, 0xE0, 0x46, 0xE0, 0xC6});   // E0 46 is Ctrl+Break, not Scroll Lock
    EXPECT_EQ(pc_peekb(BIOS_KEYBOARD_FLAGS) & 0x70, 0x30);
    EXPECT_EQ(pc_bios_read_key(), -1);
    EXPECT_EQ(pc_pic_in_service(), 0);
}

TEST_F(PcKeyboardTest, BiosHandlerBuffersCharacters) {
    // Each expected key is the scan code in the high byte and the character in the low one. Shift
    // with 0x17 gives 'I' (0x1749); with Caps Lock on, 0x20 gives 'D', and Shift turns it back
    // into 'd'. The digit 0x02 ignores Caps Lock.
    feed({0x23, 0xA3, 0x2A, 0x17, 0x97, 0xAA, 0x3A, 0xBA, 0x20, 0x2A, 0x20, 0xAA, 0x02, 0x1C, 0xE0, 0x48});
    feed({0x48, 0x45, 0xC5, 0x48, 0x2A, 0x48, 0xAA});   // keypad 8: cursor, Num Lock digit, Shift undoes it
    const int expected[] = {0x2368, 0x1749, 0x2044, 0x2064, 0x0231, 0x1C0D, 0x48E0, 0x4800, 0x4838, 0x4800, -1};
    for (int key : expected) EXPECT_EQ(pc_bios_read_key(), key);
}

TEST_F(PcKeyboardTest, ConsoleReadsTypedKeysFirst) {
    feed({0x30, 0xB0, 0x1E, 0x9E, 0x1C, 0x9C, 0x20});
    char line[16];
    ASSERT_NE(pc_console_read_line(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "ba\n");
    EXPECT_EQ(pc_console_getchar(), 'd');
}

// Backspace typed into the window takes back the character before it, on the line read and on
// the screen, as DOS's line input does; at the start of the line it does nothing.
TEST_F(PcKeyboardTest, ConsoleLineFromTypedKeysTakesBackspace) {
    feed({0x0E, 0x8E, 0x1E, 0x9E, 0x30, 0xB0, 0x0E, 0x8E, 0x2E, 0xAE, 0x1C, 0x9C});   // BS a b BS c Enter
    char line[16];
    testing::internal::CaptureStdout();
    const char* read = pc_console_read_line(line, sizeof line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab\b \bc\n");
    EXPECT_STREQ(read ? read : "(end of input)", "ac\n");
}

// A key typed into the window while the console waits on an idle standard input.
uint8_t pending_key;
int polls;
void type_pending_key() {
    // The key arrives once, on the third poll, so the console has already found nothing to read
    // twice.
    if (++polls == 3 && pending_key) {
        pc_kbc_receive(pending_key);
        pc_kbc_receive(uint8_t(pending_key | 0x80));
    }
}

TEST_F(PcKeyboardTest, ConsoleWaitTakesKeysThatArriveWhileStandardInputIsIdle) {
    // An empty pipe with its write end open gives neither data nor end of file, so standard input
    // stays idle. The saved descriptor puts the real one back afterwards.
    int saved = dup(0), fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], 0);
    PcHostHooks hooks{};
    hooks.poll = type_pending_key;
    pc_set_host_hooks(&hooks);
    pending_key = 0x1F;   // S
    polls = 0;
    EXPECT_EQ(pc_console_getchar(), 's');
    pending_key = 0x1C;   // Enter
    polls = 0;
    char line[8];
    ASSERT_NE(pc_console_read_line(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "\n");
    pc_set_host_hooks(nullptr);
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(PcKeyboardTest, UnknownChainTargetDropsTheByte) {
    // Offset 0x0020 in segment 0x4000, where this test has allocated no callback. The byte must
    // still be consumed and the interrupt ended, or the keyboard would stall.
    pc_chain_keyboard_to(RealAddress{0x0020, 0x4000});
    feed({0x1E, 0x9E});
    EXPECT_EQ(pc_pic_in_service(), 0);
    EXPECT_EQ(pc_inb(0x64) & 1, 0);
    EXPECT_EQ(pc_bios_read_key(), -1);
}

}  // namespace
