#include <gtest/gtest.h>

#include <vector>

#include "fm/fake_opl.h"
#include "sid_backend_contract.h"

using Writes = std::vector<OplWrite>;

// The expected bytes for one SID frequency. key_block packs key-on in bit 5, the block in bits 2
// to 4 and the top two F-number bits in bits 0 and 1: 7493 gives F-number 580 = 0x244 in block 4,
// so fnum_low is 0x44 and key_block is 0x20 | 4 << 2 | 2 = 0x32.
struct FrequencyCase {
    int voice;
    uint16_t frequency;
    bool gate;
    uint8_t fnum_low;     // 0xA0 + voice
    uint8_t key_block;    // 0xB0 + voice
};

// F-number = f x 985248 / 2^24 x 2^(20 - block) / 49716, rounded, in the lowest block where it
// fits in 10 bits.
TEST_F(FmTest, FrequencyBecomesBlockAndFNumberOfTheVoicesChannel) {
    start(true);
    const FrequencyCase cases[] = {
        {0, 7493, true, 0x44, 0x32},    // 440 Hz: block 4, F-number 580
        {1, 1703, true, 0x0F, 0x2A},    // 100 Hz: block 2, F-number 527
        {2, 17030, false, 0x93, 0x16},  // 1000 Hz: block 5, F-number 659
        {1, 0, false, 0x01, 0x00},      // 0 Hz: block 0, F-number 1
        {0, 0xFFFF, true, 0x7A, 0x3E},  // 3848 Hz: block 7, F-number 0x27A
        {2, 3, false, 0x04, 0x00},      // 0.18 Hz: block 0, F-number 4
    };
    for (const FrequencyCase& c : cases) {
        voice_write(c.voice, SID_CONTROL, c.gate ? 0x41 : 0x40);   // a square: the note's own octave
        fake_opl.log.clear();
        voice_write(c.voice, SID_FREQ_LO, uint8_t(c.frequency));
        voice_write(c.voice, SID_FREQ_HI, uint8_t(c.frequency >> 8));
        const uint8_t a = uint8_t(0xA0 + c.voice), b = uint8_t(0xB0 + c.voice);
        // Each SID frequency byte causes its own pair of writes, 0xA0 then 0xB0. The first pair
        // still mixes the new low byte with the voice's earlier high byte, so only entries 2 and 3
        // show the full 16-bit value.
        ASSERT_EQ(fake_opl.log.size(), 4u) << c.frequency;
        // Each byte is recomputed at once, with the byte just written taken into account.
        EXPECT_EQ(fake_opl.log[2], (OplWrite{1, a, c.fnum_low})) << c.frequency;
        EXPECT_EQ(fake_opl.log[3], (OplWrite{1, b, c.key_block})) << c.frequency;
    }
}

TEST_F(FmTest, PulseOnAnOpl3SetsLevelPlainInstrumentSquareWaveThenKeysOn) {
    start(true);
    sid_write(SID_MODE_VOLUME, 0x0F);
    voice_write(1, SID_FREQ_LO, 0x45);
    voice_write(1, SID_FREQ_HI, 0x1D);   // 7493
    fake_opl.log.clear();
    voice_write(1, SID_CONTROL, 0x41);
    // Volume 15 is attenuation 0 on the carrier, while 0x3F on the modulator mutes it, so the
    // carrier's waveform sounds unmodulated. The key-on bit comes last, when level, instrument,
    // wave and F-number are already in place.
    const Writes want = {{1, 0x44, 0}, {1, 0x41, 0x3F}, {1, 0xC1, 0x30}, {1, 0xE4, 6},
                         {1, 0xA1, 0x44}, {1, 0xB1, 0x32}};
    EXPECT_EQ(fake_opl.log, want);
}

// An OPL2 has only waves 0 to 3, so the same control byte can expect a different carrier wave on
// each chip.
struct WaveformCase {
    uint8_t control;
    bool opl3;
    uint8_t carrier_wave;
};

