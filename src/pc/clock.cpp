// The PC's one clock, its timed events and the service point. Real time follows the host's
// steady clock; virtual time advances a PAL frame at every frame end, jumps to the next
// due event when the program waits, and otherwise stands still, so runs are repeatable. In both,
// a device access that costs bus time moves the clock on by it.
#include <chrono>
#include <ctime>

#include "pc/pc_devices.h"

constexpr uint64_t NS_PER_US = 1000;
constexpr uint64_t US_PER_MS = 1000;
constexpr uint64_t REAL_YIELD_SLEEP_UNITS = 1000 * PC_UNITS_PER_US;   // about 1 ms
constexpr uint64_t IDLE_STEP_UNITS = 1000 * PC_UNITS_PER_US;          // wait with no event due

struct ClockState {
    PcTimeMode mode;
    uint64_t now;                          // units since power-on
    std::chrono::steady_clock::time_point real_start;
    uint64_t due[PC_EVENT_COUNT];          // PC_EVENT_OFF = not armed
    uint64_t frames;                       // frame ends reported
    bool in_service;                       // a service point is running (no re-entry)
    bool in_poll;                          // the host's poll hook is running
};

// Before pc_init nothing is due, so a service point does nothing.
static ClockState pc_clock = {PC_TIME_VIRTUAL, 0, {}, {PC_EVENT_OFF, PC_EVENT_OFF, PC_EVENT_OFF}, 0, false, false};
static PcHostHooks host_hooks;

using EventHandler = void (*)();
static const EventHandler EVENT_HANDLERS[PC_EVENT_COUNT] = {
    pit_tick_event,   // PC_EVENT_PIT: channel 0 reaches zero
    kbc_event,        // PC_EVENT_KBC: the keyboard's next byte may reach the controller
    sb_block_end_event, // PC_EVENT_SB: the SoundBlaster's block has played
};

static uint64_t real_units() {
    auto elapsed = std::chrono::steady_clock::now() - pc_clock.real_start;
    uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    return ns / NS_PER_US * PC_UNITS_PER_US + ns % NS_PER_US * PC_UNITS_PER_US / NS_PER_US;
}

// Brings the clock up to the host's time (real time only; it never goes back).
static void clock_update() {
    if (pc_clock.mode == PC_TIME_REAL) {
        uint64_t units = real_units();
        if (units > pc_clock.now) pc_clock.now = units;
    }
}

uint64_t pc_clock_units() {
    clock_update();
    return pc_clock.now;
}

// An access takes its time on the bus in both modes: in real time the clock is at least the
// host's time and never behind the accesses made since it last read the host's time, so a
// program that counts accesses sees a device's time pass however fast the host runs them.
void pc_clock_add_units(uint64_t units) { pc_clock.now += units; }

void pc_event_set(PcEventId id, uint64_t due_units) { pc_clock.due[id] = due_units; }

static uint64_t next_due() {
    uint64_t next = PC_EVENT_OFF;
    for (uint64_t due : pc_clock.due)
        if (due < next) next = due;
    return next;
}

void pc_service() {
    if (pc_clock.in_service) return;
    pc_clock.in_service = true;
    clock_update();
    // Events in time order, each followed by the interrupts it raised, so that every
    // timer tick that finds the line open is taken.
    for (;;) {
        int id = -1;
        for (int i = 0; i < PC_EVENT_COUNT; i++)
            if (pc_clock.due[i] <= pc_clock.now && (id < 0 || pc_clock.due[i] < pc_clock.due[id]))
                id = i;
        if (id < 0) break;
        pc_clock.due[id] = PC_EVENT_OFF;
        EVENT_HANDLERS[id]();
        pc_deliver_interrupts();
    }
    pc_deliver_interrupts();
    pc_clock.in_service = false;
}

void pc_host_poll() {
    if (!host_hooks.poll || pc_clock.in_poll) return;
    pc_clock.in_poll = true;
    host_hooks.poll();
    pc_clock.in_poll = false;
}

