// The DPMI services the program uses: DOS memory, real-mode vectors, real-mode callbacks
// and the interrupt flag. (Yield is the clock's: see clock.cpp.)
#include <cstring>

#include "pc/pc_devices.h"

constexpr int DOS_MAX_BLOCKS = 64;
constexpr uint16_t DOS_FIRST_SELECTOR = 0x00A7;   // LDT selectors, ring 3
constexpr uint16_t SELECTOR_STEP = 8;
constexpr int CALLBACK_SLOTS = 32;
constexpr uint16_t CALLBACK_ENTRY_SIZE = 4;
constexpr uint8_t X86_IRET = 0xCF;
constexpr uint16_t CALLBACK_STACK_SEGMENT = 0x0030;   // a stand-in real-mode stack
constexpr uint16_t CALLBACK_STACK_POINTER = 0x0100;
constexpr uint16_t FLAGS_RESERVED_BIT = 0x0002;

constexpr int DPMI_ERROR_CALLBACK_UNAVAILABLE = 0x8015;
constexpr int DPMI_ERROR_INVALID_VALUE = 0x8021;
constexpr int DPMI_ERROR_INVALID_CALLBACK = 0x8024;

struct DosBlock {
    uint16_t segment;
    uint16_t paragraphs;
    uint16_t selector;
};

struct CallbackSlot {
    RealModeCallback fn;      // nullptr = free
    RealRegisters* regs;      // the record the caller gave, or nullptr
};

struct DpmiState {
    DosBlock blocks[DOS_MAX_BLOCKS];   // held blocks, sorted by segment
    int block_count;
    uint16_t next_selector;
    CallbackSlot callbacks[CALLBACK_SLOTS];
    bool interrupt_flag;               // IF of the program (1 = interrupts enabled)
};

static DpmiState dpmi;

// ---- DOS memory: first fit below the video window ----

int dpmi_allocate_dos_memory(uint16_t paragraphs, DosMemoryBlock* block, uint16_t* largest_free) {
    pc_service();
    uint32_t largest = 0;
    int slot = -1;
    uint32_t start = DOS_FIRST_FREE_SEGMENT;
    for (int i = 0; i <= dpmi.block_count; i++) {
        uint32_t end = i < dpmi.block_count ? dpmi.blocks[i].segment : DOS_END_SEGMENT;
        uint32_t gap = end - start;
        if (gap > largest) largest = gap;
        if (slot < 0 && paragraphs > 0 && gap >= paragraphs) slot = i;
        if (i < dpmi.block_count) start = dpmi.blocks[i].segment + dpmi.blocks[i].paragraphs;
    }
    if (slot < 0 || dpmi.block_count == DOS_MAX_BLOCKS) {
        if (largest_free) *largest_free = dpmi.block_count == DOS_MAX_BLOCKS ? 0 : uint16_t(largest);
        return -1;
    }
    uint16_t segment = slot == 0 ? DOS_FIRST_FREE_SEGMENT
                                 : uint16_t(dpmi.blocks[slot - 1].segment + dpmi.blocks[slot - 1].paragraphs);
    // A selector no held block uses.
    for (bool clash = true; clash;) {
        dpmi.next_selector = uint16_t(dpmi.next_selector + SELECTOR_STEP);
        if (dpmi.next_selector < DOS_FIRST_SELECTOR) dpmi.next_selector = DOS_FIRST_SELECTOR;
        clash = false;
        for (int i = 0; i < dpmi.block_count; i++) clash |= dpmi.blocks[i].selector == dpmi.next_selector;
    }
    memmove(&dpmi.blocks[slot + 1], &dpmi.blocks[slot], sizeof(DosBlock) * (dpmi.block_count - slot));
    dpmi.blocks[slot] = {segment, paragraphs, dpmi.next_selector};
    dpmi.block_count++;
    if (block) *block = {segment, dpmi.next_selector};
    return 0;
}

