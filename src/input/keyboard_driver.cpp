// The PC keyboard while the emulation runs: a block of conventional memory holds a 16-byte
// scancode ring that the keyboard interrupt fills, hooked into the DOS extender's keyboard
// handler through its chain record; the LEDs show the emulator's settings meanwhile.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "input/kbd.h"
#include "pc/pc.h"
#include "vic/vic.h"

constexpr uint32_t REAL_VECTOR_KEYBOARD = 0x24;   // vector 9: offset, then segment
constexpr uint32_t CHAIN_RECORD_WORD = 15;        // bytes past the extender handler's entry
constexpr uint32_t CHAIN_ENABLE_OFFSET = 4;       // the enable word after the far pointer
constexpr uint32_t BLOCK_CLEARED_BYTES = 0x20;
constexpr uint16_t PORT_KBD_DATA = 0x60;
constexpr uint16_t PORT_SYSTEM_CONTROL = 0x61;
constexpr uint16_t PORT_PIC_COMMAND = 0x20;
constexpr uint8_t KBD_ACKNOWLEDGE_BIT = 0x80;
constexpr uint8_t PIC_END_OF_INTERRUPT = 0x20;
constexpr uint8_t KBD_COMMAND_SET_LEDS = 0xED;
constexpr uint32_t KBD_LED_WAIT_MS = 10;
constexpr uint8_t BIOS_SCROLL_LOCK = 0x10;
constexpr uint8_t BIOS_NUM_LOCK = 0x20;
constexpr uint8_t BIOS_CAPS_LOCK = 0x40;

// The real-mode routine as it sits in the block: saves DS AX BX CX DX, DS := CS, reads port
// 60h, appends to the ring unless 16 bytes wait, pulses bit 7 of port 61h, ends the interrupt
// at port 20h, restores and returns with IRET.
static const uint8_t KEY_HANDLER_CODE[KBD_HANDLER_SIZE] = {
    0x1E, 0x50, 0x53, 0x51, 0x52,   // push ds, ax, bx, cx, dx
    0x0E, 0x1F,                     // push cs; pop ds
    0xBA, 0x60, 0x00, 0xEC,         // mov dx,60h; in al,dx
    0x83, 0x3E, 0x10, 0x00, 0x10,   // cmp word [10h],16
    0x7D, 0x16,                     // jge acknowledge
    0x8B, 0x1E, 0x12, 0x00,         // mov bx,[12h]
    0x88, 0x07,                     // mov [bx],al
    0x43,                           // inc bx
    0x83, 0xFB, 0x10,               // cmp bx,16
    0x72, 0x02,                     // jb store
    0x31, 0xDB,                     // xor bx,bx
    0x89, 0x1E, 0x12, 0x00,         // store: mov [12h],bx
    0xFF, 0x06, 0x10, 0x00,         // inc word [10h]
    0xBA, 0x61, 0x00, 0xEC,         // acknowledge: mov dx,61h; in al,dx
    0x0C, 0x80, 0xEE,               // or al,80h; out dx,al
    0x24, 0x7F, 0xEE,               // and al,7Fh; out dx,al
    0xBA, 0x20, 0x00,               // mov dx,20h
    0xB0, 0x20, 0xEE,               // mov al,20h; out dx,al
    0x5A, 0x59, 0x5B, 0x58, 0x1F,   // pop dx, cx, bx, ax, ds
    0xCF,                           // iret
};

struct KeyHandlerBlock {
    uint16_t paragraphs;   // 0 = no block held
    DosMemoryBlock memory;
};

uint8_t kbd_led_mask;
static KeyHandlerBlock kbd_block;
static uint32_t kbd_ring;              // linear address of the ring; the count word follows it
static uint32_t kbd_count;
static uint32_t kbd_read_index;
static uint32_t kbd_chain_slot;        // linear address of the extender's chain record
static uint8_t kbd_saved_chain[4];     // its far pointer as found at install
static RealAddress kbd_callback;       // the real-mode address that runs kbd_key_handler
static RealRegisters kbd_callback_registers;

bool kbd_installed() { return kbd_block.paragraphs != 0; }
uint32_t kbd_block_address() { return kbd_installed() ? kbd_ring : 0; }

// The virtual PC cannot run the x86 routine above, so the chain record names a real-mode
// callback that does the same steps on the same block.
static void kbd_key_handler(RealRegisters*) {
    uint8_t scancode = pc_inb(PORT_KBD_DATA);
    int16_t waiting = int16_t(pc_peekw(kbd_count));
    if (waiting < int16_t(KBD_RING_SIZE)) {
        // A full ring drops the byte; the keyboard is still acknowledged and the interrupt ended.
        uint16_t write_index = pc_peekw(kbd_ring + KBD_WRITE_INDEX_OFFSET) % KBD_RING_SIZE;
        pc_pokeb(kbd_ring + write_index, scancode);
        pc_pokew(kbd_ring + KBD_WRITE_INDEX_OFFSET, uint16_t((write_index + 1) % KBD_RING_SIZE));
        pc_pokew(kbd_count, uint16_t(waiting + 1));
    }
    uint8_t control = pc_inb(PORT_SYSTEM_CONTROL);
    pc_outb(PORT_SYSTEM_CONTROL, control | KBD_ACKNOWLEDGE_BIT);
    pc_outb(PORT_SYSTEM_CONTROL, control & uint8_t(~KBD_ACKNOWLEDGE_BIT));
    pc_outb(PORT_PIC_COMMAND, PIC_END_OF_INTERRUPT);
}