TEST_F(FmTest, WaveformBitsChooseTheCarrierWaveByPriority) {
    const WaveformCase cases[] = {
        {0x41, false, 1}, {0x21, true, 7}, {0x21, false, 3}, {0x11, true, 3}, {0x11, false, 3},
        {0x61, true, 6},  // pulse before saw
        {0x31, false, 3},  // saw before triangle
    };
    for (const WaveformCase& c : cases) {
        // Started anew for each case, because the chip type is detected during the back end's
        // start-up.
        start(c.opl3);
        sid_write(SID_MODE_VOLUME, 0x08);
        fake_opl.log.clear();
        voice_write(0, SID_CONTROL, c.control);
        // Volume 8 becomes attenuation 15 - 8 = 7. The frequency registers were never written, so
        // the note is F-number 1 in block 0, and 0xB0 gets just the key-on bit.
        const Writes want = {{1, 0x43, 7}, {1, 0x40, 0x3F}, {1, 0xC0, 0x30}, {1, 0xE3, c.carrier_wave},
                             {1, 0xA0, 0x01}, {1, 0xB0, 0x20}};
        EXPECT_EQ(fake_opl.log, want) << "control " << int(c.control) << (c.opl3 ? " OPL3" : " OPL2");
    }
}

TEST_F(FmTest, NoiseWinsOverEveryOtherWaveformAndSelectsTheNoiseInstrument) {
    start(true);
    sid_write(SID_MODE_VOLUME, 0x0F);
    // 0xF1 sets all four waveform bits. It must repeat the full list although noise is already
    // selected: the instrument is sent with each of these control writes, not just on a change.
    for (uint8_t control : {uint8_t(0x81), uint8_t(0xF1)}) {
        fake_opl.log.clear();
        voice_write(2, SID_CONTROL, control);
        const Writes want = {{1, 0x45, 0},    {1, 0x62, 0xFF}, {1, 0x82, 0x0F}, {1, 0x22, 0x2B},
                             {1, 0xE2, 0},    {1, 0x42, 0},    {1, 0xC2, 0x3E}, {1, 0xE5, 1},
                             {1, 0xA2, 0x01}, {1, 0xB2, 0x20}};
        EXPECT_EQ(fake_opl.log, want) << "control " << int(control);
    }
}

TEST_F(FmTest, TestBitOrNoWaveformSilencesTheCarrierAndStillKeysByGate) {
    start(true);
    for (uint8_t control : {uint8_t(0x09), uint8_t(0x49), uint8_t(0x01), uint8_t(0x00)}) {
        fake_opl.log.clear();
        voice_write(1, SID_CONTROL, control);
        // No instrument or wave register is touched: full attenuation on the carrier is enough for
        // silence. 0x49 shows that TEST overrides a selected pulse.
        const Writes want = {{1, 0x44, 0x3F}, {1, 0xA1, 0x01}, {1, 0xB1, uint8_t(control & 1 ? 0x20 : 0)}};
        EXPECT_EQ(fake_opl.log, want) << "control " << int(control);
    }
}

TEST_F(FmTest, VoiceThreeSwitchedOffGetsOnlyItsFrequencyAndKey) {
    start(true);
    // Bit 7 switches voice 3 off and the low nibble is volume 15. This write already put the
    // voice's carrier at 0x3F, so the key-on below stays unheard.
    sid_write(SID_MODE_VOLUME, 0x8F);
    fake_opl.log.clear();
    voice_write(2, SID_CONTROL, 0x21);
    const Writes want = {{1, 0xA2, 0x01}, {1, 0xB2, 0x20}};
    EXPECT_EQ(fake_opl.log, want);
}

// Pairs of a SID envelope byte and the OPL byte it must become.
struct EnvelopeCase {
    uint8_t attack_decay, ad_register;
    uint8_t sustain_release, sr_register;
};

