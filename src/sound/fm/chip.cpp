// Reaching the OPL chip: register writes with their delays, detection, reset and silence.
#include <cstdint>

#include "pc/pc.h"
#include "sid/sid.h"
#include "sound/fm/fm.h"

int32_t fm_is_opl3 = 0;
uint8_t fm_carrier_wave[3];

// The status reads after the index and after the data byte are the chip's settle time.
constexpr int OPL2_INDEX_DELAY_READS = 6;
constexpr int OPL2_DATA_DELAY_READS = 36;
constexpr int OPL3_INDEX_DELAY_READS = 2;
constexpr int OPL3_DATA_DELAY_READS = 2;

// Registers of the timer test.
constexpr uint8_t OPL_TIMER1_COUNT = 0x02;
constexpr uint8_t OPL_TIMER_CONTROL = 0x04;
constexpr uint8_t OPL_TIMERS_MASKED = 0x60;     // both timer flags masked and cleared
constexpr uint8_t OPL_IRQ_RESET = 0x80;
constexpr uint8_t OPL_TIMER1_START = 0x21;      // start timer 1, timer 2 masked
constexpr uint8_t OPL_TIMER1_80US = 0xFF;       // one 80 µs step
constexpr int OPL_TIMER_WAIT_READS = 144;       // about 144 µs, well past the 80 µs timer
constexpr uint8_t OPL_STATUS_FLAGS = 0xE0;      // IRQ, timer 1, timer 2
constexpr uint8_t OPL_STATUS_TIMER1_DONE = 0xC0;
constexpr uint8_t OPL2_STATUS_LOW_BITS = 0x06;  // read as set on an OPL2, clear on an OPL3

// Reset and silence.
constexpr uint8_t OPL_TEST_REGISTER = 0x01;
constexpr uint8_t OPL_WAVEFORM_SELECT_ON = 0x20;
constexpr uint8_t OPL_CSM_KEYSPLIT = 0x08;
constexpr uint8_t OPL_RHYTHM = 0xBD;
constexpr uint8_t OPL3_MODE = 0x05;             // bank 2: bit 0 switches the OPL3 features on
constexpr uint8_t OPL3_CONNECTION_SELECT = 0x04; // bank 2: four-operator pairs
constexpr uint8_t OPL_SUSTAIN_RELEASE_FIRST = 0x80;
constexpr uint8_t OPL_SUSTAIN_RELEASE_LAST = 0x95;
constexpr uint8_t OPL_KEY_BLOCK_FIRST = 0xB0;
constexpr uint8_t OPL_KEY_BLOCK_LAST = 0xB8;
constexpr uint8_t OPL_FULL_SUSTAIN_FAST_RELEASE = 0x0F;

static void status_reads(int count) {
    for (int i = 0; i < count; i++) pc_inb(FM_STATUS_PORT);
}

constexpr uint8_t OPL_CARRIER_WAVE_FIRST = 0xE3;

void fm_write(int bank, uint8_t reg, uint8_t value) {
    if (SidOff != 0) return;
    // The voices' pitch depends on the carrier's waveform: what the chip holds is kept.
    if (bank == 1 && uint8_t(reg - OPL_CARRIER_WAVE_FIRST) < 3) fm_carrier_wave[reg - OPL_CARRIER_WAVE_FIRST] = value;
    pc_outb(bank == 2 ? FM_BANK2_INDEX_PORT : FM_BANK1_INDEX_PORT, reg);
    status_reads(fm_is_opl3 ? OPL3_INDEX_DELAY_READS : OPL2_INDEX_DELAY_READS);
    pc_outb(bank == 2 ? FM_BANK2_DATA_PORT : FM_BANK1_DATA_PORT, value);
    status_reads(fm_is_opl3 ? OPL3_DATA_DELAY_READS : OPL2_DATA_DELAY_READS);
}

// Timer 1 must start with no flags set and show IRQ and its flag once it has run out.
int fm_detect() {
    fm_write(1, OPL_TIMER_CONTROL, OPL_TIMERS_MASKED);
    fm_write(1, OPL_TIMER_CONTROL, OPL_IRQ_RESET);
    const uint8_t before = pc_inb(FM_STATUS_PORT);
    if ((before & OPL_STATUS_FLAGS) != 0) return FM_NO_CHIP;
    fm_write(1, OPL_TIMER1_COUNT, OPL_TIMER1_80US);
    fm_write(1, OPL_TIMER_CONTROL, OPL_TIMER1_START);
    status_reads(OPL_TIMER_WAIT_READS);
    const uint8_t after = pc_inb(FM_STATUS_PORT);
    if ((after & OPL_STATUS_FLAGS) != OPL_STATUS_TIMER1_DONE) return FM_NO_CHIP;
    fm_is_opl3 = (before & OPL2_STATUS_LOW_BITS) == 0 ? 1 : 0;
    return fm_is_opl3 ? FM_OPL3 : FM_OPL2;
}

void fm_reset_chip() {
    fm_write(1, OPL_TEST_REGISTER, OPL_WAVEFORM_SELECT_ON);
    fm_write(1, OPL_TIMER_CONTROL, 0);
    fm_write(1, OPL_CSM_KEYSPLIT, 0);
    fm_write(1, OPL_RHYTHM, 0);
    if (fm_is_opl3) {
        fm_write(2, OPL3_MODE, 1);
        fm_write(2, OPL3_CONNECTION_SELECT, 0);
    }
    fm_silence();
}

// Only the operator release and key registers: the channels' output and connection bytes
// (0xC0-0xC8) and the rhythm register stay as set.
void fm_silence() {
    const int banks = fm_is_opl3 ? 2 : 1;
    for (int bank = 1; bank <= banks; bank++) {
        for (int reg = OPL_SUSTAIN_RELEASE_FIRST; reg <= OPL_SUSTAIN_RELEASE_LAST; reg++)
            fm_write(bank, uint8_t(reg), OPL_FULL_SUSTAIN_FAST_RELEASE);
        for (int reg = OPL_KEY_BLOCK_FIRST; reg <= OPL_KEY_BLOCK_LAST; reg++)
            fm_write(bank, uint8_t(reg), 0);
    }
}
