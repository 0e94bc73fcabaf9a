/*
 * Drives the SID emulation through its register handlers and checks the register image, the noise
 * register, the gate and envelope bookkeeping, the reset, the cycle rebase and the text dump. All
 * of that is global state, which the fixture puts back before and after each test. Tests move time
 * by assigning Cycle, and levels follow from the distance between Cycle and a voice's gate stamp.
 * Reads have effects too: OSC3 clocks the noise register and ENV3 can move voice 3 to its next
 * envelope state, so the order of reads matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "core/mem.h"
#include "core/sched.h"
#include "sid/sid.h"

namespace {

constexpr uint32_t SID_BASE = 0xD400;
constexpr uint32_t SID_TEST_START = 100000;

// Calls the handler directly, past the memory map; the register number is both the table index and
// the offset from $D400.
void sid_write(int reg, uint8_t value) { sid_write_handlers[reg](SID_BASE + uint32_t(reg), value); }
uint8_t sid_read(int reg) { return sid_read_handlers[reg](SID_BASE + uint32_t(reg)); }
int control_of(int v) { return SID_VOICE_REGISTERS * v + SID_CONTROL; }

// The chip as at power-on, with the cycle counter at a known start, in a machine just reset
// (whatever tests ran before in the same process left in the memory map).
struct SidTest : ::testing::Test {
    void SetUp() override {
        mem_io_mirrors = 0;
        mem_build_maps();
        mach_reset();
        SidOff = 0;
        sid_power_on();
        // Set last, so that the start is known whatever the calls above did to the counter. It is
        // not 0, which lets a fresh gate stamp be told from a cleared one.
        Cycle = SID_TEST_START;
    }
    void TearDown() override { SetUp(); }
};

// The registers are filled first, so the zeros must come from the read handlers and not from an
// empty image.
TEST_F(SidTest, WriteOnlyRegistersReadZeroAndPaddlesRead255) {
    for (int r = 0; r <= SID_MODE_VOLUME; r++) sid_write(r, 0x5A);
    for (int r = 0; r <= SID_MODE_VOLUME; r++) EXPECT_EQ(sid_read(r), 0) << "register " << r;
    EXPECT_EQ(sid_read(SID_PADDLE_X), 255);
    EXPECT_EQ(sid_read(SID_PADDLE_Y), 255);
}

TEST_F(SidTest, WritesAreStoredInTheRegisterImage) {
    // A different value for each register would expose a handler that stores into its neighbour's
    // place.
    for (int r = 0; r <= SID_MODE_VOLUME; r++) sid_write(r, uint8_t(0x20 + r));
    for (int r = 0; r <= SID_MODE_VOLUME; r++) EXPECT_EQ(sid_regs[r], 0x20 + r) << "register " << r;
}

TEST_F(SidTest, WritesToTheReadableRegistersChangeNothing) {
    for (int r = SID_PADDLE_X; r <= SID_ENV3; r++) sid_write(r, 0x77);
    for (int r = SID_PADDLE_X; r < SID_REGISTER_IMAGE_SIZE; r++) EXPECT_EQ(sid_regs[r], 0);
    // Has to come before the OSC3 read below, which clocks the noise register away from its seed.
    EXPECT_EQ(sid_noise_lfsr, SID_NOISE_SEED);
    EXPECT_EQ(sid_read(SID_PADDLE_X), 255);
    EXPECT_EQ(sid_read(SID_OSC3), 0xFE);
}

TEST_F(SidTest, MirrorsReachTheSameRegistersThroughTheMemoryMap) {
    mem_io_mirrors = 0;
    mem_build_maps();
    // Mirrors repeat every 0x20 bytes: $D5E0 is $D400 + 15 x 0x20, so this write goes to $D5F8 and
    // must land in $D418. Reading $D418 back still gives 0, as the register is write-only.
    mem_write(0xD5E0 + SID_MODE_VOLUME, 0x0F);     // $D418's last mirror
    EXPECT_EQ(sid_regs[SID_MODE_VOLUME], 0x0F);
    EXPECT_EQ(mem_read(0xD418), 0);
    EXPECT_EQ(mem_read(0xD439), 255);              // $D419 mirrored
    EXPECT_EQ(mem_read(0xD5FB), 0xFE);             // OSC3 mirrored
}

// Frequency, TEST and waveform are set on voice 3 to show that none of them holds or steers the
// series: each read clocks the register once, and that alone changes the value.
TEST_F(SidTest, OscillatorThreeReadsTheNoiseRegisterWhateverVoiceThreeDoes) {
    sid_write(0x0E, 0x34);
    sid_write(0x0F, 0x12);
    sid_write(control_of(2), SID_TEST | SID_NOISE);
    const uint8_t expected[] = {0xFE, 0xFE, 0xFC, 0xFC, 0xFC, 0xF8};
    for (uint8_t value : expected) EXPECT_EQ(sid_read(SID_OSC3), value);
}

// The new bottom bit is bit 22 XOR bit 17. With bit 22 alone it is 1; with both set it is 0 and
// the two bits just move up by one. Bit 23 is not masked off after the shift.
TEST_F(SidTest, OscillatorThreeClocksTheRegisterWithTapsAt22And17) {
    sid_noise_lfsr = 1u << 22;
    sid_read(SID_OSC3);
    EXPECT_EQ(sid_noise_lfsr, 1u << 23 | 1);
    sid_noise_lfsr = 1u << 22 | 1u << 17;
    sid_read(SID_OSC3);
    EXPECT_EQ(sid_noise_lfsr, 1u << 23 | 1u << 18);
}

TEST_F(SidTest, GateEdgesStampTheCycleAndSetAttackOrRelease) {
    sid_write(control_of(1), SID_TRI | SID_GATE);
    EXPECT_EQ(sid_gate[1].state, ENV_ATTACK);
    EXPECT_EQ(sid_gate[1].gate_cycle, SID_TEST_START);

    // The same GATE again leaves the bookkeeping alone, also when the waveform changes.
    Cycle = SID_TEST_START + 500;
    sid_write(control_of(1), SID_SAW | SID_GATE);
    EXPECT_EQ(sid_gate[1].state, ENV_ATTACK);
    EXPECT_EQ(sid_gate[1].gate_cycle, SID_TEST_START);

    Cycle = SID_TEST_START + 900;
    sid_write(control_of(1), SID_SAW);
    EXPECT_EQ(sid_gate[1].state, ENV_RELEASE);
    EXPECT_EQ(sid_gate[1].gate_cycle, SID_TEST_START + 900);
    // GATE was already clear, so this is no falling edge: a second stamp here would start the
    // release over.
    sid_write(control_of(1), 0);
    EXPECT_EQ(sid_gate[1].state, ENV_RELEASE);
    EXPECT_EQ(sid_gate[1].gate_cycle, SID_TEST_START + 900);
    EXPECT_EQ(sid_gate[0].state, ENV_OFF);
    EXPECT_EQ(sid_gate[2].state, ENV_OFF);
}

// Audible means that some waveform bit (high nibble) is set and TEST (bit 3) is clear. GATE plays
// no part: 0x80 counts without it, 0x01 does not count, and 0x19 fails only through TEST.
TEST_F(SidTest, AudibleNeedsAWaveformAndTestClear) {
    const struct { uint8_t control; int audible; } cases[] = {
        {0x11, 1}, {0x19, 0}, {0x01, 0}, {0x00, 0}, {0x80, 1}, {0x40, 1}, {0xF0, 1}, {0xF8, 0},
    };
    for (const auto& c : cases) {
        for (int v = 0; v < 3; v++) {
            sid_write(control_of(v), c.control);
            EXPECT_EQ(sid_gate[v].audible, c.audible) << "voice " << v << " control " << int(c.control);
        }
    }
}

// The switch must work in both orders: here the volume register is written before the control
// registers, further down the volume changes while voice 3 is already set up.
TEST_F(SidTest, VolumeBitSevenSilencesVoiceThreeOnly) {
    sid_write(SID_MODE_VOLUME, 0x8F);
    for (int v = 0; v < 3; v++) sid_write(control_of(v), 0x11);
    EXPECT_EQ(sid_gate[0].audible, 1);
    EXPECT_EQ(sid_gate[1].audible, 1);
    EXPECT_EQ(sid_gate[2].audible, 0);
    sid_write(SID_MODE_VOLUME, 0x0F);
    EXPECT_EQ(sid_gate[2].audible, 1);
    sid_write(SID_MODE_VOLUME, 0x80);
    EXPECT_EQ(sid_gate[2].audible, 0);
    // Bit 7 cleared again does not make a TEST voice audible.
    sid_write(control_of(2), 0x19);
    sid_write(SID_MODE_VOLUME, 0x0F);
    EXPECT_EQ(sid_gate[2].audible, 0);
}

TEST_F(SidTest, VolumeIsStoredAsWrittenWhetherSoundIsOnOrOff) {
    for (int sid_off : {0, 1, 2, 3}) {
        SidOff = sid_off;
        sid_write(SID_MODE_VOLUME, uint8_t(0x10 + sid_off));
        EXPECT_EQ(sid_regs[SID_MODE_VOLUME], 0x10 + sid_off) << "SidOff " << sid_off;
    }
    // Voice 3's switch follows the byte written while muted.
    SidOff = 1;
    sid_write(control_of(2), 0x21);
    sid_write(SID_MODE_VOLUME, 0x8F);
    EXPECT_EQ(sid_regs[SID_MODE_VOLUME], 0x8F);
    EXPECT_EQ(sid_gate[2].audible, 0);
}

// ENV3 for voice 3 gated on at SID_TEST_START with the given envelope, read at the offsets.
struct EnvelopeCase {
    const char* name;
    uint8_t attack_decay, sustain_release;
    uint32_t gate_off_after;   // 0: the gate stays on
    // Offsets count from the gate-on write, even after a gate-off, and do not decrease within a
    // case, since a read can move the state and stamp that the next one starts from.
    struct Read { uint32_t after; int level; EnvState state; } reads[3];
};

TEST_F(SidTest, EnvelopeThreeEstimate) {
    // Marks an unused slot in reads; the loop stops at the first one, so offset 0 itself cannot be
    // tested.
    const uint32_t N = 0;
    const EnvelopeCase cases[] = {
        {"attack 2000: half way", 0x00, 0x00, 0, {{1000, 127, ENV_ATTACK}, {2000, 255, ENV_ATTACK}, {N, 0, ENV_OFF}}},
        // Decay nibble 0 falls 255 levels in 6000 cycles: to 136 in 2800.
        {"decay toward sustain 8", 0x00, 0x80, 0,
         {{3000, 213, ENV_DECAY}, {4800, 136, ENV_DECAY}, {4801, 136, ENV_SUSTAIN}}},
        {"first read long after the gate", 0x00, 0x80, 0, {{100000, 136, ENV_SUSTAIN}, {N, 0, ENV_OFF}, {N, 0, ENV_OFF}}},
        {"attack 8000, sustain 15: no decay", 0x10, 0xF0, 0, {{2000, 63, ENV_ATTACK}, {8001, 255, ENV_SUSTAIN}, {N, 0, ENV_OFF}}},
        // 255 x 20 million no longer fits 32 bits: 255 - 255 x 20000000 / 24000000.
        {"slow decay 15 keeps its precision", 0x0F, 0x00, 0, {{2000 + 20000000, 43, ENV_DECAY}, {N, 0, ENV_OFF}, {N, 0, ENV_OFF}}},
        // Release nibble 0 takes 6000 cycles, as the synthesizer's does: 255 - 1000 x 255 / 6000.
        {"release from sustain 15 after gate-off", 0x00, 0xF0, 10000,
         {{11000, 213, ENV_RELEASE}, {16000, 0, ENV_RELEASE}, {16001, 0, ENV_OFF}}},
        // The release starts from the sustain level even when the attack had not finished;
        // release nibble 1 falls 255 levels in 24000 cycles, 136 in 12800.
        {"release cut into the attack", 0x90, 0x81, 100,
         {{100, 136, ENV_RELEASE}, {100 + 6400, 68, ENV_RELEASE}, {100 + 12801, 0, ENV_OFF}}},
    };
    for (const auto& c : cases) {
        // Each case needs voice 3 off and the clock rewound: with GATE still set from the case
        // before, the gate write below would be no rising edge and would not stamp the cycle.
        SetUp();
        sid_write(0x13, c.attack_decay);
        sid_write(0x14, c.sustain_release);
        sid_write(control_of(2), SID_TRI | SID_GATE);
        if (c.gate_off_after) {
            Cycle = SID_TEST_START + c.gate_off_after;
            sid_write(control_of(2), SID_TRI);
        }
        for (const auto& read : c.reads) {
            if (read.after == N) break;
            Cycle = SID_TEST_START + read.after;
            EXPECT_EQ(sid_read(SID_ENV3), read.level) << c.name << " at +" << read.after;
            // Checked after the read, because it is the ENV3 read that brings the state up to
            // date.
            EXPECT_EQ(sid_gate[2].state, read.state) << c.name << " at +" << read.after;
        }
    }
}

// Attack nibble 0 lasts 2000 cycles. The read at +3000 finds the voice in decay and moves the
// stamp to +2000, so that later reads measure the decay from its own start.
TEST_F(SidTest, DecayMovesTheStampToTheEndOfTheAttack) {
    sid_write(0x13, 0x00);
    sid_write(0x14, 0x80);
    sid_write(control_of(2), SID_TRI | SID_GATE);
    Cycle = SID_TEST_START + 3000;
    sid_read(SID_ENV3);
    EXPECT_EQ(sid_gate[2].gate_cycle, SID_TEST_START + 2000);
}

// A sustain level is the nibble times 17: 4 gives 68 and 10 gives 170. The level is taken from the
// register at each read, so a new nibble shows without a new gate.
TEST_F(SidTest, SustainWriteTakesEffectAtOnceAndOffReadsZero) {
    EXPECT_EQ(sid_read(SID_ENV3), 0);
    sid_write(0x14, 0x40);
    sid_write(control_of(2), SID_PULSE | SID_GATE);
    Cycle = SID_TEST_START + 1000000;
    EXPECT_EQ(sid_read(SID_ENV3), 68);
    sid_write(0x14, 0xA0);
    EXPECT_EQ(sid_read(SID_ENV3), 170);
}

// Voices 1 and 2 have no envelope register to read, so sid_envelope_level is the way to see
// theirs; voice 0 is halfway through a 2000-cycle attack here.
TEST_F(SidTest, EnvelopeLevelFollowsEachVoiceForTheReadOut) {
    sid_write(0x05, 0x00);
    sid_write(control_of(0), SID_TRI | SID_GATE);
    Cycle = SID_TEST_START + 1000;
    EXPECT_EQ(sid_envelope_level(0), 127);
    EXPECT_EQ(sid_envelope_level(2), 0);
}

TEST_F(SidTest, ResetUnmutesButKeepsNoOutputAndTheRegisters) {
    // Reset clears bit 0 of SidOff, the mute, and keeps bit 1, no output: 3 becomes 2.
    const struct { int before, after; } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}};
    for (const auto& c : cases) {
        SidOff = c.before;
        sid_reset();
        EXPECT_EQ(SidOff, c.after) << "SidOff " << c.before;
    }
    SidOff = 0;
    sid_write(SID_MODE_VOLUME, 0x0F);
    sid_write(control_of(0), SID_SAW | SID_GATE);
    // Moves the noise register off its seed, so that a reset which seeded it again would be
    // noticed.
    sid_read(SID_OSC3);
    uint32_t lfsr = sid_noise_lfsr;
    sid_sample_cycle = 12345;
    sid_reset();
    EXPECT_EQ(sid_sample_cycle, 0u);
    EXPECT_EQ(sid_regs[SID_MODE_VOLUME], 0x0F);
    EXPECT_EQ(sid_regs[control_of(0)], SID_SAW | SID_GATE);
    EXPECT_EQ(sid_noise_lfsr, lfsr);
    // The stamps of the old cycle count are dropped; audible still follows the register image.
    EXPECT_EQ(sid_gate[0].state, ENV_OFF);
    EXPECT_EQ(sid_gate[0].gate_cycle, 0u);
    EXPECT_EQ(sid_gate[0].audible, 1);
}

// Goes through the reset of the whole machine: it has to lift the mute and leave the volume byte
// stored during it in place.
TEST_F(SidTest, MachineResetWhileMutedKeepsTheVolumeWrittenMeanwhile) {
    mem_io_mirrors = 0;
    mem_build_maps();
    SidOff = 1;
    sid_write(SID_MODE_VOLUME, 0x0F);
    mach_reset();
    EXPECT_EQ(SidOff, 0);
    EXPECT_EQ(sid_regs[SID_MODE_VOLUME], 0x0F);
}

TEST_F(SidTest, RebaseMovesTheStampsWithTheCycleCounter) {
    const uint32_t gate_at = CYCLE_REBASE_LIMIT - 1000;
    Cycle = gate_at;
    sid_write(0x13, 0x00);
    sid_write(0x14, 0xF0);
    sid_write(control_of(2), SID_TRI | SID_GATE);
    sid_write(control_of(0), SID_TRI | SID_GATE);
    sid_gate[1].gate_cycle = 500;   // an old stamp that the rebase moves below 0
    sid_gate[1].state = ENV_RELEASE;
    sid_write(0x0D, 0xF9);          // sustain 15, release 250000 cycles
    Cycle = CYCLE_REBASE_LIMIT + 1;
    // The next sample lies 39 cycles ahead of Cycle; both have to move by the same step to keep
    // that distance.
    sid_sample_cycle = CYCLE_REBASE_LIMIT + 40;
    sched_rebase();
    EXPECT_EQ(Cycle, CYCLE_REBASE_LIMIT + 1 - CYCLE_REBASE_STEP);
    EXPECT_EQ(sid_sample_cycle, CYCLE_REBASE_LIMIT + 40 - CYCLE_REBASE_STEP);
    EXPECT_EQ(sid_gate[0].gate_cycle, gate_at - CYCLE_REBASE_STEP);
    EXPECT_EQ(sid_gate[2].gate_cycle, gate_at - CYCLE_REBASE_STEP);
    // The stamp wraps below 0 as an unsigned number. Cycle minus stamp wraps back, so the elapsed
    // time is still CYCLE_REBASE_LIMIT + 1 - 500.
    EXPECT_EQ(sid_gate[1].gate_cycle, 500u - CYCLE_REBASE_STEP);
    // The envelope sees the same elapsed time after the rebase, also across the wrap, where
    // the old release is long over.
    EXPECT_EQ(sid_read(SID_ENV3), 127);
    EXPECT_EQ(sid_envelope_level(1), 0);
    EXPECT_EQ(sid_gate[1].state, ENV_OFF);
}

TEST_F(SidTest, DumpShowsRegistersAndBookkeeping) {
    Cycle = 1000;
    sid_write(0x00, 0xD6);
    sid_write(0x01, 0x1C);
    sid_write(0x02, 0x00);
    sid_write(0x03, 0xF8);          // only the low nibble counts
    sid_write(0x05, 0x09);
    sid_write(0x06, 0xA0);
    sid_write(control_of(0), SID_PULSE | SID_GATE);
    // The low nibble gives the printed volume 12. Bit 7 is set as well, but it silences voice 3
    // only, so voice 0 still prints YES.
    sid_write(SID_MODE_VOLUME, 0x8C);
    Cycle = 2000;
    testing::internal::CaptureStdout();
    sid_dump();
    std::string out = testing::internal::GetCapturedStdout();
    // Voices 1 and 2 are never written in this test, so both must print this same text of zeros.
    const std::string idle =
        "Frequency: $0000=0 = 0 Hz, Pulsewidth: $0000 = 0 = 0 %\n"
        "Control: \n"
        "Attack 0=2ms Decay 0=6ms Sustain 0 Release 0=6ms\n"
        "Emulation: Voice: NO Cycle: 0 State: Off\tEnvelope 0\n\n";
    EXPECT_EQ(out, std::string(SID_BACKEND_BANNER) + " SidOff: 0\n"
                   "Overall volume 12\n"
                   "Voice 0:\n"
                   "Frequency: $1CD6=7382 = 433 Hz, Pulsewidth: $0800 = 2048 = 49 %\n"
                   "Control: PUL GATE \n"
                   "Attack 0=2ms Decay 9=750ms Sustain 10 Release 0=6ms\n"
                   "Emulation: Voice: YES Cycle: 1000 State: Attack\tEnvelope 127\n\n"
                   "Voice 1:\n" + idle + "Voice 2:\n" + idle);
}

TEST_F(SidTest, DumpPhaseLooksAheadWithoutAdvancingTheBookkeeping) {
    sid_write(0x05, 0x00);
    sid_write(0x06, 0x80);
    sid_write(control_of(0), SID_TRI | SID_GATE);
    // Nothing has read the envelope since the gate, so the stored state is still attack when the
    // dump starts. Attack ends at +2000 and the decay from 255 to 136 at +4800, which makes +9000
    // print as sustain.
    Cycle = SID_TEST_START + 9000;
    testing::internal::CaptureStdout();
    sid_dump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("State: Sustain\tEnvelope 136\n"), std::string::npos) << out;
    EXPECT_EQ(sid_gate[0].state, ENV_SUSTAIN);   // advanced by the envelope call after the text
}

}  // namespace