TEST_F(FmTest, EnvelopeNibblesGoThroughTheTablesIntoTheCarrier) {
    start(true);
    // The nibbles are translated separately: in 0x9A attack 9 becomes 7 and decay 10 becomes 6,
    // giving 0x76. The tables are not simple inversions: sustain 1 becomes 14 but sustain 2
    // becomes 6.
    const EnvelopeCase cases[] = {
        {0x00, 0xFF, 0x00, 0xFF}, {0x0F, 0xF1, 0xF0, 0x0F}, {0x9A, 0x76, 0x2C, 0x64},
        {0xF1, 0x1F, 0xE1, 0x0F}, {0x23, 0xED, 0x14, 0xEC},
    };
    for (int v = 0; v < 3; v++)
        for (const EnvelopeCase& c : cases) {
            fake_opl.log.clear();
            voice_write(v, SID_ATTACK_DECAY, c.attack_decay);
            voice_write(v, SID_SUSTAIN_RELEASE, c.sustain_release);
            // The carriers of the first three channels are operators 3, 4 and 5, hence 0x63 and
            // 0x83 plus the voice.
            const Writes want = {{1, uint8_t(0x63 + v), c.ad_register}, {1, uint8_t(0x83 + v), c.sr_register}};
            EXPECT_EQ(fake_opl.log, want) << "voice " << v << " AD " << int(c.attack_decay);
        }
}

TEST_F(FmTest, VolumeSetsAllCarriersAndTheLowTonesLevels) {
    start(true);
    sid_write(SID_MODE_VOLUME, 0x8F);
    Writes want = {{1, 0x43, 0}, {1, 0x44, 0}, {1, 0x45, 0x3F}, {2, 0x40, 0}, {2, 0x43, 0}};
    EXPECT_EQ(fake_opl.log, want);
    fake_opl.log.clear();
    voice_write(0, SID_CONTROL, 0x09);   // TEST on voice 1: the volume still reaches its carrier
    fake_opl.log.clear();
    sid_write(SID_MODE_VOLUME, 0x01);
    // Volume 1 gives attenuation 15 - 1 = 14. Bit 7 is now clear, so voice 3's carrier comes back
    // from 0x3F to the common level.
    want = {{1, 0x43, 14}, {1, 0x44, 14}, {1, 0x45, 14}, {2, 0x40, 14}, {2, 0x43, 14}};
    EXPECT_EQ(fake_opl.log, want);
    fake_opl.log.clear();
    // The filter bits in the high nibble must not leak into the level. Volume 0 is a special case:
    // it gives 63, full attenuation, and not 15.
    sid_write(SID_MODE_VOLUME, 0x70);
    EXPECT_EQ(fake_opl.log.front(), (OplWrite{1, 0x43, 63}));
}

// fm_silence: every operator's sustain/release to 0x0F, every channel's key off.
static Writes silence_writes(bool opl3) {
    Writes writes;
    for (int bank = 1; bank <= (opl3 ? 2 : 1); bank++) {
        // The fastest release is set before the keys go off, so that notes stop at once and do not
        // fade at their own rate. The loop also covers the unused addresses between operator
        // groups, making 22 + 9 = 31 writes per bank.
        for (int r = 0x80; r <= 0x95; r++) writes.push_back({bank, uint8_t(r), 0x0F});
        for (int r = 0xB0; r <= 0xB8; r++) writes.push_back({bank, uint8_t(r), 0});
    }
    return writes;
}

TEST_F(FmTest, MuteSilencesTheChipAndUnmuteRestoresReleaseFrequencyKeyAndLevels) {
    start(true);
    sid_write(SID_MODE_VOLUME, 0x0F);
    voice_write(0, SID_FREQ_LO, 0x45);
    voice_write(0, SID_FREQ_HI, 0x1D);
    voice_write(0, SID_SUSTAIN_RELEASE, 0x8A);
    voice_write(0, SID_CONTROL, 0x41);
    fake_opl.log.clear();

    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 1);
    EXPECT_EQ(fake_opl.log, silence_writes(true));
    fake_opl.log.clear();
    voice_write(0, SID_CONTROL, 0x40);   // while muted the operations run but write nothing
    voice_write(1, SID_ATTACK_DECAY, 0x55);
    voice_write(0, SID_CONTROL, 0x41);
    EXPECT_TRUE(fake_opl.log.empty());

    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 0);
    // Silencing overwrote the release and key registers, so these must be rebuilt from SID state.
    // Voice 1's 0x8A becomes 0x36 and its gate, last written as on, gives 0x32; the two untouched
    // voices stay keyed off. The low tone is keyed on last, after its levels.
    const Writes want = {{1, 0x83, 0x36}, {1, 0xA0, 0x44}, {1, 0xB0, 0x32},
                         {1, 0x84, 0xFF}, {1, 0xA1, 0x01}, {1, 0xB1, 0x00},
                         {1, 0x85, 0xFF}, {1, 0xA2, 0x01}, {1, 0xB2, 0x00},
                         {1, 0x43, 0},    {1, 0x44, 0},    {1, 0x45, 0},
                         {2, 0x40, 0},    {2, 0x43, 0},    {2, 0xB0, FM_KEY_ON}};
    EXPECT_EQ(fake_opl.log, want);
}

