// The SoundBlaster's DSP at the base port, interrupt line and DMA channel BLASTER names: reset
// with the 0xAA answer, the write-status and read-status ports, and the commands speaker on
// (0xD1), time constant (0x40) and 8-bit single-cycle DMA output (0x14); others are ignored.
// A block takes its bytes through the DMA channel, plays at 10^6 / (256 - time constant) Hz on
// the PC's clock and raises the interrupt once when its last sample has played.
#include <cstdlib>
#include <vector>

#include "pc/pc_devices.h"

constexpr PcBlaster SB_DEFAULTS = {0x220, 7, 1};
constexpr uint16_t SB_RESET = 0x06, SB_READ_DATA = 0x0A, SB_WRITE = 0x0C, SB_READ_STATUS = 0x0E;
constexpr uint16_t SB_PORT_SPAN = 0x10;
constexpr uint8_t SB_READY_ANSWER = 0xAA;
constexpr uint8_t SB_STATUS_SET = 0x80;
constexpr uint8_t SB_STATUS_CLEAR = 0x7F;
constexpr uint8_t DSP_SPEAKER_ON = 0xD1, DSP_TIME_CONSTANT = 0x40, DSP_DMA8_SINGLE = 0x14;
constexpr uint32_t SB_MAX_BLOCK = 0x10000;
constexpr int SB_SAMPLE_SCALE = 64;          // 8-bit unsigned to the mixer's 16-bit range
constexpr size_t SB_LOG_MAX = 8192;          // the log keeps the latest commands
// A block started at most this long after the previous one ended continues it without a gap,
// as the card's own time runs on; see sb_mix_limit.
constexpr uint64_t SB_CONTINUE_UNITS = 2 * PC_UNITS_PER_FRAME;
constexpr uint64_t SB_FADE_UNITS = PC_SB_FADE_US * PC_UNITS_PER_US;

struct SbState {
    PcBlaster config;
    bool reset_high;              // 1 written to the reset port, waiting for the 0
    bool answer_ready;            // the read-data port holds a byte (the reset answer)
    uint8_t answer;
    uint8_t command;              // command waiting for its data bytes, 0 = none
    uint8_t data[2];
    int data_count, data_needed;
    bool speaker_on;              // DMA output reaches the speaker only after 0xD1
    uint8_t time_constant;
    bool playing;                 // a block is playing
    bool held;                    // the last block has ended; the next may continue it
    uint64_t block_start, block_end, unit_per_sample;   // clock units
    uint32_t block_len;
    uint8_t block[SB_MAX_BLOCK];  // the block's bytes as the DMA channel gave them
    // The output as the mixer last took it: whether a block was sounding, the level given, and
    // the jump still fading since fade_start (0: none).
    bool sounding;
    int32_t level;
    int32_t fade;
    uint64_t fade_start;
};

static SbState sb;
static std::vector<PcDspCommand> dsp_log;

static int parse_number(const char* s, int base, int fallback, int max) {
    char* end;
    long value = strtol(s, &end, base);
    if (end == s || value < 0 || value > max) return fallback;
    return int(value);
}

PcBlaster pc_blaster_parse(const char* text) {
    PcBlaster config = SB_DEFAULTS;
    if (!text) return config;
    const char* s = text;
    while (*s) {
        while (*s == ' ' || *s == '\t') s++;
        if (!*s) break;
        char letter = char(*s | 0x20);
        if (letter == 'a') {
            int port = parse_number(s + 1, 16, SB_DEFAULTS.port, 0xFFFF - SB_PORT_SPAN + 1);
            config.port = uint16_t(port ? port : SB_DEFAULTS.port);
        } else if (letter == 'i') {
            // A card's interrupt jumper offers lines 2, 3, 5 and 7 on the first controller.
            int irq = parse_number(s + 1, 10, SB_DEFAULTS.irq, 7);
            if (irq == 2 || irq == 3 || irq == 5 || irq == 7) config.irq = irq;
        } else if (letter == 'd') {
            config.dma = parse_number(s + 1, 10, SB_DEFAULTS.dma, 3);
        }
        while (*s && *s != ' ' && *s != '\t') s++;
    }
    return config;
}

PcBlaster pc_blaster() { return sb.config; }

uint32_t pc_sb_sample_rate() { return 1000000u / (256u - sb.time_constant); }
bool pc_sb_playing() { return sb.playing; }

size_t pc_dsp_log(const PcDspCommand** entries) {
    *entries = dsp_log.data();
    return dsp_log.size();
}

static void log_command() {
    if (dsp_log.size() >= SB_LOG_MAX) dsp_log.erase(dsp_log.begin(), dsp_log.begin() + SB_LOG_MAX / 2);
    PcDspCommand entry{pc_clock_units() / PC_UNITS_PER_US, sb.command, {sb.data[0], sb.data[1]},
                       uint8_t(sb.data_count)};
    dsp_log.push_back(entry);
}

// A block that has played out, its end event not yet taken (the real-time clock runs on between
// service points), also holds the mix at its end: the next block may still continue it.
uint64_t sb_mix_limit(uint64_t now) {
    if ((sb.playing || sb.held) && now < sb.block_end + SB_CONTINUE_UNITS) return sb.block_end < now ? sb.block_end : now;
    return now;
}

