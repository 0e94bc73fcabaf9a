// The video BIOS call and the mode switches between text and the back end's graphics mode.
#include "display/scr.h"
#include "pc/pc.h"

static constexpr uint8_t VIDEO_BIOS_INTERRUPT = 0x10;
static constexpr uint32_t BIOS_TEXT_MODE_80X25 = 0x0003;
static constexpr uint16_t PIT_CHANNEL0_PORT = 0x40;
static constexpr uint16_t PIT_COUNT_50HZ = 0x5D37;   // 1193182 / 23863 = 50.001 Hz

int scr_graphics_on;
void (*scr_int86)(uint8_t interrupt, BiosRegisters* regs) = pc_int86;

// Loads the seven words, raises INT 10h and stores the registers back; checks nothing.
void scr_power_on() {
    scr_int86 = pc_int86;
    scr_graphics_on = 0;
    scr_last_overscan = 0;
    scr_show_status("", 0);
    scr_status_shown = 0;
    scr_led_power_on();
    scr_backend_power_on();
}

void scr_call_int10(Int10Registers* regs) {
    BiosRegisters bios{regs->eax, regs->ebx, regs->ecx, regs->edx, regs->esi, regs->edi, regs->ebp};
    scr_int86(VIDEO_BIOS_INTERRUPT, &bios);
    *regs = Int10Registers{bios.eax, bios.ebx, bios.ecx, bios.edx, bios.esi, bios.edi, bios.ebp};
}

// Channel 0 keeps the mode and low-then-high access the BIOS set, so no command goes to 0x43.
void scr_set_timer_50hz() {
    pc_outb(PIT_CHANNEL0_PORT, PIT_COUNT_50HZ & 0xFF);
    pc_outb(PIT_CHANNEL0_PORT, PIT_COUNT_50HZ >> 8);
}

void scr_enter_graphics(int, char**, const char*) {
    if (scr_graphics_on) return;
    scr_set_mode();
    scr_load_palette();
    scr_set_timer_50hz();
    scr_graphics_on = 1;
}

// The mode set cleared the screen and left the BIOS's overscan colour: rewrite it at the next
// frame end whatever $D020 holds.
void scr_reenter_graphics() {
    if (scr_graphics_on) return;
    scr_set_mode();
    scr_load_palette();
    scr_graphics_on = 1;
    scr_last_overscan = -1;
}

void scr_text_mode() {
    if (!scr_graphics_on) return;
    Int10Registers regs{};
    regs.eax = BIOS_TEXT_MODE_80X25;
    scr_call_int10(&regs);
    scr_graphics_on = 0;
}
