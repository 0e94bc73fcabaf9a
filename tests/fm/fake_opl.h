// A stand-in OPL chip on ports 0x388-0x38B that records every register write and runs
// timer 1 by status reads, so that tests see exactly what the back end sends.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/sched.h"
#include "pc/pc_devices.h"
#include "sid/sid.h"
#include "sound/fm/fm.h"

struct OplWrite {
    int bank;
    uint8_t reg;
    uint8_t value;
    bool operator==(const OplWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const OplWrite& w) {
    return out << "bank " << w.bank << " reg 0x" << std::hex << int(w.reg) << " := 0x" << int(w.value)
               << std::dec;
}

constexpr int FAKE_TIMER1_READS = 80;   // status reads until an 80 µs timer runs out

struct FakeOpl {
    bool present = true;
    bool opl3 = true;
    bool timer_works = true;
    uint8_t index[2] = {};
    uint8_t regs[2][256] = {};
    uint8_t flags = 0;
    int timer1_reads_left = -1;
    int status_reads = 0;
    std::vector<OplWrite> log;
    std::vector<int> reads_before_write;   // status reads since the previous port write
};

inline FakeOpl fake_opl;

inline void fake_opl_register(int bank, uint8_t reg, uint8_t value) {
    fake_opl.log.push_back({bank, reg, value});
    fake_opl.regs[bank - 1][reg] = value;
    if (bank != 1 || reg != 0x04) return;
    if (value & 0x80) {
        fake_opl.flags = 0;
        return;
    }
    if (value & 0x60) fake_opl.flags = 0;
    fake_opl.timer1_reads_left = (value & 1) && fake_opl.timer_works ? FAKE_TIMER1_READS : -1;
}

inline uint8_t fake_opl_in(uint16_t port) {
    if (!fake_opl.present) return 0xFF;
    if (port != FM_STATUS_PORT) return 0xFF;
    fake_opl.status_reads++;
    if (fake_opl.timer1_reads_left > 0 && --fake_opl.timer1_reads_left == 0 &&
        !(fake_opl.regs[0][0x04] & 0x40))
        fake_opl.flags |= 0xC0;
    return uint8_t(fake_opl.flags | (fake_opl.opl3 ? 0 : 0x06));
}

inline void fake_opl_out(uint16_t port, uint8_t value) {
    fake_opl.reads_before_write.push_back(fake_opl.status_reads);
    fake_opl.status_reads = 0;
    if (!fake_opl.present) {
        if (port & 1) fake_opl.log.push_back({port == FM_BANK2_DATA_PORT ? 2 : 1, 0, value});
        return;
    }
    switch (port) {
    case FM_BANK1_INDEX_PORT: fake_opl.index[0] = value; break;
    case FM_BANK2_INDEX_PORT: fake_opl.index[1] = value; break;
    case FM_BANK1_DATA_PORT: fake_opl_register(1, fake_opl.index[0], value); break;
    default: fake_opl_register(2, fake_opl.index[1], value); break;
    }
}

// The SID and the back end at power-on, the virtual PC fresh, the stand-in chip on its ports.
struct FmTest : ::testing::Test {
    void SetUp() override {
        pc_init(PC_TIME_VIRTUAL);
        fake_opl = FakeOpl{};
        pc_ports_map(FM_BANK1_INDEX_PORT, 4, fake_opl_in, fake_opl_out);
        SidOff = 0;
        fm_is_opl3 = 0;
        fm_started = 0;
        memset(fm_carrier_wave, 0, sizeof fm_carrier_wave);
        sid_power_on();
        Cycle = 0;
    }
    void TearDown() override {
        SidOff = 0;
        fm_is_opl3 = 0;
        pc_init(PC_TIME_VIRTUAL);
    }
    // Starts the back end on the stand-in chip and forgets what the start-up wrote.
    static void start(bool opl3) {
        fake_opl.opl3 = opl3;
        sid_backend_init();
        ASSERT_EQ(SidOff, 0);
        ASSERT_EQ(fm_is_opl3, opl3 ? 1 : 0);
        fake_opl.log.clear();
    }
    static void sid_write(int reg, uint8_t value) { sid_write_handlers[reg](0xD400 + uint32_t(reg), value); }
    static void voice_write(int v, int reg, uint8_t value) { sid_write(SID_VOICE_REGISTERS * v + reg, value); }
};
