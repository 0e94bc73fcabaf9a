// VIA1 and the serial bus: the drive sees ATN, CLK and DATA on port B, the C64 on CIA2 port A.
// The drive runs only here: every C64 access to its end of the bus first runs the drive up to
// C64 time, and while the drive is busy the frame end does so too; an idle drive stands still
// between two accesses.
#include "core/sched.h"
#include "drive/1541/d1541.h"

uint8_t d1541_via1_regs[16];
uint32_t d1541_t1_latch;
uint32_t d1541_t1_start;
uint8_t d1541_inputs;
uint8_t d1541_bus_output;
uint8_t d1541_last_lines;
uint32_t d1541_next_scan;
uint32_t d1541_c64_base;
uint32_t d1541_drive_base;
int d1541_hold;
uint8_t d1541_hold_line;
uint32_t d1541_hold_start;
uint8_t d1541_held_output;
int d1541_held_reads;

// 30789 C64 cycles are exactly 31250 drive cycles.
constexpr uint32_t C64_CYCLES_PER_GROUP = PAL_CLOCK_HZ / 32;
constexpr uint32_t DRIVE_CYCLES_PER_GROUP = D1541_CLOCK_HZ / 32;
static_assert(C64_CYCLES_PER_GROUP * 32 == PAL_CLOCK_HZ && DRIVE_CYCLES_PER_GROUP * 32 == D1541_CLOCK_HZ);

enum : int { VIA_ORB = 0, VIA_DDRB = 2, VIA_T1_LOW = 4, VIA_T1_HIGH = 5, VIA_IFR = 13 };
constexpr uint8_t VIA_IFR_TIMER1 = 0x40;

// Port B of VIA1.
constexpr uint8_t PB_DATA_IN = 0x01;
constexpr uint8_t PB_DATA_OUT = 0x02;
constexpr uint8_t PB_CLK_IN = 0x04;
constexpr uint8_t PB_CLK_OUT = 0x08;
constexpr uint8_t PB_DEVICE_SWITCHES = 0x60;   // read 0: device 8
constexpr uint8_t PB_ATN_IN = 0x80;

// C64IecOutputs.
constexpr uint8_t C64_ATN = 0x08;
constexpr uint8_t C64_CLK = 0x10;
constexpr uint8_t C64_DATA = 0x20;
constexpr uint8_t C64_LINES = C64_ATN | C64_CLK | C64_DATA;

constexpr uint16_t ATN_PENDING_FLAG = 0x007C;   // stands in for the ATN interrupt

// The KERNAL waits for three short signals of the drive's with no timeout, and takes the lines
// only when two reads of $DD00 4 cycles apart agree:
// - At a talk turnaround it lets go of ATN while it pulls DATA and waits for the drive to pull
//   CLK; with nothing to send (a missing file) the drive pulls CLK for only 68 us.
// - When it sends the last byte to a listener it lets go of CLK and, once the drive has let go
//   of DATA, waits ($ED55) for the drive's EOI acknowledge, a DATA pull of 72 us.
// - When the drive talks, it waits ($EE5A) for the drive to let go of CLK, which marks a bit
//   valid on DATA for 75 us; a bit it misses leaves it waiting for good at the byte's end.
// The VIC-II can stop the C64 between two polls for longer: a bad line under eight sprites
// leaves it one free cycle among 19 + 43 + 19 stolen ones (the real chip's counts), so two
// polls (loops of 27 and 15 cycles) can start about 100 cycles apart, and a signal that lasts
// less than 112 cycles can end before a poll has read it twice; the real pair has the same
// race at some phases of the drive's loops against the raster. So the drive's first pull of
// the line after the C64's change reaches the C64 for at least PULSE_HOLD (a talk with data
// pulls CLK for 138 us and sees no change), and a bit is shown to the C64 as it was when CLK
// went for its next three reads (two that agree, the first after a read from before the
// change), for at most PULSE_HOLD: the drive pulls CLK again 75 us on and lets it go for the
// next bit 191 us on. Only the DOS ROM's signals are kept so; fast loaders, whose code runs in
// the drive's RAM, are timed exactly.
constexpr uint32_t PULSE_HOLD = 120;
constexpr int LATCH_READS = 3;
enum : int { HOLD_NONE, HOLD_ARMED, HOLD_HOLDING, HOLD_LATCHED };

