#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/sched.h"
#include "pc/pc.h"
#include "pc/pc_devices.h"
#include "pc/pc_host.h"
#include "sid/sid.h"
#include "display/scr.h"
#include "sound/dsp/dsp.h"

namespace {

constexpr uint8_t SB_VECTOR_IRQ5 = 13;
constexpr uint8_t SB_VECTOR_IRQ7 = 15;

// A virtual PC powered on with the card where pc_blaster names it (or none at all), and the
// driver's own BLASTER set afterwards, as the program sees it.
struct BlasterTest : ::testing::Test {
    void power_on(const char* card_blaster, const char* program_blaster) {
        if (card_blaster) setenv("BLASTER", card_blaster, 1);
        else unsetenv("BLASTER");
        pc_set_host_hooks(nullptr);
        pc_init(PC_TIME_VIRTUAL);
        if (program_blaster) setenv("BLASTER", program_blaster, 1);
        else unsetenv("BLASTER");
        SidOff = 0;
        sid_power_on();
        syn_sample_count = 0;
        Cycle = 0;
    }
    // Starts the back end and returns what it printed.
    std::string start() {
        testing::internal::CaptureStdout();
        sid_backend_init();
        return testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        sid_backend_shutdown();
        SidOff = 0;
        unsetenv("BLASTER");
        syn_sample_count = 0;
        Cycle = 0;
        sid_sample_cycle = 0;
    }
};

bool card_answers_at(uint16_t port) { return sb_dsp_reset(port); }

TEST_F(BlasterTest, NoCardAnsweringTheProbeLeavesSoundOff) {
    power_on("A280", nullptr);   // the card, if any, sits outside the probe list
    EXPECT_EQ(start(), "No soundblaster found!\n");
    EXPECT_EQ(SidOff, 3);
    EXPECT_EQ(sb_port, 0);
    EXPECT_EQ(sb_dos_block.paragraphs, -1);
    EXPECT_EQ(sb_callback.held, -1);
    // Silent and harmless from then on.
    Cycle = CYCLES_PER_FRAME;
    sid_backend_frame();
    sid_backend_pause();
    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 2);
}

TEST_F(BlasterTest, BlasterGivesPortLineAndChannelWithoutProbing) {
    power_on("A220 I5 D1", "A220 I5 D1 T4");
    RealAddress before;
    dpmi_get_real_vector(SB_VECTOR_IRQ5, &before);
    EXPECT_EQ(start(), "Init: Port 544 Irq 5 Dma 1\n");
    EXPECT_EQ(SidOff, 0);
    EXPECT_EQ(sb_port, 0x220);
    EXPECT_EQ(sb_irq, 5);
    EXPECT_EQ(sb_dma, 1);
    RealAddress vector;
    dpmi_get_real_vector(SB_VECTOR_IRQ5, &vector);
    EXPECT_EQ(vector.segment, sb_callback.address.segment);
    EXPECT_EQ(vector.offset, sb_callback.address.offset);
    // Two blocks at 64 KiB boundaries inside the 192 KiB of DOS memory.
    EXPECT_EQ(sb_dos_block.paragraphs, 0x3000);
    uint32_t first = sb_dos_block.segment * 16u, end = first + 0x30000;
    EXPECT_EQ(sb_block_addr[0] % 0x10000, 0);
    EXPECT_EQ(sb_block_addr[1], sb_block_addr[0] + 0x10000);
    EXPECT_GE(uint32_t(sb_block_addr[0]), first);
    EXPECT_LE(uint32_t(sb_block_addr[1]) + 0x10000, end);

    sid_backend_shutdown();
    dpmi_get_real_vector(SB_VECTOR_IRQ5, &vector);
    EXPECT_EQ(vector.segment, before.segment);
    EXPECT_EQ(vector.offset, before.offset);
    EXPECT_EQ(sb_callback.held, -1);
    EXPECT_EQ(sb_dos_block.paragraphs, -1);
    DosMemoryBlock again;
    uint16_t largest;
    ASSERT_EQ(dpmi_allocate_dos_memory(0x3000, &again, &largest), 0);   // given back
    dpmi_free_dos_memory(again.selector);
    SidOff = 3;   // already shut down
}

