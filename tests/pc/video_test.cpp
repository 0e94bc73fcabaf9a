/*
 * Drives the virtual video card as a program would, through interrupt 0x10 calls and direct port
 * writes, and checks the resulting mode, pitch, bank, palette and border. PcScreen is the view a
 * host would draw from, so several tests fetch it after a change to see that the registers reached
 * it. Every test starts with a hook that counts mode sets, and must pick its own mode first where
 * it needs one.
 */
#include <cstring>

#include "pc_fixture.h"

namespace {

int mode_sets;
int mode_before_set;
// Reads the mode from inside the hook, so it records the one being left, not the one being set.
void count_mode_set() { mode_sets++, mode_before_set = pc_video_mode(); }

struct PcVideoTest : PcTest {
    void SetUp() override {
        PcTest::SetUp();
        mode_sets = 0;
        // The hooks go in after PcTest::SetUp, which would remove them again.
        PcHostHooks hooks{};
        hooks.before_mode_set = count_mode_set;
        pc_set_host_hooks(&hooks);
    }
};

TEST_F(PcVideoTest, VesaModeSetClearsMemoryAndTellsTheHostFirst) {
    pc_call(0x10, 0x0013);
    pc_pokeb(PC_VIDEO_WINDOW + 5, 7);
    EXPECT_EQ(mode_sets, 1);
    BiosRegisters r = pc_call(0x10, 0x4F02, 0x0101);
    // 0x4F in the low byte means the VESA call is supported; a high byte of 0 means success and 1
    // failure, as in 0x014F.
    EXPECT_EQ(r.eax & 0xFFFF, 0x004Fu);
    EXPECT_EQ(mode_sets, 2);
    EXPECT_EQ(mode_before_set, PC_VIDEO_13H);
    EXPECT_EQ(pc_video_mode(), PC_VIDEO_VESA_101);
    EXPECT_EQ(pc_video_memory()[5], 0);
    PcScreen screen;
    pc_get_screen(&screen);
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 480);
    EXPECT_EQ(screen.pitch, 640);
    EXPECT_EQ(screen.overscan, 0);
}

TEST_F(PcVideoTest, UnknownModesAreRefusedAndChangeNothing) {
    pc_call(0x10, 0x4F02, 0x0101);
    pc_pokeb(PC_VIDEO_WINDOW, 3);
    EXPECT_EQ(pc_call(0x10, 0x4F02, 0x0103).eax & 0xFFFF, 0x014Fu);
    EXPECT_EQ(pc_call(0x10, 0x4F02, 0x4101).eax & 0xFFFF, 0x014Fu);   // no linear frame buffer
    // The old mode call returns no status to test, so the refusal shows only in the unchanged
    // mode, memory and hook count.
    pc_call(0x10, 0x0012);
    EXPECT_EQ(pc_video_mode(), PC_VIDEO_VESA_101);
    EXPECT_EQ(pc_video_memory()[0], 3);
    EXPECT_EQ(mode_sets, 1);
}

TEST_F(PcVideoTest, LogicalLineLengthOf1024Pixels) {
    pc_call(0x10, 0x4F02, 0x0101);
    BiosRegisters r = pc_call(0x10, 0x4F06, 0, 1024);
    EXPECT_EQ(r.eax & 0xFFFF, 0x004Fu);
    EXPECT_EQ(r.ebx & 0xFFFF, 1024u);
    EXPECT_EQ(r.ecx & 0xFFFF, 1024u);
    // 512 lines of 1024 bytes make 512 KB, the whole frame buffer.
    EXPECT_EQ(r.edx & 0xFFFF, 512u);
    // The offset register counts in units of 8 bytes here: 0x80 * 8 = 1024.
    EXPECT_EQ(pc_crtc_offset(), 0x80);
    PcScreen screen;
    pc_get_screen(&screen);
    EXPECT_EQ(screen.pitch, 1024);
    EXPECT_EQ(screen.height, 480);
    // Lines that would not fit the frame buffer are refused.
    EXPECT_NE(pc_call(0x10, 0x4F06, 0, 4096).eax & 0xFFFF, 0x004Fu);
    // 480 lines of 4096 bytes need almost 2 MB, so the call fails and the old pitch must stay.
    EXPECT_EQ(pc_crtc_offset(), 0x80);
}

TEST_F(PcVideoTest, CrtcOffsetRegisterSetsThePitchWhenTheBiosRefuses) {
    pc_call(0x10, 0x4F02, 0x0101);
    // Selects the offset register; the index stays put, so the later write of 0xFF to the data
    // port reaches the same register.
    pc_outb(0x3D4, 0x13);
    pc_outb(0x3D5, 0x80);
    EXPECT_EQ(pc_crtc_offset(), 0x80);
    EXPECT_EQ(pc_inb(0x3D5), 0x80);
    PcScreen screen;
    pc_get_screen(&screen);
    EXPECT_EQ(screen.pitch, 1024);
    pc_outb(0x3D5, 0xFF);   // 2040-byte rows: only the rows that fit are shown
    pc_get_screen(&screen);
    // The last row needs only its visible width, not a full pitch, to fit in memory.
    EXPECT_LE(size_t(screen.height - 1) * size_t(screen.pitch) + size_t(screen.width), pc_video_memory_size());
}