// The drive pulls CLK unless PB3 is driven 0; it pulls DATA while PB1 is high, and while PB4
// (the ATN acknowledge) is driven 0 and the C64 holds ATN low. Input pins count as high.
static void d1541_update_bus_output() {
    uint32_t low = uint8_t(~d1541_via1_regs[VIA_ORB]) & d1541_via1_regs[VIA_DDRB];
    uint32_t data = ((low << 6) & 0x80) & ((~low << 3) | d1541_inputs);
    uint8_t before = d1541_bus_output;
    d1541_bus_output = uint8_t((data | ((low & 0x08) << 3)) ^ (D1541_PULLS_DATA | D1541_PULLS_CLK));
    // The EOI acknowledge is the listener's: a drive that pulls CLK itself is talking.
    bool talking = d1541_hold_line == D1541_PULLS_DATA && (d1541_bus_output & D1541_PULLS_CLK);
    if (d1541_cpu.pc < D1541_ROM_BASE) return;
    if (d1541_hold == HOLD_ARMED && (d1541_bus_output & ~before & d1541_hold_line) && !talking) {
        d1541_hold = HOLD_HOLDING;
        d1541_hold_start = d1541_cycles;
    } else if ((before & ~d1541_bus_output & D1541_PULLS_CLK) && d1541_last_lines == C64_LINES) {
        d1541_hold = HOLD_LATCHED;
        d1541_hold_start = d1541_cycles;
        d1541_held_output = d1541_bus_output;
        d1541_held_reads = 0;
    }
}

uint8_t d1541_read_via1(uint32_t address) {
    uint8_t* regs = d1541_via1_regs;
    switch (address & 15) {
    case VIA_ORB: {
        // Outputs read back as written, inputs as 1; a line reads 1 only while the C64 holds it
        // low and the drive does not pull it itself.
        uint8_t v = (regs[VIA_ORB] | uint8_t(~regs[VIA_DDRB])) & uint8_t(~PB_DEVICE_SWITCHES);
        if (v & PB_DATA_OUT) v &= uint8_t(~PB_DATA_IN);
        if (v & PB_CLK_OUT) v &= uint8_t(~PB_CLK_IN);
        if (d1541_bus_output & D1541_PULLS_DATA) v &= uint8_t(~PB_DATA_IN);
        return v & uint8_t(~d1541_inputs);
    }
    case VIA_T1_LOW:
    case VIA_T1_HIGH: {
        // Counts down from the latch to 1 and restarts; a latch of 0 reads 0.
        if (d1541_t1_latch == 0) return 0;
        uint32_t count = d1541_t1_latch - (d1541_cycles - d1541_t1_start) % d1541_t1_latch;
        return uint8_t((address & 15) == VIA_T1_LOW ? count : count >> 8);
    }
    case VIA_IFR:
        // Elapsed time rather than clock values, so that the clock's jumps cannot fool it.
        if (d1541_cycles - d1541_t1_start > d1541_t1_latch) regs[VIA_IFR] |= VIA_IFR_TIMER1;
        return regs[VIA_IFR];
    default:
        return regs[address & 15];
    }
}

void d1541_write_via1(uint32_t address, uint8_t value) {
    uint8_t* regs = d1541_via1_regs;
    int reg = address & 15;
    if (reg == VIA_IFR) {
        regs[VIA_IFR] &= uint8_t(~value);
        return;
    }
    regs[reg] = value;
    if (reg == VIA_ORB || reg == VIA_DDRB) {
        d1541_update_bus_output();
    } else if (reg == VIA_T1_HIGH) {
        d1541_t1_latch = regs[VIA_T1_LOW] | uint32_t(regs[VIA_T1_HIGH]) << 8;
        d1541_t1_start = d1541_cycles;
        regs[VIA_IFR] &= uint8_t(~VIA_IFR_TIMER1);
    }
}

// The drive cycle that C64 cycle `cycle` converts to.
static uint32_t d1541_target_for(uint32_t cycle) {
    return d1541_drive_base + uint32_t(uint64_t(cycle - d1541_c64_base) * D1541_CLOCK_HZ / PAL_CLOCK_HZ);
}

void d1541_rebase() {
    if (!d1541_active) return;
    // The whole groups since the base move into it, so the conversion stays exact; then the
    // base follows the C64's step and every drive time drops by the drive's step, keeping the
    // drive exactly where it was relative to the C64.
    uint32_t groups = (Cycle - d1541_c64_base) / C64_CYCLES_PER_GROUP;
    d1541_c64_base += groups * C64_CYCLES_PER_GROUP - CYCLE_REBASE_STEP;
    d1541_drive_base += groups * DRIVE_CYCLES_PER_GROUP - D1541_REBASE_STEP;
    d1541_cycles -= D1541_REBASE_STEP;
    d1541_target -= D1541_REBASE_STEP;
    d1541_next_scan -= D1541_REBASE_STEP;
    d1541_t1_start -= D1541_REBASE_STEP;
    d1541_hold_start -= D1541_REBASE_STEP;
}

