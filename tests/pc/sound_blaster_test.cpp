#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc_fixture.h"

namespace {

constexpr uint16_t BASE = 0x220;

struct SoundBlasterTest : PcTest {
    void SetUp() override {
        unsetenv("BLASTER");
        PcTest::SetUp();
    }
};

void dsp_write(uint8_t value) {
    ASSERT_EQ(pc_inb(BASE + 0x0C) & 0x80, 0);
    pc_outb(BASE + 0x0C, value);
}

int irq7_count;
void irq7_handler(RealRegisters*) {
    irq7_count++;
    pc_inb(BASE + 0x0E);
    pc_outb(0x20, 0x20);
}

// DMA channel 1 and the DSP's 8-bit single-cycle output for one block.
void start_block(uint32_t address, uint16_t length) {
    pc_outb(0x0A, 4 + 1);
    pc_outb(0x0C, 0);
    pc_outb(0x0B, 0x48 + 1);
    pc_outb(0x83, uint8_t(address >> 16));
    pc_outb(0x02, uint8_t(address));
    pc_outb(0x02, uint8_t(address >> 8));
    pc_outb(0x03, uint8_t(length - 1));
    pc_outb(0x03, uint8_t((length - 1) >> 8));
    pc_outb(0x0A, 1);
    dsp_write(0x14);
    dsp_write(uint8_t(length - 1));
    dsp_write(uint8_t((length - 1) >> 8));
}

// Installs a callback on IRQ 7, switches the speaker on and sets time constant tc.
void set_up_card(void (*handler)(RealRegisters*), uint8_t tc) {
    static RealRegisters regs;
    RealAddress callback;
    ASSERT_EQ(dpmi_allocate_callback(handler, &regs, &callback), 0);
    dpmi_set_real_vector(7 + 8, callback);
    pc_outb(0x21, pc_inb(0x21) & ~0x80);
    dsp_write(0xD1);
    dsp_write(0x40);
    dsp_write(tc);
}

// Plays a block of length samples at time constant tc, counting the interrupts.
void play_block(uint32_t address, uint16_t length, uint8_t tc) {
    set_up_card(irq7_handler, tc);
    start_block(address, length);
}

TEST_F(SoundBlasterTest, ResetAnswersAaAtTheReadPort) {
    EXPECT_EQ(pc_inb(BASE + 0x0E) & 0x80, 0);
    pc_outb(BASE + 6, 1);
    for (int i = 0; i < 4; i++) pc_inb(BASE + 6);
    pc_outb(BASE + 6, 0);
    EXPECT_EQ(pc_inb(BASE + 0x0E) & 0x80, 0x80);
    EXPECT_EQ(pc_inb(BASE + 0x0A), 0xAA);
    EXPECT_EQ(pc_inb(BASE + 0x0E) & 0x80, 0);
    EXPECT_EQ(pc_inb(0x210 + 0x0A), 0xFF);   // no card at the other probe ports
}

TEST_F(SoundBlasterTest, BlockPlaysForItsLengthAtTheTimeConstantRateAndRaisesOneIrq) {
    irq7_count = 0;
    uint64_t start = pc_clock_us();
    play_block(0x20000, 446, 211);   // 22222 Hz: 446 samples take 446 * 45 us
    EXPECT_EQ(pc_sb_sample_rate(), 22222u);
    EXPECT_TRUE(pc_sb_playing());
    while (pc_sb_playing() && pc_clock_us() - start < 1000000) dpmi_yield();
    EXPECT_EQ(pc_clock_us() - start, 446u * 45);
    EXPECT_EQ(irq7_count, 1);
    for (int i = 0; i < 10; i++) pc_frame_end();
    EXPECT_EQ(irq7_count, 1);

    const PcDspCommand* log;
    size_t n = pc_dsp_log(&log);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(log[0].command, 0xD1);
    EXPECT_EQ(log[1].command, 0x40);
    EXPECT_EQ(log[1].data[0], 211);
    EXPECT_EQ(log[2].command, 0x14);
    EXPECT_EQ(log[2].data_count, 2);
    EXPECT_EQ(log[2].data[0] | log[2].data[1] << 8, 445);
    EXPECT_EQ(pc_dma_channel(1).count, 0xFFFF);   // the block consumed the channel
}

// The block starts and ends at the silent level, so that the output stage has no jump to fade.
TEST_F(SoundBlasterTest, BlockSamplesReachTheMixAtTheirRate) {
    uint8_t block[100];
    for (int i = 0; i < 100; i++) block[i] = i < 25 || i >= 75 ? 0x80 : i < 50 ? 0xC0 : 0x40;
    pc_mem_put(0x20000, block, sizeof block);
    pc_sound_enable(true);
    play_block(0x20000, 100, 156);   // 10 kHz: 10 ms
    // The mix waits at the block's end for a following block until 40 ms have passed.
    pc_delay_us(60000);
    int16_t pcm[4000];
    size_t n = pc_sound_read(pcm, 4000);
    pc_sound_enable(false);
    ASSERT_GE(n, 2800u);
    int high = 0, low = 0, zero = 0;
    for (size_t i = 0; i < n; i++) {
        if (pcm[i] > 1000) high++;
        else if (pcm[i] < -1000) low++;
        else zero++;
    }
    EXPECT_NEAR(high, 120, 2);   // 2.5 ms at 48 kHz
    EXPECT_NEAR(low, 120, 2);
    EXPECT_NEAR(zero, int(n) - 240, 2);
}

// Where the stream starts and stops, the output fades from the level heard to the new one over
// PC_SB_FADE_US, in steps far below the jump; inside the block a jump is passed whole.
TEST_F(SoundBlasterTest, StreamFadesInAndOutWhereItStartsAndStops) {
    constexpr int LENGTH = 2000;   // 90 ms at 22,222 Hz
    uint8_t block[LENGTH];
    for (int i = 0; i < LENGTH; i++) block[i] = i < LENGTH / 2 ? 0xFF : 0x00;
    pc_mem_put(0x20000, block, sizeof block);
    pc_sound_enable(true);
    play_block(0x20000, LENGTH, 211);
    pc_delay_us(200000);
    int16_t pcm[10000];
    const size_t n = pc_sound_read(pcm, 10000);
    pc_sound_enable(false);
    ASSERT_GT(n, 9000u);
    const int fade_samples = int(PC_SB_FADE_US * PC_SOUND_RATE / 1000000);
    int largest_step = 0, jumps = 0;
    for (size_t i = 1; i < n; i++) {
        const int step = std::abs(pcm[i] - pcm[i - 1]);
        if (step > 1000) jumps++;
        else largest_step = std::max(largest_step, step);
    }
    EXPECT_EQ(jumps, 1) << "the jump inside the block";
    EXPECT_LE(largest_step, 2 * 8128 / fade_samples + 1);
    EXPECT_EQ(pcm[n - 1], 0);   // faded out to the idle card's 0
    EXPECT_EQ(*std::max_element(pcm, pcm + n), 127 * 64);   // the block's level once faded in
}

constexpr uint32_t CHAINED_BLOCK = 0x20000;
// 45,045 us: 2162.16 samples of the mix, a fraction over; the first block outlasts the fade in.
constexpr uint16_t CHAINED_LENGTH = 1001;
constexpr size_t FADE_SAMPLES = PC_SB_FADE_US * PC_SOUND_RATE / 1000000;
int blocks_to_chain;
void chaining_irq7_handler(RealRegisters*) {
    pc_inb(BASE + 0x0E);
    if (blocks_to_chain-- > 0) start_block(CHAINED_BLOCK, CHAINED_LENGTH);
    pc_outb(0x20, 0x20);
}

// Each block started from the previous block's interrupt continues it: the mix is one steady
// level over all of them once the first has faded in, with no sample of the edges left out.
TEST_F(SoundBlasterTest, BackToBackBlocksPlayAsOneStream) {
    uint8_t block[CHAINED_LENGTH];
    memset(block, 0xC0, sizeof block);
    pc_mem_put(CHAINED_BLOCK, block, sizeof block);
    pc_sound_enable(true);
    blocks_to_chain = 3;
    set_up_card(chaining_irq7_handler, 211);
    start_block(CHAINED_BLOCK, CHAINED_LENGTH);
    pc_delay_us(5 * CHAINED_LENGTH * 45);
    static int16_t pcm[12000];
    const size_t n = pc_sound_read(pcm, 12000);
    pc_sound_enable(false);
    const int16_t level = (0xC0 - 128) * 64;
    size_t first = 0;
    while (first < n && pcm[first] != level) first++;
    // Four blocks, whole samples, less the fade in.
    const size_t played = size_t(4 * CHAINED_LENGTH * 45 * 48 / 1000) - FADE_SAMPLES - 1;
    ASSERT_GE(n, first + played);
    for (size_t i = first; i < first + played; i++) ASSERT_EQ(pcm[i], level) << "sample " << i - first;
}

// In real time the clock can pass a block's end before the service point that takes its end
// event: the mix read meanwhile stops at the end, so the block the interrupt starts continues it.
TEST_F(SoundBlasterTest, MixReadAfterTheBlockEndButBeforeItsEventLeavesNoGap) {
    uint8_t block[CHAINED_LENGTH];
    memset(block, 0xC0, sizeof block);
    pc_mem_put(CHAINED_BLOCK, block, sizeof block);
    pc_sound_enable(true);
    blocks_to_chain = 1;
    set_up_card(chaining_irq7_handler, 211);
    start_block(CHAINED_BLOCK, CHAINED_LENGTH);
    pc_clock_add_units((CHAINED_LENGTH * 45 + 100) * PC_UNITS_PER_US);   // no service point
    static int16_t pcm[12000];
    size_t n = pc_sound_read(pcm, 12000);
    pc_delay_us(2 * CHAINED_LENGTH * 45);
    n += pc_sound_read(pcm + n, 12000 - n);
    pc_sound_enable(false);
    const int16_t level = (0xC0 - 128) * 64;
    size_t first = 0;
    while (first < n && pcm[first] != level) first++;
    const size_t played = size_t(2 * CHAINED_LENGTH * 45 * 48 / 1000) - FADE_SAMPLES - 1;
    ASSERT_GE(n, first + played);
    for (size_t i = first; i < first + played; i++) ASSERT_EQ(pcm[i], level) << "sample " << i - first;
}

TEST(SoundBlasterConfig, BlasterParsing) {
    struct Case {
        const char* text;
        uint16_t port;
        int irq, dma;
    } cases[] = {
        {nullptr, 0x220, 7, 1},
        {"A220 I5 D1 T4", 0x220, 5, 1},
        {"a240\ti10 d3 H5 P330", 0x240, 7, 3},
        {"A220 X9", 0x220, 7, 1},
        {"I2 D0", 0x220, 2, 0},
        {"I3", 0x220, 3, 1}, {"I5", 0x220, 5, 1},
        {"I0", 0x220, 7, 1}, {"I1", 0x220, 7, 1}, {"I4", 0x220, 7, 1},   // not a card's lines
        {"Azz D9", 0x220, 7, 1},
        {"", 0x220, 7, 1},
    };
    for (const Case& c : cases) {
        PcBlaster b = pc_blaster_parse(c.text);
        EXPECT_EQ(b.port, c.port) << (c.text ? c.text : "(none)");
        EXPECT_EQ(b.irq, c.irq) << (c.text ? c.text : "(none)");
        EXPECT_EQ(b.dma, c.dma) << (c.text ? c.text : "(none)");
    }
}

TEST_F(SoundBlasterTest, CardSitsWhereBlasterSaysAtPowerOn) {
    setenv("BLASTER", "A240 I5 D3", 1);
    pc_init(PC_TIME_VIRTUAL);
    unsetenv("BLASTER");
    EXPECT_EQ(pc_blaster().port, 0x240);
    pc_outb(0x240 + 6, 1);
    pc_outb(0x240 + 6, 0);
    EXPECT_EQ(pc_inb(0x240 + 0x0A), 0xAA);
    EXPECT_EQ(pc_inb(0x220 + 0x0A), 0xFF);
}

}  // namespace