TEST_F(BlasterTest, UnknownBlasterLetterIsReportedAndParsingGoesOn) {
    power_on(nullptr, "A220 X9 h5");
    EXPECT_EQ(start(), "Unknown BLASTER option X\nInit: Port 544 Irq 7 Dma 1\n");
    EXPECT_EQ(sb_port, 0x220);
}

// Lines 0 and 1 are the timer's and the keyboard's, 4 and 6 no card's: such a BLASTER line is
// ignored like an out-of-range one, and those vectors stay as they were.
TEST_F(BlasterTest, BlasterLinesACardCannotUseAreIgnored) {
    for (const char* line : {"0", "1", "4", "6", "9"}) {
        SCOPED_TRACE(line);
        power_on(nullptr, (std::string("A220 D1 I") + line).c_str());
        RealAddress before[8];
        for (uint8_t v = 0; v < 8; v++) dpmi_get_real_vector(uint8_t(8 + v), &before[v]);
        EXPECT_EQ(start(), "Init: Port 544 Irq 7 Dma 1\n");
        EXPECT_EQ(sb_irq, 7);
        for (uint8_t v = 0; v < 7; v++) {
            RealAddress now;
            dpmi_get_real_vector(uint8_t(8 + v), &now);
            EXPECT_EQ(now.segment, before[v].segment) << "IRQ " << int(v);
            EXPECT_EQ(now.offset, before[v].offset) << "IRQ " << int(v);
        }
        sid_backend_shutdown();
        SidOff = 3;
    }
}

TEST_F(BlasterTest, ProbeTakesTheFirstPortThatAnswers) {
    power_on("A240", nullptr);
    if (!card_answers_at(0x240)) GTEST_SKIP() << "the virtual PC has no SoundBlaster DSP";
    EXPECT_EQ(start(), "Init: Port 576 Irq 7 Dma 1\n");
    EXPECT_EQ(sb_port, 0x240);
}

TEST_F(BlasterTest, NoDosMemoryReportsTheLargestFreeBlock) {
    power_on(nullptr, "A220");
    DosMemoryBlock hog;
    uint16_t largest = 0;
    dpmi_allocate_dos_memory(0xFFFF, &hog, &largest);
    ASSERT_EQ(dpmi_allocate_dos_memory(uint16_t(largest - 0x1000), &hog, &largest), 0);
    DosMemoryBlock probe;
    dpmi_allocate_dos_memory(0xFFFF, &probe, &largest);
    EXPECT_EQ(start(), "Unable to allocate dos memory - max size is " + std::to_string(largest) + "\n");
    EXPECT_EQ(SidOff, 3);
    EXPECT_EQ(sb_dos_block.paragraphs, -1);
    RealAddress vector;
    dpmi_get_real_vector(SB_VECTOR_IRQ7, &vector);
    EXPECT_NE(vector.segment, CALLBACK_SEGMENT);
}

void no_callback(RealRegisters*) {}

TEST_F(BlasterTest, NoCallbackLeftEndsTheProgramWithStatus1) {
    power_on(nullptr, "A220");
    EXPECT_EXIT(
        {
            dup2(2, 1);   // the message goes to the standard output
            RealAddress address;
            while (dpmi_allocate_callback(no_callback, nullptr, &address) == 0) {}
            sid_backend_init();
        },
        ::testing::ExitedWithCode(1), "cannot allocate real mode callback, error=8015\n");
}

