// The master 8259A interrupt controller at ports 0x20/0x21: request, mask and in-service
// registers, fixed priority (line 0 highest), non-specific and specific end of interrupt.
// There is no slave controller: IRQ 8-15 do not exist here.
#include "pc/pc_devices.h"

constexpr uint8_t PIC_BIOS_VECTOR_BASE = 0x08;
constexpr uint8_t PIC_BIOS_MASK = 0xB8;       // timer, keyboard, cascade and floppy enabled
constexpr uint8_t PIC_ICW1 = 0x10;            // command bit 4: start of initialisation
constexpr uint8_t PIC_OCW3 = 0x08;            // command bit 3: OCW3, else OCW2
constexpr uint8_t PIC_ICW1_NEED_ICW4 = 0x01;
constexpr uint8_t PIC_ICW1_SINGLE = 0x02;
constexpr uint8_t PIC_OCW2_EOI = 0x20;
constexpr uint8_t PIC_OCW2_SPECIFIC = 0x40;

struct PicState {
    uint8_t request;       // IRR: edges seen, not yet taken
    uint8_t in_service;    // ISR: taken, not yet ended
    uint8_t mask;          // IMR: 1 = line disabled
    uint8_t vector_base;   // ICW2: vector of line 0
    bool read_isr;         // OCW3 selected the ISR for reads of port 0x20
    int init_words_left;   // initialisation words still expected on port 0x21
    bool init_needs_icw3, init_needs_icw4;
};

static PicState pic;

void pc_irq_raise(int line) {
    if (line >= 0 && line < 8) pic.request |= uint8_t(1u << line);
}

bool pic_take_next(int* line) {
    uint8_t pending = pic.request & ~pic.mask;
    if (pending == 0) return false;
    for (int n = 0; n < 8; n++) {
        uint8_t bit = uint8_t(1u << n);
        if (pic.in_service & bit) return false;   // equal or higher priority in service
        if (pending & bit) {
            pic.request &= ~bit;
            pic.in_service |= bit;
            *line = n;
            return true;
        }
    }
    return false;
}

void pc_pic_end_of_interrupt() {
    for (int n = 0; n < 8; n++) {
        if (pic.in_service & (1u << n)) {
            pic.in_service &= uint8_t(~(1u << n));
            return;
        }
    }
}

static void pic_command(uint16_t, uint8_t value) {
    if (value & PIC_ICW1) {
        pic.request = pic.in_service = pic.mask = 0;
        pic.read_isr = false;
        pic.init_needs_icw3 = !(value & PIC_ICW1_SINGLE);
        pic.init_needs_icw4 = value & PIC_ICW1_NEED_ICW4;
        pic.init_words_left = 1 + pic.init_needs_icw3 + pic.init_needs_icw4;
    } else if (value & PIC_OCW3) {
        if (value & 0x02) pic.read_isr = value & 0x01;
    } else if (value & PIC_OCW2_EOI) {
        if (value & PIC_OCW2_SPECIFIC) pic.in_service &= uint8_t(~(1u << (value & 7)));
        else pc_pic_end_of_interrupt();
    }
}

static void pic_data_write(uint16_t, uint8_t value) {
    if (pic.init_words_left > 0) {
        int total = 1 + pic.init_needs_icw3 + pic.init_needs_icw4;
        if (pic.init_words_left == total) pic.vector_base = value & 0xF8;   // ICW2
        pic.init_words_left--;   // ICW3 and ICW4 carry nothing this model uses
        return;
    }
    pic.mask = value;
}

static uint8_t pic_status_read(uint16_t) { return pic.read_isr ? pic.in_service : pic.request; }
static uint8_t pic_data_read(uint16_t) { return pic.mask; }

void pic_reset() {
    pic = PicState{};
    pic.mask = PIC_BIOS_MASK;
    pic.vector_base = PIC_BIOS_VECTOR_BASE;
    pc_ports_map(0x20, 1, pic_status_read, pic_command);
    pc_ports_map(0x21, 1, pic_data_read, pic_data_write);
}

uint8_t pc_pic_mask() { return pic.mask; }
uint8_t pc_pic_in_service() { return pic.in_service; }
uint8_t pc_pic_request() { return pic.request; }
uint8_t pc_pic_vector_base() { return pic.vector_base; }
