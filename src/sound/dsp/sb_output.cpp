// Playing the frames: one single-cycle DMA block per frame, two blocks used in turn, the next
// one started by the card's end-of-block interrupt. Waiting for a free block paces the emulation.
#include <cstdint>

#include "core/sched.h"
#include "sound/dsp/dsp.h"

static const uint16_t DMA_PAGE_PORTS[8] = {0x87, 0x83, 0x81, 0x82, 0, 0x8B, 0x89, 0x8A};
constexpr uint16_t DMA_MASK = 0x0A;
constexpr uint16_t DMA_MODE = 0x0B;
constexpr uint16_t DMA_CLEAR_FLIP_FLOP = 0x0C;
constexpr uint8_t DMA_MASK_ON = 4;
constexpr uint8_t DMA_MODE_SINGLE_READ = 0x48;   // single transfer, increment, memory to device
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t PIC_END_OF_INTERRUPT = 0x20;
constexpr uint16_t DSP_READ_STATUS = 0x0E;       // reading it acknowledges the 8-bit interrupt
constexpr uint8_t DSP_DMA_OUTPUT_8 = 0x14;
// A block of at most 1024 samples plays in 46 ms; two of them in twice that.
constexpr uint64_t SB_BLOCK_TIMEOUT_US = 500000;

static bool sb_waited_too_long(uint64_t start_us) {
    if (pc_time_us() - start_us < SB_BLOCK_TIMEOUT_US) return false;
    sb_stall();   // the card stopped interrupting
    return true;
}

void sb_start_block(int n) {
    int32_t length = sb_block_len[n];
    if (length == 0) {
        sb_playing = 0;
        return;
    }
    dpmi_disable_interrupts();   // the caller or the interrupt return turns them on again
    pc_outb(PIC_MASK, uint8_t(pc_inb(PIC_MASK) & ~(1 << sb_irq)));
    uint8_t channel = uint8_t(sb_dma & 3);
    pc_outb(DMA_MASK, uint8_t(DMA_MASK_ON + channel));
    pc_outb(DMA_CLEAR_FLIP_FLOP, 0);
    pc_outb(DMA_MODE, uint8_t(DMA_MODE_SINGLE_READ + channel));
    sb_current = n;
    uint32_t address = uint32_t(sb_block_addr[n]);
    uint16_t address_port = uint16_t(2 * sb_dma);
    pc_outb(DMA_PAGE_PORTS[sb_dma], uint8_t(address >> 16));
    pc_outb(address_port, uint8_t(address));
    pc_outb(address_port, uint8_t(address >> 8));
    uint32_t count = uint32_t(length - 1);
    pc_outb(uint16_t(address_port + 1), uint8_t(count));
    pc_outb(uint16_t(address_port + 1), uint8_t(count >> 8));
    pc_outb(DMA_MASK, channel);
    sb_dsp_write(DSP_DMA_OUTPUT_8);
    sb_dsp_write(uint8_t(count));
    sb_dsp_write(uint8_t(count >> 8));
    sb_playing = 1;
}

void sb_irq_handler(RealRegisters*) {
    pc_inb(uint16_t(sb_port + DSP_READ_STATUS));
    sb_block_len[sb_current] = 0;
    sb_start_block((sb_current + 1) % 2);
    pc_outb(PIC_COMMAND, PIC_END_OF_INTERRUPT);
}

// The interrupt clears sb_playing and the block lengths; it runs inside the service points of
// the calls below, so every pass reads them afresh.
static void sb_wait_idle() {
    uint64_t start = pc_time_us();
    while (sb_playing && !sb_stalled && !sb_waited_too_long(start)) dpmi_yield();
}

// Without the driver's blocks (sound never started) the samples have nowhere to go.
static bool sb_driver_ready() { return sb_dos_block.paragraphs != -1 && !sb_stalled; }

void sid_backend_frame() {
    syn_catch_up();   // while sound is off this only moves the voices on
    // Sound asked for again after a stall: the card is tried afresh.
    if (SidOff == 0 && sb_stalled) sb_retry();
    if (SidOff == 0) {
        int n = syn_sample_count;
        if (n > 0 && n <= SB_MAX_FRAME_SAMPLES && sb_driver_ready()) {
            int b = 1 - sb_current;
            if (sb_block_len[b] != 0) {
                b = sb_current;
                uint64_t start = pc_time_us();
                while (sb_block_len[b] != 0 && !sb_waited_too_long(start)) dpmi_yield();
            }
            if (!sb_stalled) {
                pc_mem_put(uint32_t(sb_block_addr[b]), syn_samples, size_t(n));
                sb_block_len[b] = n;
                if (!sb_playing) {
                    sb_start_block(b);
                    dpmi_enable_interrupts();
                }
            }
        }
    }
    syn_sample_count = 0;
}

// A frame's samples play in one PAL frame, 19.95 ms, and the frame flush waits for a free block:
// while sound goes to the card, it holds the emulation at the C64's own speed. Between two
// blocks the card may be idle for a moment, waiting for the emulation, never the other way.
bool sid_backend_paces() { return SidOff == 0 && sb_driver_ready(); }

void sid_backend_pause() {
    if (SidOff & SID_OFF_NO_OUTPUT) return;
    sb_wait_idle();   // the queued blocks play out; the next frame starts playback again
}

void sid_backend_toggle_mute() {
    if ((SidOff & (SID_OFF_MUTED | SID_OFF_NO_OUTPUT)) == 0) {
        sb_wait_idle();
        if (SidOff != 0) return;   // the card stalled meanwhile: sound is off already
    }
    SidOff ^= SID_OFF_MUTED;
}

void sid_backend_shutdown() {
    if (SidOff & SID_OFF_NO_OUTPUT) return;
    sb_shutdown();
}