TEST_F(BlasterTest, FramesGoIntoTheTwoDmaBlocksInTurn) {
    power_on("A220 I7 D1", "A220 I7 D1");
    if (!card_answers_at(0x220)) GTEST_SKIP() << "the virtual PC has no SoundBlaster DSP";
    start();
    ASSERT_EQ(SidOff, 0);
    sid_regs[SID_MODE_VOLUME] = 15;   // silence at volume 15: every sample 255
    int queued = 0;
    for (uint32_t frame = 1; frame <= 6; frame++) {
        Cycle = frame * CYCLES_PER_FRAME;
        sid_backend_frame();
        EXPECT_EQ(syn_sample_count, 0);
        EXPECT_TRUE(sb_playing);
        EXPECT_FALSE(sb_stalled);
        queued += sb_block_len[0] + sb_block_len[1];
    }
    EXPECT_GT(queued, 0);
    int b = sb_block_len[sb_current] ? sb_current : 1 - sb_current;
    EXPECT_EQ(pc_peekb(uint32_t(sb_block_addr[b])), 255);
    // Muting waits until both queued blocks have played.
    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 1);
    EXPECT_EQ(sb_playing, 0);
    EXPECT_EQ(sb_block_len[0] + sb_block_len[1], 0);
    // While muted the flush queues nothing but still empties the buffer.
    Cycle += CYCLES_PER_FRAME;
    sid_write_handlers[SID_MODE_VOLUME](0xD418, 15);
    sid_backend_frame();
    EXPECT_EQ(sb_playing, 0);
    EXPECT_EQ(syn_sample_count, 0);
    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 0);
}

TEST_F(BlasterTest, FrameOfMoreThan1024SamplesIsDropped) {
    power_on("A220", "A220");
    if (!card_answers_at(0x220)) GTEST_SKIP() << "the virtual PC has no SoundBlaster DSP";
    start();
    Cycle = 3 * CYCLES_PER_FRAME;   // about 1340 samples since the cursor
    sid_backend_frame();
    EXPECT_EQ(sb_playing, 0);
    EXPECT_EQ(syn_sample_count, 0);
    sid_backend_frame();            // 0 samples
    EXPECT_EQ(sb_playing, 0);
}

}  // namespace

namespace {

std::vector<PcDspCommand> dsp_commands() {
    const PcDspCommand* log;
    const size_t n = pc_dsp_log(&log);
    return std::vector<PcDspCommand>(log, log + n);
}

// The queued frames as the card and the DMA channel see them: speaker on and the time constant
// once, then one 8-bit single-cycle block per frame from the block's address, count n - 1.
TEST_F(BlasterTest, DriverProgramsTheCardAndTheDmaChannelForEachFrame) {
    power_on("A220 I7 D1", "A220 I7 D1");
    start();
    ASSERT_EQ(SidOff, 0);
    std::vector<PcDspCommand> log = dsp_commands();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, 0xD1);
    EXPECT_EQ(log[1].command, 0x40);
    EXPECT_EQ(log[1].data[0], 211);
    EXPECT_EQ(pc_sb_sample_rate(), 22222u);

    Cycle = CYCLES_PER_FRAME;
    syn_catch_up();
    const int n = syn_sample_count;
    sid_backend_frame();
    log = dsp_commands();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].command, 0x14);
    EXPECT_EQ(log[2].data[0] | log[2].data[1] << 8, n - 1);
    const PcDmaChannel dma = pc_dma_channel(1);
    EXPECT_EQ(dma.base_address, uint32_t(sb_block_addr[sb_current]));
    EXPECT_EQ(dma.base_count, n - 1);
    EXPECT_EQ(dma.mode, 0x49);                 // single transfer, increment, memory to device
    EXPECT_EQ(dma.count, 0xFFFF);              // the card took the whole block
    EXPECT_EQ(pc_pic_mask() & 0x80, 0);        // the card's line open
    // The next frame's block starts from the interrupt that ends this one, at the other address.
    const int first = sb_current;
    Cycle = 2 * CYCLES_PER_FRAME;
    sid_backend_frame();
    Cycle = 3 * CYCLES_PER_FRAME;
    sid_backend_frame();
    EXPECT_EQ(sb_current, 1 - first);
    EXPECT_EQ(pc_dma_channel(1).base_address, uint32_t(sb_block_addr[1 - first]));
    EXPECT_FALSE(sb_stalled);
}