static void start_block(uint32_t length) {
    uint64_t now = pc_clock_units();
    sound_catch_up();
    uint64_t start = sb.held && now < sb.block_end + SB_CONTINUE_UNITS ? sb.block_end : now;
    sb.held = false;
    size_t got = dma_read(sb.config.dma, sb.block, length);
    // Bytes the channel does not give (masked, or its count ran out) play as silence.
    for (size_t i = got; i < length; i++) sb.block[i] = 0x80;
    sb.unit_per_sample = uint64_t(256 - sb.time_constant) * PC_UNITS_PER_US;
    sb.block_len = length;
    sb.block_start = start;
    sb.block_end = start + length * sb.unit_per_sample;
    sb.playing = true;
    pc_event_set(PC_EVENT_SB, sb.block_end);
}

void sb_block_end_event() {
    sb.playing = false;
    sb.held = true;
    sound_catch_up();
    pc_irq_raise(sb.config.irq);
}

static void run_command() {
    log_command();
    switch (sb.command) {
    case DSP_SPEAKER_ON: sb.speaker_on = true; break;
    case DSP_TIME_CONSTANT: sb.time_constant = sb.data[0]; break;
    case DSP_DMA8_SINGLE: start_block(uint32_t(sb.data[0] | sb.data[1] << 8) + 1); break;
    default: break;
    }
    sb.command = 0;
}

static int data_bytes(uint8_t command) {
    switch (command) {
    case DSP_TIME_CONSTANT: return 1;
    case DSP_DMA8_SINGLE: return 2;
    default: return 0;
    }
}

static void dsp_write(uint8_t value) {
    if (sb.command == 0) {
        sb.command = value;
        sb.data_count = 0;
        sb.data_needed = data_bytes(value);
    } else {
        sb.data[sb.data_count++] = value;
    }
    if (sb.data_count == sb.data_needed) run_command();
}

// A 1 then a 0 at the reset port stops playback and puts the ready answer in the read port.
static void dsp_reset_write(uint8_t value) {
    if (value & 1) {
        sb.reset_high = true;
        return;
    }
    if (!sb.reset_high) return;
    sb.reset_high = false;
    if (sb.playing) {
        sound_catch_up();
        sb.block_end = pc_clock_units();
        sb.playing = false;
        pc_event_set(PC_EVENT_SB, PC_EVENT_OFF);
    }
    sb.held = false;
    sb.command = 0;
    sb.speaker_on = false;
    sb.answer = SB_READY_ANSWER;
    sb.answer_ready = true;
}

static void sb_out(uint16_t port, uint8_t value) {
    switch (uint16_t(port - sb.config.port)) {
    case SB_RESET: dsp_reset_write(value); break;
    case SB_WRITE: dsp_write(value); break;
    default: break;
    }
}

static uint8_t sb_in(uint16_t port) {
    switch (uint16_t(port - sb.config.port)) {
    case SB_READ_DATA:
        sb.answer_ready = false;
        return sb.answer;
    case SB_WRITE:   // bit 7 clear: the DSP takes a byte at once
        return SB_STATUS_CLEAR;
    case SB_READ_STATUS:   // bit 7: data to read; reading it also acknowledges the interrupt
        return sb.answer_ready ? SB_STATUS_SET | SB_STATUS_CLEAR : SB_STATUS_CLEAR;
    default:
        return 0xFF;
    }
}

// What is left at time t of the jump that is fading.
static int32_t fading(uint64_t t) {
    uint64_t since = t - sb.fade_start;
    if (since >= SB_FADE_UNITS) {
        sb.fade = 0;
        return 0;
    }
    return int32_t(int64_t(sb.fade) * int64_t(SB_FADE_UNITS - since) / int64_t(SB_FADE_UNITS));
}

bool sb_settled() { return !sb.sounding && sb.fade == 0; }

void sb_render(uint64_t first, size_t n, int32_t* out) {
    bool block_there = sb.speaker_on && sb.block_len != 0;
    if (!block_there && !sb.sounding && sb.fade == 0) return;   // idle and settled at 0
    for (size_t i = 0; i < n; i++) {
        uint64_t t = sound_sample_units(first + i);
        bool sounding = block_there && t >= sb.block_start && t < sb.block_end;
        int32_t source = 0;
        if (sounding) source = (int32_t(sb.block[(t - sb.block_start) / sb.unit_per_sample]) - 128) * SB_SAMPLE_SCALE;
        if (sounding != sb.sounding) {
            sb.sounding = sounding;
            sb.fade = sb.level - source;
            sb.fade_start = t;
        }
        sb.level = sb.fade ? source + fading(t) : source;
        out[i] += sb.level;
    }
}

void sb_reset() {
    sb = SbState{};
    dsp_log.clear();
    sb.config = pc_blaster_parse(getenv("BLASTER"));
    pc_ports_map(sb.config.port, SB_PORT_SPAN, sb_in, sb_out);
}
