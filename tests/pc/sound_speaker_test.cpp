/*
 * Checks the speaker tone, both as a reported frequency and by counting sign changes in one second
 * of mixed sound.
 */
#include "pc_fixture.h"

namespace {

using SoundSpeakerTest = PcTest;

// Sign changes of the mixed stream over one second.
int crossings_per_second() {
    static int16_t pcm[PC_SOUND_RATE];
    pc_delay_us(1000000);
    size_t n = pc_sound_read(pcm, PC_SOUND_RATE);
    int crossings = 0;
    // A square wave changes sign twice per cycle, hence the doubled frequencies below. Zero counts
    // as not positive, so silence adds no crossings.
    for (size_t i = 1; i < n; i++) crossings += (pcm[i] > 0) != (pcm[i - 1] > 0);
    return crossings;
}

TEST_F(SoundSpeakerTest, ToneFollowsTheChannelTwoDivisorWhileBothGateBitsAreSet) {
    pc_sound_enable(true);
    pc_outb(0x43, 0xB6);
    // 1193182 / 2671 gives 446.7 Hz.
    pc_outb(0x42, uint8_t(2671 & 0xFF));
    pc_outb(0x42, uint8_t(2671 >> 8));
    EXPECT_EQ(pc_speaker_hz(), 0.0);
    pc_outb(0x61, pc_inb(0x61) | 3);
    EXPECT_NEAR(pc_speaker_hz(), 446.7, 0.1);
    EXPECT_NEAR(crossings_per_second(), 2 * 446.7, 2);

    pc_outb(0x43, 0xB6);
    pc_outb(0x42, uint8_t(1193 & 0xFF));
    pc_outb(0x42, uint8_t(1193 >> 8));
    EXPECT_NEAR(crossings_per_second(), 2 * 1000, 2);

    for (uint8_t bits : {0, 1, 2}) {
        // Only the two gate bits change; the mask 0xFC keeps the rest of the port.
        pc_outb(0x61, uint8_t((pc_inb(0x61) & 0xFC) | bits));
        EXPECT_EQ(pc_speaker_hz(), 0.0);
        EXPECT_LE(crossings_per_second(), 1) << int(bits);
    }
    pc_sound_enable(false);
}

}  // namespace