int dpmi_free_dos_memory(uint16_t selector) {
    pc_service();
    for (int i = 0; i < dpmi.block_count; i++) {
        if (dpmi.blocks[i].selector != selector) continue;
        memmove(&dpmi.blocks[i], &dpmi.blocks[i + 1], sizeof(DosBlock) * (dpmi.block_count - i - 1));
        dpmi.block_count--;
        return 0;
    }
    return -1;
}

// ---- Real-mode interrupt vectors (the table at linear 0) ----

void dpmi_get_real_vector(uint8_t vector, RealAddress* address) {
    pc_service();
    if (!address) return;
    address->offset = mem_raw_word(vector * 4u);
    address->segment = mem_raw_word(vector * 4u + 2);
}

void dpmi_set_real_vector(uint8_t vector, RealAddress address) {
    pc_service();
    mem_raw_set_word(vector * 4u, address.offset);
    mem_raw_set_word(vector * 4u + 2, address.segment);
}

// ---- Real-mode callbacks: each slot is a segment:offset that calls a C++ function ----

static RealAddress callback_address(int slot) {
    return {uint16_t(slot * CALLBACK_ENTRY_SIZE), CALLBACK_SEGMENT};
}

static int callback_slot(RealAddress address) {
    if (address.segment != CALLBACK_SEGMENT || address.offset % CALLBACK_ENTRY_SIZE) return -1;
    int slot = address.offset / CALLBACK_ENTRY_SIZE;
    return slot < CALLBACK_SLOTS && dpmi.callbacks[slot].fn ? slot : -1;
}

int dpmi_allocate_callback(RealModeCallback fn, RealRegisters* regs, RealAddress* address) {
    pc_service();
    if (!fn || !address) return DPMI_ERROR_INVALID_VALUE;
    for (int slot = 0; slot < CALLBACK_SLOTS; slot++) {
        if (dpmi.callbacks[slot].fn) continue;
        dpmi.callbacks[slot] = {fn, regs};
        *address = callback_address(slot);
        return 0;
    }
    return DPMI_ERROR_CALLBACK_UNAVAILABLE;
}

int dpmi_free_callback(RealAddress address) {
    pc_service();
    int slot = callback_slot(address);
    if (slot < 0) return DPMI_ERROR_INVALID_CALLBACK;
    dpmi.callbacks[slot] = {};
    return 0;
}

// Calls the function as the host's callback entry would: the register record holds the
// real-mode registers at the call (here: the entry point, a stand-in stack and IF clear),
// and returning from the function is the IRET.
bool dpmi_call_callback(RealAddress address) {
    int slot = callback_slot(address);
    if (slot < 0) return false;
    CallbackSlot callback = dpmi.callbacks[slot];
    RealRegisters local{};
    RealRegisters* regs = callback.regs ? callback.regs : &local;
    *regs = RealRegisters{};
    regs->flags = FLAGS_RESERVED_BIT;
    regs->cs = address.segment;
    regs->ip = address.offset;
    regs->ss = CALLBACK_STACK_SEGMENT;
    regs->sp = CALLBACK_STACK_POINTER;
    callback.fn(regs);
    return true;
}

// ---- The interrupt flag ----

void dpmi_set_interrupt_flag(bool enabled) { dpmi.interrupt_flag = enabled; }

void dpmi_disable_interrupts() { dpmi.interrupt_flag = false; }

void dpmi_enable_interrupts() {
    dpmi.interrupt_flag = true;
    pc_service();
}

bool dpmi_interrupts_enabled() { return dpmi.interrupt_flag; }

void dpmi_reset() {
    dpmi = DpmiState{};
    dpmi.next_selector = uint16_t(DOS_FIRST_SELECTOR - SELECTOR_STEP);
    dpmi.interrupt_flag = true;
    uint8_t* memory = pc_memory_raw();
    for (int slot = 0; slot < CALLBACK_SLOTS; slot++)
        memory[CALLBACK_SEGMENT * 16u + slot * CALLBACK_ENTRY_SIZE] = X86_IRET;
}
