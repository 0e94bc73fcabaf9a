#include <gtest/gtest.h>

#include <string>

#include "fm/fake_opl.h"

TEST_F(FmTest, NoChipPrintsTheMessageAndTheProgramRunsSilent) {
    pc_ports_map(FM_BANK1_INDEX_PORT, 4, nullptr, nullptr);   // nothing answers: 0xFF
    testing::internal::CaptureStdout();
    sid_backend_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No opl2 or opl3 present!\n");
    EXPECT_EQ(SidOff, 3);
    EXPECT_EQ(fm_detect(), FM_NO_CHIP);
}

TEST_F(FmTest, WithoutAChipNothingIsEverWrittenToItsPorts) {
    fake_opl.present = false;
    testing::internal::CaptureStdout();
    sid_backend_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No opl2 or opl3 present!\n");
    ASSERT_EQ(SidOff, 3);
    fake_opl.log.clear();
    fake_opl.reads_before_write.clear();
    voice_write(0, SID_FREQ_LO, 0x45);
    voice_write(0, SID_CONTROL, 0x41);
    voice_write(1, SID_ATTACK_DECAY, 0x12);
    sid_write(SID_MODE_VOLUME, 0x0F);
    sid_backend_toggle_mute();
    sid_backend_pause();
    sid_backend_resume();
    sid_backend_shutdown();
    EXPECT_TRUE(fake_opl.reads_before_write.empty());
    EXPECT_EQ(SidOff, 3);
}

// An exit before the sound start-up (a missing ROM) leaves the chip as it was.
TEST_F(FmTest, ShutdownBeforeTheStartUpWritesNothingToTheChip) {
    sid_backend_shutdown();
    EXPECT_TRUE(fake_opl.log.empty());
    EXPECT_TRUE(fake_opl.reads_before_write.empty());
}

TEST_F(FmTest, OptionQuietSkipsDetection) {
    SidOff = 3;
    testing::internal::CaptureStdout();
    sid_backend_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fake_opl.reads_before_write.empty());
    EXPECT_EQ(SidOff, 3);
}

TEST_F(FmTest, DetectionTellsOpl2FromOpl3ByTheStatusLowBits) {
    for (bool opl3 : {false, true}) {
        fake_opl = FakeOpl{};
        fake_opl.opl3 = opl3;
        fm_is_opl3 = 0;
        EXPECT_EQ(fm_detect(), opl3 ? FM_OPL3 : FM_OPL2);
        EXPECT_EQ(fm_is_opl3, opl3 ? 1 : 0);
        // Timers reset, IRQ reset, timer 1 at one 80 µs step, started with timer 2 masked.
        const std::vector<OplWrite> want = {{1, 4, 0x60}, {1, 4, 0x80}, {1, 2, 0xFF}, {1, 4, 0x21}};
        EXPECT_EQ(fake_opl.log, want);
    }
}

TEST_F(FmTest, AChipWhoseTimerNeverRunsOutIsNoChip) {
    fake_opl.timer_works = false;
    EXPECT_EQ(fm_detect(), FM_NO_CHIP);
    // Flags that stay set after the resets: not an OPL.
    pc_ports_map(FM_BANK1_INDEX_PORT, 4, [](uint16_t) -> uint8_t { return 0xE0; }, fake_opl_out);
    EXPECT_EQ(fm_detect(), FM_NO_CHIP);
}

// The status reads around each register write are the chip's settle time.
TEST_F(FmTest, EachWriteWaitsSixAndThirtySixStatusReadsOnAnOpl2AndTwoAndTwoOnAnOpl3) {
    for (bool opl3 : {false, true}) {
        fm_is_opl3 = opl3 ? 1 : 0;
        fm_write(1, 0xA0, 1);
        fake_opl.reads_before_write.clear();
        fm_write(2, 0xB0, 2);
        fm_write(1, 0x20, 3);   // its index write follows the previous write's data reads
        const std::vector<int> want = opl3 ? std::vector<int>{2, 2, 2, 2} : std::vector<int>{36, 6, 36, 6};
        EXPECT_EQ(fake_opl.reads_before_write, want) << (opl3 ? "OPL3" : "OPL2");
        EXPECT_EQ(fake_opl.status_reads, opl3 ? 2 : 36);
        EXPECT_EQ(fake_opl.log.back(), (OplWrite{1, 0x20, 3}));
        EXPECT_EQ(fake_opl.regs[1][0xB0], 2);
    }
}

