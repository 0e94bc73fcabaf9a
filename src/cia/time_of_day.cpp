// The time-of-day clock: BCD tenths, seconds, minutes and hours with a PM bit, stepped once
// per frame through a divider, with a read latch and an alarm.
#include "cia/cia.h"

constexpr uint32_t TOD_DIVIDER_60HZ = 5;   // frames per tenth with CRA bit 7 clear
constexpr uint32_t TOD_DIVIDER_50HZ = 6;   // frames per tenth with CRA bit 7 set
constexpr uint8_t TOD_PM = 0x80;
constexpr uint8_t TOD_HOUR_DIGITS = 0x1F;
constexpr uint8_t TOD_LAST_HOUR = 0x11;    // BCD eleven: hours count 00-11
constexpr uint8_t TOD_LAST_SIXTY = 0x59;   // BCD 59 for seconds and minutes
static const uint8_t TOD_WRITE_MASKS[4] = {0x0F, 0x7F, 0x7F, 0x9F};

static uint8_t bcd_increment(uint8_t value) {
    value++;
    if ((value & 0x0F) > 9) value = uint8_t((value & 0xF0) + 0x10);
    return value;
}

// Steps a seconds or minutes byte; true when it wrapped to 00.
static bool tod_step_sixty(uint8_t* value) {
    *value = bcd_increment(*value);
    if (*value <= TOD_LAST_SIXTY) return false;
    *value = 0;
    return true;
}

// The whole byte steps, PM bit included; past eleven the hours go to 00 with PM toggled. An hour
// a program wrote above $11 carries on: $19 steps to $20, $99 to $A0, and they count from there.
static void tod_step_hours(uint8_t* hours) {
    uint8_t next = bcd_increment(*hours);
    if ((next & TOD_HOUR_DIGITS) > TOD_LAST_HOUR) next = (next & TOD_PM) ^ TOD_PM;
    *hours = next;
}

static void tod_alarm_compare(CiaState* cia) {
    for (int i = 0; i < 4; i++)
        if (cia->regs[CIA_TOD_TENTHS + i] != cia->Alarm[i]) return;
    cia_interrupt(cia, CIA_INT_ALARM);
}

void cia_tod_tick(CiaState* cia) {
    if (cia->tod_stopped) return;
    uint32_t limit = (cia->regs[CIA_CRA] & CIA_CRA_TOD_50HZ) ? TOD_DIVIDER_50HZ : TOD_DIVIDER_60HZ;
    // Reached or passed: a divider left above the limit by a CRA change still steps the clock.
    if (++cia->tod_divider < limit) return;
    cia->tod_divider = 0;
    uint8_t* clock = &cia->regs[CIA_TOD_TENTHS];
    if (++clock[0] > 9) {
        clock[0] = 0;
        if (tod_step_sixty(&clock[1]) && tod_step_sixty(&clock[2])) tod_step_hours(&clock[3]);
    }
    tod_alarm_compare(cia);
}

uint8_t cia_tod_read(CiaState* cia, int offset) {
    const uint8_t* live = &cia->regs[CIA_TOD_TENTHS];
    if (offset == 3) {
        // Every hours read refreshes the latch, also while it is already held.
        for (int i = 0; i < 4; i++) cia->tod_latch[i] = live[i];
        cia->tod_latched = 1;
        return live[3];
    }
    if (!cia->tod_latched) return live[offset];
    if (offset == 0) cia->tod_latched = 0;
    return cia->tod_latch[offset];
}

void cia_tod_write(CiaState* cia, int offset, uint8_t value) {
    value &= TOD_WRITE_MASKS[offset];
    if (cia->regs[CIA_CRB] & CIA_CRB_WRITE_ALARM) {
        cia->Alarm[offset] = value;
        return;
    }
    cia->regs[CIA_TOD_TENTHS + offset] = value;
    // An hours write holds the clock until the tenths are written; the divider keeps its count.
    if (offset == 3) cia->tod_stopped = 1;
    if (offset == 0) {
        tod_alarm_compare(cia);
        cia->tod_stopped = 0;
    }
}
