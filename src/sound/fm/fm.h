// FM back end: the SID's three voices played on an OPL2 or OPL3 chip at ports 0x388-0x38B.
// Voice v is channel v of the first register bank, modulator slot v, carrier slot v + 3.
#pragma once
#include <cstdint>

constexpr uint16_t FM_BANK1_INDEX_PORT = 0x388;   // also the status port
constexpr uint16_t FM_BANK1_DATA_PORT = 0x389;
constexpr uint16_t FM_BANK2_INDEX_PORT = 0x38A;
constexpr uint16_t FM_BANK2_DATA_PORT = 0x38B;
constexpr uint16_t FM_STATUS_PORT = FM_BANK1_INDEX_PORT;

constexpr int FM_NO_CHIP = 0;
constexpr int FM_OPL2 = 2;
constexpr int FM_OPL3 = 3;

constexpr uint8_t FM_LEVEL_SILENT = 0x3F;   // operator output level: fully attenuated
constexpr uint8_t FM_KEY_ON = 0x20;         // channel register 0xB0+c bit 5

extern int32_t fm_is_opl3;   // 1 once detection found an OPL3
extern uint8_t fm_carrier_wave[3];   // the waveform register 0xE3+v as last written to the chip

// SID nibble -> OPL register value.
extern const uint8_t FM_LEVEL_BY_VOLUME[16];   // volume -> carrier output level
extern const uint8_t FM_ATTACK_BY_A[16];       // attack -> 0x60 high nibble
extern const uint8_t FM_DECAY_BY_D[16];        // decay -> 0x60 low nibble
extern const uint8_t FM_SUSTAIN_BY_S[16];      // sustain -> 0x80 high nibble
extern const uint8_t FM_RELEASE_BY_R[16];      // release -> 0x80 low nibble

// Writes one chip register of bank 1 or 2, with the status reads the chip needs as delay;
// writes nothing unless SidOff is 0.
void fm_write(int bank, uint8_t reg, uint8_t value);
// FM_NO_CHIP, FM_OPL2 or FM_OPL3, by the timer-1 test; sets fm_is_opl3.
int fm_detect();
void fm_reset_chip();
void fm_silence();                 // every operator to fastest release, every channel key off
void fm_set_frequency(int v);      // block, F-number and key from sid_regs
void fm_noise_instrument(int v);
void fm_plain_instrument(int v);
void fm_restore_voices();          // after a pause or mute: release, frequency, key and levels