// The virtual PC's own chip, once it has one, is found as an OPL3.
TEST(FmVirtualPc, TheVirtualPcsChipIsDetectedAsAnOpl3) {
    pc_init(PC_TIME_VIRTUAL);
    if (pc_inb(FM_STATUS_PORT) == 0xFF) GTEST_SKIP() << "the virtual PC has no OPL chip at 0x388 yet";
    SidOff = 0;
    fm_is_opl3 = 0;
    EXPECT_EQ(fm_detect(), FM_OPL3);
    EXPECT_EQ(fm_is_opl3, 1);
    fm_is_opl3 = 0;
}

TEST_F(FmTest, StartUpOnAnOpl3SetsUpThreeChannelsAndTheSecondBanksLowTone) {
    fake_opl.opl3 = true;
    sid_backend_init();
    ASSERT_EQ(SidOff, 0);
    const uint8_t (&b1)[256] = fake_opl.regs[0];
    const uint8_t (&b2)[256] = fake_opl.regs[1];
    EXPECT_EQ(b1[0x01], 0x20);
    EXPECT_EQ(b2[0x05], 1);
    for (int v = 0; v < 3; v++) {
        EXPECT_EQ(b1[0xC0 + v], 0x31);
        EXPECT_EQ(b1[0x23 + v], 0x21);
        EXPECT_EQ(b1[0x43 + v], 0);
        EXPECT_EQ(b1[0x63 + v], 0xFF);
        EXPECT_EQ(b1[0x83 + v], 0x0F);
        EXPECT_EQ(b1[0xB0 + v], 0);
    }
    for (int r = 0x80; r <= 0x95; r++) {
        EXPECT_EQ(b1[r], 0x0F);
        EXPECT_EQ(b2[r], 0x0F);
    }
    EXPECT_EQ(b2[0x40], 0x3F);
    EXPECT_EQ(b2[0x43], 0x3F);
    EXPECT_EQ(b2[0xA0], 0xFF);
    EXPECT_EQ(b2[0xB0], 0x20);
    // The silence leaves the rhythm register and the unused channels' 0xC3-0xC8 alone.
    int rhythm_writes = 0;
    for (const OplWrite& w : fake_opl.log) {
        EXPECT_FALSE(w.reg >= 0xC3 && w.reg <= 0xC8) << w;
        if (w.reg == 0xBD) rhythm_writes++;
    }
    EXPECT_EQ(rhythm_writes, 1);
}

// An OPL2 has no second bank: nothing goes to ports 0x38A/0x38B.
TEST_F(FmTest, StartUpAndVolumeOnAnOpl2LeaveTheSecondBankAlone) {
    fake_opl.opl3 = false;
    sid_backend_init();
    ASSERT_EQ(SidOff, 0);
    sid_write(SID_MODE_VOLUME, 0x0F);
    sid_backend_toggle_mute();
    sid_backend_toggle_mute();
    for (const OplWrite& w : fake_opl.log) EXPECT_EQ(w.bank, 1) << w;
    EXPECT_EQ(fake_opl.regs[0][0x43], 0);
}

// The channel set-up after the reset goes register kind by register kind, bank 2 last.
TEST_F(FmTest, StartUpWritesTheChannelSetUpInItsOrder) {
    fake_opl.opl3 = true;
    sid_backend_init();
    ASSERT_EQ(SidOff, 0);
    const std::vector<OplWrite> want = {
        {1, 0xC0, 0x31}, {1, 0xC1, 0x31}, {1, 0xC2, 0x31}, {1, 0x23, 0x21}, {1, 0x24, 0x21},
        {1, 0x25, 0x21}, {1, 0x43, 0}, {1, 0x44, 0}, {1, 0x45, 0}, {1, 0xE3, 0}, {1, 0xE4, 0},
        {1, 0xE5, 0}, {1, 0x63, 0xFF}, {1, 0x64, 0xFF}, {1, 0x65, 0xFF}, {1, 0x83, 0x0F},
        {1, 0x84, 0x0F}, {1, 0x85, 0x0F}, {2, 0xC0, 0x31}, {2, 0x20, 0x21}, {2, 0x23, 0x21},
        {2, 0x40, 0x3F}, {2, 0x43, 0x3F}, {2, 0xE0, 0}, {2, 0xE3, 0}, {2, 0x60, 0xFF},
        {2, 0x63, 0xFF}, {2, 0x80, 0x0F}, {2, 0x83, 0x0F}, {2, 0xA0, 0xFF}, {2, 0xB0, 0x20}};
    ASSERT_GE(fake_opl.log.size(), want.size());
    const std::vector<OplWrite> tail(fake_opl.log.end() - long(want.size()), fake_opl.log.end());
    EXPECT_EQ(tail, want);
}