// Both processors touch the bus in the last cycle of the instruction that accesses it, yet each
// instruction is carried out at its start. A drive instruction that starts on the very cycle
// that the C64's access converts to reaches the bus before the C64's access does, so the drive
// runs every instruction that starts up to and including that cycle, and none that starts later.
constexpr uint32_t BUS_ACCESS_LAG = 1;

void d1541_catch_up() {
    uint32_t target = d1541_target_for(Cycle) + BUS_ACCESS_LAG;
    // More than 10 cycles ahead or far behind (a machine reset, a long pause): the clock
    // jumps to 10 cycles behind the C64, and the times measured on it move with it.
    if (target < d1541_cycles - D1541_RESYNC_BEHIND || target > d1541_cycles + D1541_RESYNC_AHEAD) {
        uint32_t jump = target - D1541_RESYNC_BEHIND - d1541_cycles;
        d1541_cycles += jump;
        d1541_next_scan += jump;
        d1541_t1_start += jump;
        d1541_hold_start += jump;
    }
    // Signed on purpose: the scan is due once the target has passed it.
    if (int32_t(target - d1541_next_scan) > 0) {
        d1541_scan_jobs();
        d1541_next_scan = target + D1541_JOB_SCAN_INTERVAL;
    }
    d1541_target = target;
    // A drive already there waits: an instruction it ran ahead reached the bus after the C64.
    // Signed on purpose: the clock may stand a few cycles past the target.
    if (int32_t(target - d1541_cycles) > 0) d1541_run();
}

// Frames the drive is still followed once it looks idle: its error blink keeps the LED dark
// for a fraction of a second at a time, and after the C64's last line change the DOS works on
// the command it got before it lights the LED; the drive must not stop in such a gap.
constexpr int FOLLOW_IDLE_FRAMES = 50;
int d1541_idle_frames;

void d1541_frame_end() {
    if (!d1541_active) return;
    // A hold the C64 has not read to its end ends here, long before the clock could wrap.
    if (d1541_hold >= HOLD_HOLDING && d1541_target_for(Cycle) - d1541_hold_start >= PULSE_HOLD) d1541_hold = HOLD_NONE;
    if (d1541_motor_or_led_on() || d1541_job_pending()) d1541_idle_frames = 0;
    else if (d1541_idle_frames < FOLLOW_IDLE_FRAMES) d1541_idle_frames++;
    if (d1541_idle_frames < FOLLOW_IDLE_FRAMES) d1541_catch_up();
}

uint8_t d1541_bus_read() {
    if (!d1541_active) return 0;
    d1541_catch_up();
    if (d1541_hold == HOLD_HOLDING) {
        if (d1541_cycles - d1541_hold_start < PULSE_HOLD) return d1541_bus_output | d1541_hold_line;
        d1541_hold = HOLD_NONE;
    } else if (d1541_hold == HOLD_LATCHED) {
        if (d1541_cycles - d1541_hold_start < PULSE_HOLD && d1541_held_reads++ < LATCH_READS) return d1541_held_output;
        d1541_hold = HOLD_NONE;
    }
    return d1541_bus_output;
}

void d1541_bus_write(uint8_t lines) {
    if (!d1541_active) return;
    lines &= C64_LINES;
    if (lines == d1541_last_lines) return;
    // The drive runs up to now under the old lines and meets the change at its next run.
    d1541_catch_up();
    d1541_idle_frames = 0;
    // The turnaround starts when ATN goes while DATA is held, and ends with the next change of
    // either; the C64 lets go of CLK in it. The wait for EOI starts when the C64 lets go of
    // CLK with ATN and DATA free, and ends with its next change.
    uint8_t freed = lines & ~d1541_last_lines;
    if (((lines ^ d1541_last_lines) & (C64_ATN | C64_DATA)) || d1541_hold_line == D1541_PULLS_DATA || d1541_hold == HOLD_LATCHED)
        d1541_hold = HOLD_NONE;
    if ((freed & C64_ATN) && !(lines & C64_DATA)) {
        d1541_hold = HOLD_ARMED;
        d1541_hold_line = D1541_PULLS_CLK;
    } else if ((freed & C64_CLK) && lines == C64_LINES) {
        d1541_hold = HOLD_ARMED;
        d1541_hold_line = D1541_PULLS_DATA;
    }
    d1541_last_lines = lines;
    uint8_t inputs = uint8_t((lines & C64_ATN) << 4 | (lines & C64_CLK) >> 2 | (lines & C64_DATA) >> 5);
    bool atn_changed = ((d1541_inputs ^ inputs) & PB_ATN_IN) != 0;
    if (atn_changed && (d1541_inputs & PB_ATN_IN)) d1541_write_byte(ATN_PENDING_FLAG, 1);
    d1541_inputs = inputs;
    // The acknowledge logic follows ATN at once, without any drive write.
    if (atn_changed) d1541_update_bus_output();
}
