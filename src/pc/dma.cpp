// The first 8237 DMA controller (8-bit channels 0-3) at ports 0x00-0x0F with the page registers
// at 0x87, 0x83, 0x81, 0x82. A device reads memory through a channel; each byte moves the
// current address and count, and the last byte sets the terminal-count flag.
#include "pc/pc_devices.h"

constexpr int DMA_CHANNELS = 4;
constexpr uint8_t DMA_PAGE_PORTS[DMA_CHANNELS] = {0x87, 0x83, 0x81, 0x82};
constexpr uint8_t DMA_MODE_AUTO_INIT = 0x10;
constexpr uint8_t DMA_MODE_DECREMENT = 0x20;
constexpr uint8_t DMA_MASK_SET = 0x04;
constexpr uint8_t UNMAPPED_MEMORY_VALUE = 0xFF;

struct DmaChannel {
    uint16_t base_address, base_count;   // as written; auto-initialisation reloads them
    uint16_t address, count;             // current address and count
    uint8_t page;                        // bits 16-23 of the address; the address wraps inside it
    uint8_t mode;                        // mode register: bits 2-3 transfer type, 4 auto-init, 5 down
    bool masked;
};

struct DmaState {
    DmaChannel channel[DMA_CHANNELS];
    bool high_byte_next;     // the byte flip-flop of the address and count ports
    uint8_t status;          // bits 0-3 terminal count reached, cleared by reading
};

static DmaState dma;

size_t dma_read(int channel, uint8_t* dst, size_t count) {
    if (channel < 0 || channel >= DMA_CHANNELS) return 0;
    DmaChannel& ch = dma.channel[channel];
    const uint8_t* memory = pc_memory_raw();
    size_t done = 0;
    while (done < count && !ch.masked) {
        uint32_t linear = uint32_t(ch.page) << 16 | ch.address;
        dst[done++] = linear < PC_MEMORY_SIZE ? memory[linear] : UNMAPPED_MEMORY_VALUE;
        ch.address = uint16_t(ch.mode & DMA_MODE_DECREMENT ? ch.address - 1 : ch.address + 1);
        if (ch.count-- == 0) {
            dma.status |= uint8_t(1u << channel);
            if (ch.mode & DMA_MODE_AUTO_INIT) {
                ch.address = ch.base_address;
                ch.count = ch.base_count;
            } else {
                ch.masked = true;   // the 8237 masks a channel at terminal count
            }
        }
    }
    return done;
}

// Address and count ports take and give the low byte, then the high byte, by the flip-flop.
static void address_count_write(uint16_t port, uint8_t value) {
    DmaChannel& ch = dma.channel[port >> 1];
    bool high = dma.high_byte_next;
    dma.high_byte_next = !high;
    uint16_t* base = port & 1 ? &ch.base_count : &ch.base_address;
    *base = high ? uint16_t((*base & 0x00FF) | value << 8) : uint16_t((*base & 0xFF00) | value);
    if (port & 1) ch.count = ch.base_count;
    else ch.address = ch.base_address;
}

static uint8_t address_count_read(uint16_t port) {
    DmaChannel& ch = dma.channel[port >> 1];
    bool high = dma.high_byte_next;
    dma.high_byte_next = !high;
    uint16_t value = port & 1 ? ch.count : ch.address;
    return uint8_t(high ? value >> 8 : value);
}

static void control_write(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x0A:   // single mask bit
        dma.channel[value & 3].masked = value & DMA_MASK_SET;
        break;
    case 0x0B:   // mode
        dma.channel[value & 3].mode = value;
        break;
    case 0x0C:   // clear the byte flip-flop
        dma.high_byte_next = false;
        break;
    case 0x0D:   // master clear: everything masked, flip-flop and status cleared
        for (DmaChannel& ch : dma.channel) ch.masked = true;
        dma.high_byte_next = false;
        dma.status = 0;
        break;
    case 0x0E:   // clear all mask bits
        for (DmaChannel& ch : dma.channel) ch.masked = false;
        break;
    case 0x0F:   // write all mask bits
        for (int n = 0; n < DMA_CHANNELS; n++) dma.channel[n].masked = value & (1u << n);
        break;
    default:     // command (0x08) and request (0x09) registers: not modelled
        break;
    }
}

static uint8_t control_read(uint16_t port) {
    if (port != 0x08) return 0xFF;
    uint8_t status = dma.status;
    dma.status = 0;
    return status;
}

static int page_channel(uint16_t port) {
    for (int n = 0; n < DMA_CHANNELS; n++)
        if (DMA_PAGE_PORTS[n] == port) return n;
    return 0;
}

static void page_write(uint16_t port, uint8_t value) { dma.channel[page_channel(port)].page = value; }
static uint8_t page_read(uint16_t port) { return dma.channel[page_channel(port)].page; }

void dma_reset() {
    dma = DmaState{};
    for (DmaChannel& ch : dma.channel) ch.masked = true;
    pc_ports_map(0x00, 8, address_count_read, address_count_write);
    pc_ports_map(0x08, 8, control_read, control_write);
    for (uint8_t port : DMA_PAGE_PORTS) pc_ports_map(port, 1, page_read, page_write);
}

PcDmaChannel pc_dma_channel(int channel) {
    const DmaChannel& ch = dma.channel[channel & 3];
    uint32_t page = uint32_t(ch.page) << 16;
    return {page | ch.base_address, ch.base_count, page | ch.address, ch.count, ch.mode, ch.masked};
}