// BLASTER names a port where no card answers: the DSP never takes a byte. The run goes on with
// sound off and says so; F11 tries the card again and finds it still missing.
TEST_F(BlasterTest, DspThatNeverTakesAByteStallsTheDriverAndF11TriesAgain) {
    power_on("A220 I7 D1", "A230 I7 D1");
    EXPECT_EQ(start(), "Init: Port 560 Irq 7 Dma 1\n");
    EXPECT_TRUE(sb_stalled);
    scr_show_status("", 0);
    Cycle = CYCLES_PER_FRAME;
    sid_backend_frame();
    EXPECT_EQ(SidOff, SID_OFF_MUTED);
    EXPECT_STREQ(scr_status_text, "sound card stalled");
    EXPECT_EQ(scr_status_frames, 50);
    EXPECT_TRUE(dsp_commands().empty());       // nothing reached the card at 0x220

    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 0);
    scr_show_status("", 0);
    Cycle = 2 * CYCLES_PER_FRAME;
    sid_backend_frame();
    EXPECT_EQ(SidOff, SID_OFF_MUTED);
    EXPECT_STREQ(scr_status_text, "sound card stalled");
    SidOff = 3;
}

// The card's interrupt goes to another line than BLASTER tells the driver: the frame's wait for
// a free block runs out. A machine reset turns sound on and the card is tried again.
TEST_F(BlasterTest, InterruptThatNeverComesStallsTheDriverAndAResetTriesAgain) {
    power_on("A220 I5 D1", "A220 I7 D1");
    start();
    ASSERT_EQ(SidOff, 0);
    for (uint32_t frame = 1; frame <= 3 && !sb_stalled; frame++) {
        Cycle = frame * CYCLES_PER_FRAME;
        sid_backend_frame();
    }
    EXPECT_TRUE(sb_stalled);
    EXPECT_EQ(SidOff, SID_OFF_MUTED);
    EXPECT_STREQ(scr_status_text, "sound card stalled");
    const size_t commands = dsp_commands().size();

    sid_reset();                               // the machine reset: the cycle count starts again
    Cycle = 0;
    EXPECT_EQ(SidOff, 0);
    Cycle = CYCLES_PER_FRAME;
    sid_backend_frame();
    const std::vector<PcDspCommand> log = dsp_commands();
    ASSERT_EQ(log.size(), commands + 3);       // set up afresh, and the frame's block started
    EXPECT_EQ(log[commands].command, 0xD1);
    EXPECT_EQ(log[commands + 1].command, 0x40);
    EXPECT_EQ(log[commands + 2].command, 0x14);
    EXPECT_FALSE(sb_stalled);
    EXPECT_EQ(SidOff, 0);
    SidOff = 3;
}

uint8_t busy_dsp(uint16_t) { return 0xFF; }
void nothing_taken(uint16_t, uint8_t) {}

// A card that stops answering for a while: sound is off meanwhile, and once it answers again
// F11 brings the sound back with the emulation paced by it.
TEST_F(BlasterTest, CardThatAnswersAgainPlaysAfterF11) {
    power_on("A220 I7 D1", "A220 I7 D1");
    start();
    Cycle = CYCLES_PER_FRAME;
    sid_backend_frame();
    ASSERT_TRUE(sb_playing);
    pc_ports_map(0x220, 0x10, busy_dsp, nothing_taken);
    for (uint32_t frame = 2; frame <= 4 && !sb_stalled; frame++) {
        Cycle = frame * CYCLES_PER_FRAME;
        sid_backend_frame();
    }
    EXPECT_TRUE(sb_stalled);
    EXPECT_EQ(SidOff, SID_OFF_MUTED);

    sb_reset();                                // the card's own ports again, as after power-on
    sid_backend_toggle_mute();
    EXPECT_EQ(SidOff, 0);
    for (uint32_t frame = 5; frame <= 8; frame++) {
        Cycle = frame * CYCLES_PER_FRAME;
        sid_backend_frame();
        EXPECT_TRUE(sb_playing) << frame;
    }
    EXPECT_FALSE(sb_stalled);
    EXPECT_EQ(SidOff, 0);
}

}  // namespace
