// VIA2: the head stepper and the LED on port B, SYNC on port B bit 7, the disk bytes on port A.
// There is no rotating disk: each read of port B brings the next SYNC nearer and each read of
// port A gives the next byte of a header or data block, GCR-encoded from the mounted image when
// its first byte is asked for. Nothing is written through VIA2; the job queue writes sectors.
#include <cstring>

#include "display/scr.h"
#include "drive/1541/d1541.h"
#include "drive/serial/d64.h"

uint8_t d1541_via2_regs[16];
int d1541_half_track;
int d1541_stepper_phase;
int d1541_sector;
int d1541_sync_countdown;
int d1541_stream_pos;
int d1541_header_next;
uint8_t d1541_gcr_header[10];
uint8_t d1541_gcr_data[325];

enum : int { VIA_ORB = 0, VIA_ORA = 1, VIA_DDRB = 2 };
constexpr uint8_t PB_STEPPER = 0x03;
constexpr uint8_t PB_MOTOR = 0x04;
constexpr uint8_t PB_LED = 0x08;
constexpr uint8_t PB_SYNC = 0x80;   // 0 = SYNC found
constexpr int STREAM_SECTORS = 22;  // the sector counter runs 0-21 on every track

// The 1541's 4-to-5 group code: the five bits that stand for each nibble.
static const uint8_t GcrCode[16] = {
    0x0A, 0x0B, 0x12, 0x13,   // 0-3
    0x0E, 0x0F, 0x16, 0x17,   // 4-7
    0x09, 0x19, 0x1A, 0x1B,   // 8-B
    0x0D, 0x1D, 0x1E, 0x15,   // C-F
};

// Header block: ID mark, checksum, sector, track, the disk ID's second byte and then its first
// (RAM $17, $16, as the ROM's header decoder stores them back), two zero bytes.
constexpr uint8_t HEADER_MARK = 0x08;
constexpr uint8_t DATA_MARK = 0x07;
constexpr int HEADER_BYTES = 8;
constexpr int DATA_BYTES = 260;

void d1541_gcr_encode(const uint8_t* in, uint8_t* out) {
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++) bits = bits << 10 | uint32_t(GcrCode[in[i] >> 4]) << 5 | GcrCode[in[i] & 15];
    for (int i = 4; i >= 0; i--, bits >>= 8) out[i] = uint8_t(bits);
}

static void gcr_encode_block(const uint8_t* block, int bytes, uint8_t* out) {
    for (int i = 0; i < bytes; i += 4) d1541_gcr_encode(block + i, out + i / 4 * 5);
}

static void build_header(int track) {
    uint8_t id1 = d1541_ram[D1541_DISK_ID], id2 = d1541_ram[D1541_DISK_ID + 1];
    uint8_t t = uint8_t(track), s = uint8_t(d1541_sector);
    const uint8_t header[HEADER_BYTES] = {HEADER_MARK, uint8_t(t ^ s ^ id1 ^ id2), s, t, id2, id1, 0, 0};
    gcr_encode_block(header, HEADER_BYTES, d1541_gcr_header);
}

// A block the image does not have (a head past the disk's last track included) builds nothing.
static void build_data(int track) {
    const uint8_t* block = d64_block(track, d1541_sector);
    if (!block) return;
    uint8_t data[DATA_BYTES];
    data[0] = DATA_MARK;
    memcpy(data + 1, block, D64_BLOCK_BYTES);
    uint8_t sum = 0;
    for (int i = 0; i < D64_BLOCK_BYTES; i++) sum ^= block[i];
    data[257] = sum;
    data[258] = 0;
    data[259] = 0;
    gcr_encode_block(data, DATA_BYTES, d1541_gcr_data);
}

// The next disk byte: $FF right after the SYNC (when the block is built), the block's GCR
// bytes, then zeros, which also bring the next SYNC within a few port B reads.
static uint8_t next_stream_byte() {
    int pos = ++d1541_stream_pos;
    int track = d1541_half_track / 2;
    int length = d1541_header_next ? int(sizeof d1541_gcr_header) : int(sizeof d1541_gcr_data);
    if (pos == 1) {
        if (d1541_header_next) build_header(track);
        else build_data(track);
        return 0xFF;
    }
    if (pos <= length + 1) return d1541_header_next ? d1541_gcr_header[pos - 2] : d1541_gcr_data[pos - 2];
    d1541_sync_countdown = D1541_GAP_READS;
    return 0x00;
}

// SYNC marks alternate between a sector's header and its data block.
static uint8_t read_sync() {
    uint8_t orb = d1541_via2_regs[VIA_ORB];
    if (--d1541_sync_countdown >= 0) return orb | PB_SYNC;
    d1541_sync_countdown = D1541_SYNC_READS;
    d1541_stream_pos = 0;
    d1541_header_next = 1 - d1541_header_next;
    if (d1541_header_next) d1541_sector = (d1541_sector + 1) % STREAM_SECTORS;
    return orb & uint8_t(~PB_SYNC);
}

uint8_t d1541_read_via2(uint32_t address) {
    switch (address & 15) {
    case VIA_ORB: return read_sync();
    case VIA_ORA: return next_stream_byte();
    default: return d1541_via2_regs[address & 15];
    }
}

// Each phase step moves the head by a half-track: up by one (as ORB counts 0, 1, 2, 3, 0) is
// inward, any other change outward.
static void step_head() {
    int phase = uint8_t(~d1541_via2_regs[VIA_ORB]) & d1541_via2_regs[VIA_DDRB];
    if ((phase ^ d1541_stepper_phase) & PB_STEPPER) {
        if (((phase + 1) & PB_STEPPER) == (d1541_stepper_phase & PB_STEPPER)) {
            if (d1541_half_track < D1541_MAX_HALF_TRACK) d1541_half_track++;
        } else if (d1541_half_track > 0) {
            d1541_half_track--;
        }
    }
    d1541_stepper_phase = phase;
}

// The screen's drive LED is lit steadily while port B drives the LED pin high.
static void follow_led() {
    bool on = (d1541_via2_regs[VIA_ORB] & d1541_via2_regs[VIA_DDRB] & PB_LED) != 0;
    bool lit_steadily = scr_led_period == 0 && scr_led_count != 0;
    if (on && !lit_steadily) scr_led_on();
    else if (!on && lit_steadily) scr_led_off();
}

void d1541_write_via2(uint32_t address, uint8_t value) {
    int reg = address & 15;
    d1541_via2_regs[reg] = value;
    if (reg == VIA_ORB || reg == VIA_DDRB) {
        step_head();
        follow_led();
    }
}

bool d1541_motor_or_led_on() {
    return (d1541_via2_regs[VIA_ORB] & d1541_via2_regs[VIA_DDRB] & (PB_MOTOR | PB_LED)) != 0;
}
