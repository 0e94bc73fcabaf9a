// Conventional memory as the extender's DOS selector shows it: 1 MiB + 64 KiB, with the
// 64 KiB at 0xA0000 routed to the video card's current bank. Every call is a service point.
#include <cstring>

#include "pc/pc_devices.h"

constexpr uint32_t VIDEO_WINDOW_SIZE = 0x10000;
constexpr uint32_t VIDEO_WINDOW_END = PC_VIDEO_WINDOW + VIDEO_WINDOW_SIZE;
constexpr uint8_t UNMAPPED_BYTE = 0xFF;   // what a read beyond the memory returns

static uint8_t pc_memory[PC_MEMORY_SIZE];

uint8_t* pc_memory_raw() { return pc_memory; }

void memory_reset() { memset(pc_memory, 0, sizeof pc_memory); }

uint16_t mem_raw_word(uint32_t linear) {
    uint16_t value = 0;
    if (linear <= PC_MEMORY_SIZE - 2) memcpy(&value, pc_memory + linear, 2);
    return value;
}

void mem_raw_set_word(uint32_t linear, uint16_t value) {
    if (linear <= PC_MEMORY_SIZE - 2) memcpy(pc_memory + linear, &value, 2);
}

// One piece of a transfer that lies wholly inside one region: where its bytes are,
// or nullptr beyond the end of memory.
static uint8_t* region_at(uint32_t linear, size_t* size) {
    if (linear >= PC_MEMORY_SIZE) return nullptr;
    if (linear >= PC_VIDEO_WINDOW && linear < VIDEO_WINDOW_END) {
        size_t room = VIDEO_WINDOW_END - linear;
        if (*size > room) *size = room;
        return video_window_bank() + (linear - PC_VIDEO_WINDOW);
    }
    size_t room = (linear < PC_VIDEO_WINDOW ? PC_VIDEO_WINDOW : PC_MEMORY_SIZE) - linear;
    if (*size > room) *size = room;
    return pc_memory + linear;
}

// Splits a transfer at the window's edges; each piece is one memcpy. Exactly one of
// src (a put) and dst (a get) is given.
static void transfer(uint32_t linear, const uint8_t* src, uint8_t* dst, size_t size) {
    uint64_t address = linear;
    while (size > 0) {
        if (address >= PC_MEMORY_SIZE) {
            if (dst) memset(dst, UNMAPPED_BYTE, size);
            return;
        }
        size_t piece = size;
        uint8_t* where = region_at(static_cast<uint32_t>(address), &piece);
        if (src) {
            memcpy(where, src, piece);
            src += piece;
        } else {
            memcpy(dst, where, piece);
            dst += piece;
        }
        address += piece;
        size -= piece;
    }
}

void pc_mem_put(uint32_t linear, const void* src, size_t size) {
    pc_service();
    if (src) transfer(linear, static_cast<const uint8_t*>(src), nullptr, size);
}

void pc_mem_get(uint32_t linear, void* dst, size_t size) {
    pc_service();
    if (dst) transfer(linear, nullptr, static_cast<uint8_t*>(dst), size);
}

uint8_t pc_peekb(uint32_t linear) {
    uint8_t value;
    pc_mem_get(linear, &value, 1);
    return value;
}

uint16_t pc_peekw(uint32_t linear) {
    uint16_t value;
    pc_mem_get(linear, &value, 2);
    return value;
}

uint32_t pc_peekl(uint32_t linear) {
    uint32_t value;
    pc_mem_get(linear, &value, 4);
    return value;
}

void pc_pokeb(uint32_t linear, uint8_t value) { pc_mem_put(linear, &value, 1); }
void pc_pokew(uint32_t linear, uint16_t value) { pc_mem_put(linear, &value, 2); }
void pc_pokel(uint32_t linear, uint32_t value) { pc_mem_put(linear, &value, 4); }