// A volume written while muted reaches the chip only at the unmute, from the register image.
TEST_F(FmTest, VolumeWrittenWhileMutedSoundsAfterUnmuting) {
    start(true);
    sid_write(SID_MODE_VOLUME, 0x00);
    EXPECT_EQ(fake_opl.regs[0][0x43], 63);
    sid_backend_toggle_mute();
    sid_write(SID_MODE_VOLUME, 0x0F);
    EXPECT_EQ(fake_opl.regs[0][0x43], 63);
    sid_backend_toggle_mute();
    EXPECT_EQ(fake_opl.regs[0][0x43], 0);
    EXPECT_EQ(fake_opl.regs[0][0x45], 0);
}

TEST_F(FmTest, PauseSilencesResumeRestoresAndShutdownSilences) {
    start(false);
    voice_write(2, SID_FREQ_HI, 0x1D);
    voice_write(2, SID_CONTROL, 0x11);
    fake_opl.log.clear();
    sid_backend_pause();
    EXPECT_EQ(fake_opl.log, silence_writes(false));
    fake_opl.log.clear();
    sid_backend_resume();
    EXPECT_EQ(fake_opl.regs[0][0xB2] & FM_KEY_ON, FM_KEY_ON);
    // Equal to the 15 writes of the OPL3 unmute less its three to bank 2, which an OPL2 does not
    // have.
    EXPECT_EQ(fake_opl.log.size(), 12u);
    fake_opl.log.clear();
    sid_backend_shutdown();
    EXPECT_EQ(fake_opl.log, silence_writes(false));
}

// The low tone that follows the volume sounds again after a pause and after a mute, as it did
// before them.
TEST_F(FmTest, ResumeAndUnmuteKeyTheVolumeToneOnAgain) {
    start(true);
    sid_write(SID_MODE_VOLUME, 0x0F);
    // regs counts banks from 0, so regs[1] is bank 2, where the low tone plays on an OPL3.
    ASSERT_EQ(fake_opl.regs[1][0xB0] & FM_KEY_ON, FM_KEY_ON);
    sid_backend_pause();
    EXPECT_EQ(fake_opl.regs[1][0xB0] & FM_KEY_ON, 0);
    sid_backend_resume();
    EXPECT_EQ(fake_opl.regs[1][0xB0] & FM_KEY_ON, FM_KEY_ON);
    // Silencing touches only 0x80-0x95 and 0xB0-0xB8, so the tone's F-number low byte must still
    // be in the chip.
    EXPECT_EQ(fake_opl.regs[1][0xA0], 0xFF);
    sid_backend_toggle_mute();
    EXPECT_EQ(fake_opl.regs[1][0xB0] & FM_KEY_ON, 0);
    sid_backend_toggle_mute();
    EXPECT_EQ(fake_opl.regs[1][0xB0] & FM_KEY_ON, FM_KEY_ON);
    EXPECT_EQ(fake_opl.regs[1][0x43], 0);
}

TEST_F(FmTest, PulseWidthAndTheFrameWriteNothing) {
    start(true);
    voice_write(0, SID_PW_LO, 0x12);
    voice_write(0, SID_PW_HI, 0x08);
    sid_backend_frame();
    sid_backend_frame_end();
    sid_read_handlers[SID_OSC3](0xD41B);
    sid_read_handlers[SID_ENV3](0xD41C);
    EXPECT_TRUE(fake_opl.log.empty());
}

namespace {

// The register operations see the old byte in the image and leave storing the new one to the
// register model.
TEST_F(FmTest, RegisterOperationsLeaveTheRegisterImageToTheModel) {
    // start also checks that SidOff is 0, so the operations run unmuted.
    start(true);
    expect_register_operations_leave_the_image();
}

}  // namespace
