/*
 * Feeds scancodes through the decoder and checks which lines the keypad and fire keys pull low on
 * the joystick ports. The fixture starts each test with both ports idle and the keypad on port 2.
 * Within a test, keys stay held from one feed to the next, so the order of the steps matters.
 */
#include "board/board.h"
#include "cia/cia.h"
#include "input_fixture.h"

using KeypadJoystick = InputTest;

constexpr uint8_t UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, FIRE = 0x10;

// Lines are active low: 0xEE inverts to 0x11, UP | FIRE, once the mask drops the top three bits.
static uint8_t pulled(uint8_t port) { return uint8_t(~port) & 0x1F; }

TEST_F(KeypadJoystick, DiagonalsAndTheirNeighbours) {
    feed({0x47, 0x48});   // keypad 7 and 8
    EXPECT_EQ(pulled(joy_port2), UP | LEFT);
    feed({0xC7});
    EXPECT_EQ(pulled(joy_port2), UP);
    feed({0xC8});
    EXPECT_EQ(pulled(joy_port2), 0);

    // Keypad 9 held does not keep up when keypad 7 is released.
    feed({0x47, 0x49, 0xC7});
    EXPECT_EQ(pulled(joy_port2), RIGHT);
    feed({0xC9, 0x4F, 0x51});   // keypad 1 and 3
    EXPECT_EQ(pulled(joy_port2), DOWN | LEFT | RIGHT);
    feed({0xCF});
    // Keypad 3 is still held, yet releasing 1 also let go of the DOWN they share.
    EXPECT_EQ(pulled(joy_port2), RIGHT);
    feed({0xD1});
    EXPECT_EQ(joy_port2, 0xFF);
    EXPECT_EQ(joy_port1, 0xFF);
}

TEST_F(KeypadJoystick, AnyFireKeyReleaseReleasesFire) {
    feed({0x01, 0xE0, 0x1D});   // Esc and right Ctrl
    EXPECT_EQ(pulled(joy_port2), FIRE);
    feed({0x81});
    EXPECT_EQ(pulled(joy_port2), 0);
    EXPECT_EQ(c64_keys_down(), "");
}

TEST_F(KeypadJoystick, Port1IsReadWithCia1PortB) {
    joy_keypad_port = &joy_port1;
    feed({0x48, 0x4C});   // keypad 8 and 5
    EXPECT_EQ(pulled(joy_port1), UP | FIRE);
    EXPECT_EQ(joy_port2, 0xFF);
    Cia1.regs[CIA_DDRA] = 0xFF;
    Cia1.regs[CIA_PRA] = 0xFF;
    Cia1.regs[CIA_DDRB] = 0;
    // Port A drives every column high, so only the joystick pulls bits: 0xFF less 0x11.
    EXPECT_EQ(cia1_port_b_read(), 0xEE);
    // The fixture's teardown resets only the keyboard side, not these registers.
    cia_reset(&Cia1);
}

TEST_F(KeypadJoystick, AutofirePulsesWhileAnyFireKeyIsHeld) {
    Autofire = 1;
    kbd_autofire_step();
    EXPECT_EQ(joy_port2, 0xFF);
    for (std::initializer_list<uint8_t> fire : {std::initializer_list<uint8_t>{0x01},
                                                std::initializer_list<uint8_t>{0x4C},
                                                std::initializer_list<uint8_t>{0xE0, 0x1D}}) {
        kbd_test_reset();
        // Must follow the reset, which clears Autofire.
        Autofire = 1;
        feed(fire);
        EXPECT_EQ(pulled(joy_port2), FIRE);
        kbd_autofire_step();
        EXPECT_EQ(pulled(joy_port2), 0);
        kbd_autofire_step();
        EXPECT_EQ(pulled(joy_port2), FIRE);
    }
    Autofire = 0;
    kbd_autofire_step();
    EXPECT_EQ(pulled(joy_port2), FIRE);
}
