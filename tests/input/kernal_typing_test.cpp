// Typed keys and the CIA1 timer interrupt with Commodore's KERNAL: the screen editor reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "core/mem.h"

#include "input/kbd.h"
#include "machine_runner.h"

namespace {

TEST(KernalTyping, TypedCommandRunsAndPrintsItsResult) {
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder";
    free(kbd_typed_keys);
    kbd_typed_keys = strdup("print 1+1~");
    kbd_type_delay = -8;
    machine_run_frames(300);
    std::string screen = machine_screen_text();
    EXPECT_EQ(kbd_typed_keys, nullptr);
    EXPECT_NE(screen.find("PRINT 1+1\n 2\n\nREADY."), std::string::npos) << screen;
}

TEST(KernalTyping, CursorBlinksInItsCellOnly) {
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder";
    machine_run_frames(200);
    uint8_t first[1000];
    memcpy(first, mem_ram + 0x0400, sizeof first);
    std::set<int> changed;
    for (int frame = 0; frame < 60; frame++) {
        machine_run_frames(1);
        for (int cell = 0; cell < 1000; cell++)
            if (mem_ram[0x0400 + cell] != first[cell]) changed.insert(cell);
    }
    // The cursor sits at the start of the line below READY.
    EXPECT_EQ(changed, std::set<int>{6 * 40});
}

}  // namespace
