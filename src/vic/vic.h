// VIC-II: raster-line sequencer, registers and raster interrupt, renderers, sprites.
#pragma once
#include <cstdint>
#include "core/mem.h"
#include "core/sched.h"

constexpr uint32_t VIC_CYCLES_PER_LINE = 63;
constexpr uint32_t VIC_LINES_PER_FRAME = 312;
constexpr uint32_t VIC_CYCLES_PER_FRAME = VIC_CYCLES_PER_LINE * VIC_LINES_PER_FRAME;

extern uint32_t VicAction;              // slot SLOT_VIC_LINE, never off
extern EventHandler vic_line_handler;   // the current line state
extern uint32_t IrqAction;              // slot SLOT_VIC_IRQ
void vic_raster_irq_event();

// Settings from the command line (-f, -F, -r, -u, -v) and the hot keys.
extern int VicFetch;
extern int VicFetchAdd;
extern int Updates;
extern int Refreshes;
extern int SyncSpeed;

extern void (*vic_frame_hook)();
void vic_frame_hook_none();

void vic_init();
void vic_reset();
void vic_set_pointers();

extern const ReadHandler vic_read_handlers[VIC_REGISTER_COUNT];
extern const WriteHandler vic_write_handlers[VIC_REGISTER_COUNT];
