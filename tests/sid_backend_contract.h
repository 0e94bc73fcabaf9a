// What every sound back end's register operations promise the register model (sid/sid.h): they
// run while sid_regs holds the old byte, and leave the image to the model.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "sid/sid.h"

// Fills sid_regs with a known pattern, calls the back end's register operations directly, without
// the model's write handlers, and compares the whole image after each call, so a store to any
// register shows up, not just one to the register addressed. The caller has to have the back end
// ready to take writes; sid_regs is left zeroed.
inline void expect_register_operations_leave_the_image() {
    using Operation = void (*)(int, uint8_t);
    const struct {
        const char* name;
        Operation operation;
        int offset;
    } operations[] = {
        {"freq_lo", sid_backend_write_freq_lo, SID_FREQ_LO}, {"freq_hi", sid_backend_write_freq_hi, SID_FREQ_HI},
        {"pw_lo", sid_backend_write_pw_lo, SID_PW_LO},       {"pw_hi", sid_backend_write_pw_hi, SID_PW_HI},
        {"control", sid_backend_write_control, SID_CONTROL}, {"ad", sid_backend_write_ad, SID_ATTACK_DECAY},
        {"sr", sid_backend_write_sr, SID_SUSTAIN_RELEASE},
    };
    uint8_t image[SID_REGISTER_IMAGE_SIZE];
    // Bytes run from 0x01 to 0xEF and repeat after 15 registers, so neighbours differ and none is
    // zero.
    for (int i = 0; i < SID_REGISTER_IMAGE_SIZE; i++) image[i] = uint8_t(0x11 * (i % 15) + 1);
    image[SID_MODE_VOLUME] = 0x0F;
    for (int v = 0; v < 3; v++) {
        for (const auto& op : operations) {
            // Reloaded before each call so that one operation's stray store is not blamed on the
            // next.
            memcpy(sid_regs, image, sizeof image);
            // The complement differs from the held byte in every bit (0x01 gives 0xFE), so storing
            // it cannot go unnoticed.
            op.operation(v, uint8_t(~image[SID_VOICE_REGISTERS * v + op.offset]));
            EXPECT_EQ(memcmp(sid_regs, image, sizeof image), 0) << op.name << " of voice " << v;
        }
    }
    memcpy(sid_regs, image, sizeof image);
    sid_backend_write_volume(0x8A);
    EXPECT_EQ(memcmp(sid_regs, image, sizeof image), 0) << "volume";
    memset(sid_regs, 0, sizeof sid_regs);
}
