// The SoundBlaster DSP driver's start-up and shut-down: BLASTER, the probe, the DOS memory for
// the two DMA blocks, the sample rate and the interrupt callback.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "sound/dsp/dsp.h"

int32_t sb_port;
int32_t sb_irq = 7;
int32_t sb_dma = 1;
int32_t sb_playing;
int32_t sb_current;
int32_t sb_block_addr[2];
int32_t sb_block_len[2];
SbDosBlock sb_dos_block = {-1, 0, 0};
SbCallback sb_callback = {-1, {0, 0}};
RealAddress sb_old_vector;
int32_t sb_stalled;

static const uint16_t SB_PROBE_PORTS[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
constexpr int32_t SB_DEFAULT_IRQ = 7;
constexpr int32_t SB_DEFAULT_DMA = 1;
constexpr int32_t SB_MAX_IRQ = 7;       // the first interrupt controller only
constexpr int32_t SB_MAX_DMA = 3;       // the 8-bit DMA controller only
constexpr int32_t SB_MAX_PORT = 0xFFF0;

constexpr uint16_t DSP_RESET = 0x06;
constexpr uint16_t DSP_READ_DATA = 0x0A;
constexpr uint16_t DSP_WRITE = 0x0C;        // bit 7 read: busy
constexpr uint16_t DSP_READ_STATUS = 0x0E;  // bit 7: data available
constexpr uint8_t DSP_READY = 0xAA;
constexpr uint8_t DSP_SPEAKER_ON = 0xD1;
constexpr uint8_t DSP_TIME_CONSTANT = 0x40;
constexpr int DSP_RESET_READS = 4;          // the reset pulse lasts four port reads
constexpr int DSP_RESET_TRIES = 100;
constexpr int DSP_RESET_POLLS = 10000;
constexpr uint64_t DSP_RESET_TIMEOUT_US = 100000;   // a DSP answers its reset within 100 us
constexpr uint64_t DSP_WRITE_TIMEOUT_US = 20000;

constexpr uint32_t SB_BLOCK_ALIGN = 0xFFFF;
constexpr uint32_t SB_BLOCK_BOUNDARY_MASK = 0x1F0000;
constexpr int32_t SB_BLOCK_SPACING = 0x10000;
constexpr uint8_t PIC_VECTOR_BASE = 8;

static RealRegisters sb_callback_regs;

static bool sb_timed_out(uint64_t start_us, uint64_t limit_us) { return pc_time_us() - start_us >= limit_us; }

// Waits while the DSP is busy, then writes. A DSP that stays busy stalls the driver: from then
// on nothing is written and frames are dropped.
void sb_dsp_write(uint8_t value) {
    if (sb_stalled) return;
    uint16_t port = uint16_t(sb_port + DSP_WRITE);
    uint64_t start = pc_time_us();
    while (pc_inb(port) & 0x80) {
        if (sb_timed_out(start, DSP_WRITE_TIMEOUT_US)) {
            sb_stalled = 1;
            return;
        }
        dpmi_yield();
    }
    pc_outb(port, value);
}

bool sb_dsp_reset(int32_t base) {
    uint16_t port = uint16_t(base);
    pc_outb(uint16_t(port + DSP_RESET), 1);
    for (int i = 0; i < DSP_RESET_READS; i++) pc_inb(uint16_t(port + DSP_RESET));
    pc_outb(uint16_t(port + DSP_RESET), 0);
    uint64_t start = pc_time_us();
    for (int attempt = 0; attempt < DSP_RESET_TRIES; attempt++) {
        for (int poll = 0; poll < DSP_RESET_POLLS; poll++) {
            if (pc_inb(uint16_t(port + DSP_READ_STATUS)) & 0x80) break;
            if (sb_timed_out(start, DSP_RESET_TIMEOUT_US)) return false;
            dpmi_yield();
        }
        if (pc_inb(uint16_t(port + DSP_READ_DATA)) == DSP_READY) return true;
    }
    return false;
}

// BLASTER names the card as blank-separated letters and values: A220 I7 D1 T4 ...
// Lines and channels the driver cannot program are ignored and the default stays.
static void sb_parse_blaster(const char* blaster) {
    char copy[256];
    snprintf(copy, sizeof copy, "%s", blaster);
    for (char* token = strtok(copy, " \t"); token; token = strtok(nullptr, " \t")) {
        long value;
        switch (token[0]) {
        case 'A': case 'a':
            value = strtol(token + 1, nullptr, 16);
            if (value > 0 && value <= SB_MAX_PORT) sb_port = int32_t(value);
            break;
        case 'I': case 'i':
            value = strtol(token + 1, nullptr, 10);
            if (value >= 0 && value <= SB_MAX_IRQ) sb_irq = int32_t(value);
            break;
        case 'D': case 'd':
            value = strtol(token + 1, nullptr, 10);
            if (value >= 0 && value <= SB_MAX_DMA) sb_dma = int32_t(value);
            break;
        case 'E': case 'e': case 'H': case 'h': case 'P': case 'p': case 'T': case 't':
            break;
        default:
            printf("Unknown BLASTER option %c\n", token[0]);
            break;
        }
    }
}

int sb_init() {
    sb_dos_block.paragraphs = -1;
    sb_callback.held = -1;
    sb_port = 0;
    sb_irq = SB_DEFAULT_IRQ;
    sb_dma = SB_DEFAULT_DMA;
    sb_stalled = 0;
    sb_playing = 0;
    sb_current = 0;
    sb_block_len[0] = sb_block_len[1] = 0;

    const char* blaster = getenv("BLASTER");
    if (blaster) sb_parse_blaster(blaster);
    if (sb_port == 0) {
        for (uint16_t port : SB_PROBE_PORTS) {
            if (sb_dsp_reset(port)) {
                sb_port = port;
                break;
            }
        }
    }
    if (sb_port == 0) {
        printf("No soundblaster found!\n");
        return 1;
    }

    DosMemoryBlock block;
    uint16_t largest = 0;
    if (dpmi_allocate_dos_memory(SB_DOS_PARAGRAPHS, &block, &largest) != 0) {
        printf("Unable to allocate dos memory - max size is %lu\n", (unsigned long)largest);
        sb_dos_block.paragraphs = -1;
        return 1;
    }
    sb_dos_block = {SB_DOS_PARAGRAPHS, block.segment, block.selector};
    // The first 64 KiB boundary in the block, and the next: no transfer crosses a boundary.
    uint32_t start = uint32_t(block.segment) * 16;
    sb_block_addr[0] = int32_t((start + SB_BLOCK_ALIGN) & SB_BLOCK_BOUNDARY_MASK);
    sb_block_addr[1] = sb_block_addr[0] + SB_BLOCK_SPACING;

    sb_dsp_write(DSP_SPEAKER_ON);
    sb_dsp_write(DSP_TIME_CONSTANT);
    sb_dsp_write(uint8_t(SB_TIME_CONSTANT));   // 22,222 samples/s

    memset(&sb_callback_regs, 0, sizeof sb_callback_regs);
    RealAddress entry;
    int error = dpmi_allocate_callback(sb_irq_handler, &sb_callback_regs, &entry);
    if (error != 0) {
        app_shutdown_devices();
        printf("cannot allocate real mode callback, error=%04x\n", error);
        fflush(stdout);
        exit(1);
    }
    sb_callback = {0, entry};

    dpmi_disable_interrupts();
    uint8_t vector = uint8_t(sb_irq + PIC_VECTOR_BASE);
    dpmi_get_real_vector(vector, &sb_old_vector);
    dpmi_set_real_vector(vector, sb_callback.address);
    dpmi_enable_interrupts();

    printf("Init: Port %d Irq %d Dma %d\n", sb_port, sb_irq, sb_dma);
    fflush(stdout);
    return 0;
}

// Gives back only what sb_init acquired. No speaker-off command; the line stays unmasked.
void sb_shutdown() {
    if (sb_port != 0) sb_dsp_reset(sb_port);   // stops playback
    if (sb_dos_block.paragraphs != -1) {
        if (dpmi_free_dos_memory(sb_dos_block.selector) != 0) printf("Unable to free dos memory");
        sb_dos_block.paragraphs = -1;
    }
    dpmi_disable_interrupts();
    if (sb_callback.held != -1) {
        dpmi_set_real_vector(uint8_t(sb_irq + PIC_VECTOR_BASE), sb_old_vector);
        dpmi_free_callback(sb_callback.address);
        sb_callback.held = -1;
    }
    dpmi_enable_interrupts();
}
