/*
 * Checks what the port registers of both CIAs drive and read back: the VIC bank and serial lines
 * on CIA2, the keyboard matrix and joysticks on CIA1. Keys and joysticks are active low, so the
 * tests set global input bytes, write the ports and compare the combined value.
 */
#include <cstring>

#include "cia_fixture.h"
#include "input/kbd.h"
#include "vic/vic.h"

class CiaPorts : public CiaTest {
protected:
    void SetUp() override {
        CiaTest::SetUp();
        memset(kbd_matrix, 0xFF, sizeof kbd_matrix);
        joy_port1 = joy_port2 = 0xFF;
    }
    // CIA2 is reset before the VIC pointers are recomputed, so that later tests start from the
    // bank of a reset chip.
    void TearDown() override {
        cia_reset(&Cia2);
        vic_set_pointers();
        memset(kbd_matrix, 0xFF, sizeof kbd_matrix);
        joy_port1 = joy_port2 = 0xFF;
        CiaTest::TearDown();
    }
};

TEST_F(CiaPorts, Cia2PortAAndDirectionSelectTheVicBank) {
    struct Case { uint8_t ddra, pra; uint32_t base; };
    // The bank is (NOT PRA) AND DDRA AND 3. For example, PRA $06 has low bits 10, inverted 01, so
    // the base is $4000.
    const Case cases[] = {
        {0x00, 0x00, 0x0000},   // all inputs: bank 0
        {0x3F, 0x07, 0x0000},
        {0x3F, 0x04, 0xC000},
        {0x3F, 0x06, 0x4000},
        {0x3F, 0x05, 0x8000},
        {0x01, 0x04, 0x4000},   // bit 1 an input counts as 0
    };
    for (const Case& c : cases) {
        cia_write(&Cia2, CIA_DDRA, c.ddra);
        cia_write(&Cia2, CIA_PRA, c.pra);
        EXPECT_EQ(vic_bank_base, mem_ram + c.base) << int(c.ddra) << " " << int(c.pra);
    }
    // The direction register alone changes the bank too.
    cia_write(&Cia2, CIA_PRA, 0x04);
    cia_write(&Cia2, CIA_DDRA, 0x00);
    EXPECT_EQ(vic_bank_base, mem_ram);
    cia_write(&Cia2, CIA_DDRA, 0x03);
    EXPECT_EQ(vic_bank_base, mem_ram + 0xC000);
}

TEST_F(CiaPorts, Cia2PortAReadsItsOwnReleasedOutputsAsPulledLines) {
    cia_write(&Cia2, CIA_DDRA, 0x00);
    EXPECT_EQ(cia_read(&Cia2, CIA_PRA), 0x3F);   // undriven outputs count as pulling CLK and DATA
    cia_write(&Cia2, CIA_DDRA, 0x3F);
    cia_write(&Cia2, CIA_PRA, 0x07);
    // The low six bits return the outputs; bits 6 and 7 are the lines, high while released.
    // Setting bit 4 in the next write pulls the clock, so bit 6 drops: $17 reads as $97.
    EXPECT_EQ(cia_read(&Cia2, CIA_PRA), 0xC7);
    cia_write(&Cia2, CIA_PRA, 0x17);
    EXPECT_EQ(cia_read(&Cia2, CIA_PRA), 0x97);
    cia_write(&Cia2, CIA_PRB, 0x0F);
    cia_write(&Cia2, CIA_DDRB, 0x3C);
    // Output bits come from the latch, $0F AND $3C = $0C, and input bits read as 1, $C3; together
    // $CF.
    EXPECT_EQ(cia_read(&Cia2, CIA_PRB), 0xCF);
}

TEST_F(CiaPorts, Cia1PortBReadsTheMatrixEntryOfPortAWithJoystick1) {
    kbd_matrix_press_key(0x01);   // RETURN: column 0, row 1
    kbd_matrix_press_key(0x0A);   // A: column 1, row 2
    cia_write(&Cia1, CIA_DDRA, 0xFF);
    cia_write(&Cia1, CIA_PRA, 0xFE);
    EXPECT_EQ(cia_read(&Cia1, CIA_PRB), 0xFD);
    cia_write(&Cia1, CIA_PRA, 0x00);
    joy_port1 = 0xEF;   // fire
    // With all columns selected the rows combine by AND: $FD AND $FB AND the joystick's $EF = $E9.
    // With only column 7 selected next, the joystick alone remains.
    EXPECT_EQ(cia_read(&Cia1, CIA_PRB), 0xE9);
    cia_write(&Cia1, CIA_PRA, 0x7F);
    EXPECT_EQ(cia_read(&Cia1, CIA_PRB), 0xEF);
    // Output bits of port B are ANDed in.
    cia_write(&Cia1, CIA_DDRB, 0x0F);
    cia_write(&Cia1, CIA_PRB, 0x07);
    EXPECT_EQ(cia_read(&Cia1, CIA_PRB), 0xE7);
}

TEST_F(CiaPorts, Cia1PortAReverseScanAndJoystick2) {
    kbd_matrix_press_key(0x0A);   // A: column 1, row 2
    cia_write(&Cia1, CIA_DDRA, 0x00);
    cia_write(&Cia1, CIA_DDRB, 0xFF);
    // $FB pulls row 2 low, the row of the pressed A, so its column 1 reads low as $FD. $F7 selects
    // row 3, where no key is down.
    cia_write(&Cia1, CIA_PRB, 0xFB);
    EXPECT_EQ(cia_read(&Cia1, CIA_PRA), 0xFD);
    cia_write(&Cia1, CIA_PRB, 0xF7);
    EXPECT_EQ(cia_read(&Cia1, CIA_PRA), 0xFF);
    joy_port2 = 0xEF;
    EXPECT_EQ(cia_read(&Cia1, CIA_PRA), 0xEF);
    cia_write(&Cia1, CIA_DDRA, 0xFF);
    cia_write(&Cia1, CIA_PRA, 0x3F);
    // The port's own output is ANDed with the joystick: $3F AND $EF = $2F.
    EXPECT_EQ(cia_read(&Cia1, CIA_PRA), 0x2F);
}

TEST_F(CiaPorts, RegistersRepeatEvery16BytesOverThePage) {
    // The base fixture maps all RAM, so without this the accesses would miss the chips. Only the
    // low four address bits pick the register: $DCF2 is register 2 and $DD33 is register 3.
    mem_ram[1] = 0x37;   // I/O visible
    mem_select_config();
    mem_write(0xDCF2, 0x5A);
    EXPECT_EQ(mem_read(0xDC02), 0x5A);
    mem_write(0xDD33, 0xA5);
    EXPECT_EQ(Cia2.regs[CIA_DDRB], 0xA5);
    EXPECT_EQ(mem_read(0xDDE3), 0xA5);
    // A write to the CIA2 page must not reach the same register of CIA1.
    EXPECT_EQ(Cia1.regs[CIA_DDRB], 0x00);
}
