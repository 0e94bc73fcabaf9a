// The SID register model is not built yet: registers store what is written and read 0.
#include "sid/sid.h"
int SidOff;
uint8_t sid_regs[SID_REGISTER_COUNT];
uint32_t sid_sample_cycle;
SidGate sid_gate[3];
void sid_reset() {
    for (uint8_t& r : sid_regs) r = 0;
}
static uint8_t sid_read_none(uint32_t) { return 0; }
static void sid_write_store(uint32_t address, uint8_t value) { sid_regs[(address & 0x1F) % SID_REGISTER_COUNT] = value; }
#define R4 sid_read_none, sid_read_none, sid_read_none, sid_read_none
#define W4 sid_write_store, sid_write_store, sid_write_store, sid_write_store
const ReadHandler sid_read_handlers[SID_REGISTER_COUNT] = {R4, R4, R4, R4, R4, R4, R4, sid_read_none};
const WriteHandler sid_write_handlers[SID_REGISTER_COUNT] = {W4, W4, W4, W4, W4, W4, W4, sid_write_store};