static void real_sleep_units(uint64_t units) {
    uint64_t ns = units / PC_UNITS_PER_US * NS_PER_US;
    timespec request{time_t(ns / 1000000000), long(ns % 1000000000)};
    nanosleep(&request, nullptr);
}

// Waits up to the given time, running events and interrupts as they fall due.
static void wait_until(uint64_t target) {
    for (;;) {
        clock_update();
        if (pc_clock.now >= target) break;
        uint64_t next = next_due();
        if (next > target) next = target;
        if (pc_clock.mode == PC_TIME_VIRTUAL) {
            // Inside an interrupt routine no event runs, so time goes straight on.
            if (pc_clock.in_service) next = target;
            else if (next <= pc_clock.now) next = pc_clock.now + 1;
            pc_clock.now = next;
        } else {
            uint64_t sleep = next > pc_clock.now ? next - pc_clock.now : 0;
            if (sleep > REAL_YIELD_SLEEP_UNITS) sleep = REAL_YIELD_SLEEP_UNITS;
            if (sleep > 0) real_sleep_units(sleep);
        }
        pc_service();
        pc_host_poll();
    }
    pc_service();
}

void dpmi_yield() {
    clock_update();
    uint64_t next = next_due();
    if (pc_clock.mode == PC_TIME_VIRTUAL) {
        if (next == PC_EVENT_OFF || pc_clock.in_service) next = pc_clock.now + IDLE_STEP_UNITS;
        if (next > pc_clock.now) pc_clock.now = next;
    } else {
        uint64_t sleep = REAL_YIELD_SLEEP_UNITS;
        if (next > pc_clock.now && next - pc_clock.now < sleep) sleep = next - pc_clock.now;
        if (next > pc_clock.now) real_sleep_units(sleep);
    }
    pc_service();
    pc_host_poll();
}

void pc_delay_us(uint64_t us) {
    clock_update();
    wait_until(pc_clock.now + us * PC_UNITS_PER_US);
}

void pc_delay_ms(uint32_t ms) {
    BiosRegisters regs{};
    // INT 15h 86h takes at most 2^32 - 1 microseconds in CX:DX.
    uint64_t us = uint64_t(ms) * US_PER_MS;
    while (us > 0) {
        uint32_t part = us > UINT32_MAX ? UINT32_MAX : uint32_t(us);
        regs.eax = 0x8600;
        regs.ecx = part >> 16;
        regs.edx = part & 0xFFFF;
        pc_int86(0x15, &regs);
        us -= part;
    }
}

void pc_frame_end() {
    pc_clock.frames++;
    if (pc_clock.mode == PC_TIME_VIRTUAL) pc_clock.now += PC_UNITS_PER_FRAME;
    pc_service();
    if (host_hooks.present) host_hooks.present();
    pc_host_poll();
}

uint64_t pc_time_us() {
    pc_service();
    return pc_clock.now / PC_UNITS_PER_US;
}

uint64_t pc_clock_us() { return pc_clock_units() / PC_UNITS_PER_US; }
uint64_t pc_frame_count() { return pc_clock.frames; }
PcTimeMode pc_time_mode() { return pc_clock.mode; }

void pc_set_time_mode(PcTimeMode mode) {
    clock_update();
    pc_clock.mode = mode;
}

void pc_set_host_hooks(const PcHostHooks* hooks) { host_hooks = hooks ? *hooks : PcHostHooks{}; }

void pc_host_before_mode_set() {
    if (host_hooks.before_mode_set) host_hooks.before_mode_set();
}

void clock_reset(PcTimeMode mode) {
    pc_clock = ClockState{};
    pc_clock.mode = mode;
    pc_clock.real_start = std::chrono::steady_clock::now();
    for (uint64_t& due : pc_clock.due) due = PC_EVENT_OFF;
}