TEST_F(PcVideoTest, BanksSwitchThroughTheWindowCallAndRefuseOutOfRange) {
    pc_call(0x10, 0x4F02, 0x0101);
    EXPECT_EQ(pc_call(0x10, 0x4F05, 0, 0, 6).eax & 0xFFFF, 0x004Fu);
    EXPECT_EQ(pc_vesa_bank(), 6);
    EXPECT_EQ(pc_call(0x10, 0x4F05, 0x0100).edx & 0xFFFF, 6u);   // BH=1 reads it
    // Banks run from 0 to 7, so 8 is the first one refused, and the current bank stays selected.
    EXPECT_NE(pc_call(0x10, 0x4F05, 0, 0, 8).eax & 0xFFFF, 0x004Fu);
    EXPECT_EQ(pc_vesa_bank(), 6);
    uint8_t row[1024];
    memset(row, 0x21, sizeof row);
    // 64 rows of 1024 bytes fill exactly one 64 KB bank, so the first byte of bank 7 must remain
    // 0.
    for (int r = 0; r < 64; r++) pc_mem_put(PC_VIDEO_WINDOW + r * 1024u, row, sizeof row);
    EXPECT_EQ(pc_video_memory()[6 * 0x10000], 0x21);
    EXPECT_EQ(pc_video_memory()[7 * 0x10000 - 1], 0x21);
    EXPECT_EQ(pc_video_memory()[7 * 0x10000], 0);
}

TEST_F(PcVideoTest, DacWritesAutoIncrementAndKeepSixBits) {
    // Nine values make three colours, written to entries 0xFE, 0xFF and 0x00. Only six bits are
    // kept, so 0xFF becomes 0x3F.
    pc_outb(0x3C8, 0xFE);
    const uint8_t values[] = {1, 2, 3, 4, 5, 0xFF, 7, 8, 9};
    for (uint8_t v : values) pc_outb(0x3C9, v);
    EXPECT_EQ(pc_dac()[0xFE][0], 1);
    EXPECT_EQ(pc_dac()[0xFF][2], 0x3F);
    EXPECT_EQ(pc_dac()[0x00][0], 7);   // the index wraps
    EXPECT_EQ(pc_dac()[0x00][2], 9);
    pc_outb(0x3C7, 0xFE);
    EXPECT_EQ(pc_inb(0x3C9), 1);
    EXPECT_EQ(pc_inb(0x3C9), 2);
}

TEST_F(PcVideoTest, OverscanThroughTheAttributeFlipFlop) {
    // One port takes both index and data in turn, and this read makes the next write an index.
    pc_inb(0x3DA);
    // Index 0x11 without bit 5 blanks the screen; 0x31 picks the same register with that bit set
    // and shows it again.
    pc_outb(0x3C0, 0x11);
    EXPECT_FALSE(pc_screen_enabled());
    pc_outb(0x3C0, 2);
    pc_outb(0x3C0, 0x31);
    pc_outb(0x3C0, 14);
    EXPECT_EQ(pc_overscan(), 14);
    EXPECT_TRUE(pc_screen_enabled());
    // A stray write leaves the flip-flop on data; reading 0x3DA puts it back on the index.
    pc_outb(0x3C0, 0x31);
    pc_inb(0x3DA);
    pc_outb(0x3C0, 0x31);
    pc_outb(0x3C0, 6);
    EXPECT_EQ(pc_overscan(), 6);
    EXPECT_EQ(pc_attribute_register(0x11), 6);
    PcScreen screen;
    pc_get_screen(&screen);
    EXPECT_EQ(screen.overscan, 6);
    pc_call(0x10, 0x4F02, 0x0101);
    EXPECT_EQ(pc_overscan(), 0);   // a mode set leaves overscan 0
}

TEST_F(PcVideoTest, TextModeShowsTheTextBufferCleared) {
    pc_call(0x10, 0x4F02, 0x0101);
    pc_call(0x10, 0x0003);
    EXPECT_EQ(pc_video_mode(), PC_VIDEO_TEXT);
    PcScreen screen;
    pc_get_screen(&screen);
    EXPECT_EQ(screen.width, 80);
    EXPECT_EQ(screen.height, 25);
    EXPECT_EQ(screen.text[0], ' ');
    EXPECT_EQ(screen.text[1], 0x07);
    // Cell 81 is the second column of the second row, at byte 162. The low byte is the character
    // and the high byte its attribute. The screen was fetched before this write, so its text
    // pointer must show live memory.
    pc_pokew(PC_TEXT_BUFFER + 2 * 81, 0x1F41);
    EXPECT_EQ(screen.text[162], 'A');
    EXPECT_EQ(screen.dac[1][2], 42);   // text colour 1 is blue
}

}  // namespace