static void kbd_send_leds(uint8_t leds) {
    // No status poll and no wait for the acknowledge: the two $FA replies reach the ring.
    pc_outb(PORT_KBD_DATA, KBD_COMMAND_SET_LEDS);
    pc_delay_ms(KBD_LED_WAIT_MS);
    pc_outb(PORT_KBD_DATA, leds);
    pc_delay_ms(KBD_LED_WAIT_MS);
}

void kbd_set_leds() {
    kbd_led_mask = 0;
    if (joy_keypad_port == &joy_port2) kbd_led_mask |= KBD_LED_NUM;
    if (Autofire) kbd_led_mask |= KBD_LED_CAPS;
    if (Updates == 1) kbd_led_mask |= KBD_LED_SCROLL;
    kbd_send_leds(kbd_led_mask);
}

[[noreturn]] static void kbd_install_failed() {
    printf("Unable to allocate dos memory for KeyHandler!\n");
    app_shutdown_devices();
    fflush(stdout);
    exit(1);
}

void kbd_install() {
    if (!kbd_installed()) {
        uint16_t largest_free = 0;
        if (dpmi_allocate_dos_memory(KBD_BLOCK_PARAGRAPHS, &kbd_block.memory, &largest_free) != 0)
            kbd_install_failed();
        if (dpmi_allocate_callback(kbd_key_handler, &kbd_callback_registers, &kbd_callback) != 0) {
            dpmi_free_dos_memory(kbd_block.memory.selector);
            kbd_install_failed();
        }
        kbd_block.paragraphs = KBD_BLOCK_PARAGRAPHS;
    }
    uint16_t vector_offset = pc_peekw(REAL_VECTOR_KEYBOARD);
    uint16_t vector_segment = pc_peekw(REAL_VECTOR_KEYBOARD + 2);
    kbd_read_index = 0;
    kbd_ring = uint32_t(kbd_block.memory.segment) * 16;
    kbd_count = kbd_ring + KBD_COUNT_OFFSET;

    uint32_t handler = uint32_t(vector_segment) * 16 + vector_offset;
    kbd_chain_slot = uint32_t(vector_segment) * 16 + pc_peekw(handler + CHAIN_RECORD_WORD);
    pc_mem_get(kbd_chain_slot, kbd_saved_chain, sizeof kbd_saved_chain);

    static const uint8_t zeros[BLOCK_CLEARED_BYTES] = {};
    pc_mem_put(kbd_ring, zeros, sizeof zeros);
    pc_mem_put(kbd_ring + KBD_HANDLER_OFFSET, KEY_HANDLER_CODE, sizeof KEY_HANDLER_CODE);

    // The far pointer first, the enable flag last, with interrupts held off.
    dpmi_disable_interrupts();
    pc_pokew(kbd_chain_slot, kbd_callback.offset);
    pc_pokew(kbd_chain_slot + 2, kbd_callback.segment);
    pc_pokew(kbd_chain_slot + CHAIN_ENABLE_OFFSET, 1);
    dpmi_enable_interrupts();
    kbd_set_leds();
}

void kbd_remove() {
    // The LEDs get the BIOS lock states back, also when nothing was installed.
    uint8_t flags = pc_peekb(BIOS_KEYBOARD_FLAGS);
    uint8_t leds = 0;
    if (flags & BIOS_SCROLL_LOCK) leds |= KBD_LED_SCROLL;
    if (flags & BIOS_NUM_LOCK) leds |= KBD_LED_NUM;
    if (flags & BIOS_CAPS_LOCK) leds |= KBD_LED_CAPS;
    kbd_send_leds(leds);
    if (!kbd_installed()) return;
    // The enable flag first, then the saved far pointer.
    dpmi_disable_interrupts();
    pc_pokew(kbd_chain_slot + CHAIN_ENABLE_OFFSET, 0);
    pc_mem_put(kbd_chain_slot, kbd_saved_chain, sizeof kbd_saved_chain);
    dpmi_enable_interrupts();
    dpmi_free_callback(kbd_callback);
    dpmi_free_dos_memory(kbd_block.memory.selector);
    kbd_block = KeyHandlerBlock{};
}

void kbd_suspend() { kbd_remove(); }
// The monitor gives the keyboard back as the pause does: with no key held.
void kbd_resume() {
    kbd_install();
    kbd_forget_held_keys();
}

int kbd_peek_scancode() {
    if (!kbd_installed() || pc_peekw(kbd_count) == 0) return -1;
    return pc_peekb(kbd_ring + kbd_read_index);
}

int kbd_get_scancode() {
    // The byte is read before the count drops, so the interrupt never overwrites it unread.
    int scancode = kbd_peek_scancode();
    if (scancode < 0) return -1;
    kbd_read_index = (kbd_read_index + 1) % KBD_RING_SIZE;
    dpmi_disable_interrupts();
    pc_pokew(kbd_count, uint16_t(pc_peekw(kbd_count) - 1));
    dpmi_enable_interrupts();
    return scancode;
}
