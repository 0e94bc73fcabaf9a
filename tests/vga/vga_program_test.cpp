// The VGA build run as a whole program, headless: its screenshot at the end of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/png_read.h"
#include "program_runner.h"

namespace {

constexpr int BAND = 16;                     // overscan band around the screenshot's picture
constexpr uint32_t LIGHT_BLUE = 0x0000FF;    // DAC 0, 0, 63
constexpr uint32_t BLUE = 0x00009E;          // DAC 0, 0, 39

const char* const START_SCREEN[25] = {
    "",
    "    **** COMMODORE 64 BASIC V2 ****",
    "",
    " 64K RAM SYSTEM  38911 BASIC BYTES FREE",
    "",
    "READY.",
};

uint8_t screen_code(char c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 1) : uint8_t(c);
}

TEST(VgaProgram, HeadlessRunShowsTheBasicStartScreenIn320By200) {
    const std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image roms/romimage.c64 not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    const std::string image = read_file(rom);
    ASSERT_GE(image.size(), 20480u);
    const std::string dir = make_temp_dir();
    ProgramRun run;
    run.program = program_path("emu-sb-vga");
    run.argv0 = "c64";
    run.args = {"-q"};
    run.directory = dir;
    run.timeout_seconds = 30;
    // Every configuration key is given, so the machine's own /etc/default/c64 is never read.
    run.env = program_settings(rom);
    run.env.insert(run.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=3", "PALOMIR_SCREENSHOT=end.png"});
    const ProgramResult result = run_program(run);
    const std::string png_file = read_file(dir + "/end.png");
    remove_tree(dir);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const DecodedPng png = decode_png(png_file);
    ASSERT_TRUE(png.ok) << png.why;
    ASSERT_EQ(png.width, 320u + 2 * BAND);
    ASSERT_EQ(png.height, 200u + 2 * BAND);
    auto at = [&](int y, int x) { return png.pixels[size_t(y) * png.width + size_t(x)]; };

    // The band is the overscan colour, the C64's light blue border.
    for (int x = 0; x < int(png.width); x++) {
        ASSERT_EQ(at(0, x), LIGHT_BLUE) << x;
        ASSERT_EQ(at(BAND - 1, x), LIGHT_BLUE) << x;
        ASSERT_EQ(at(BAND + 200, x), LIGHT_BLUE) << x;
    }
    for (int y = BAND; y < BAND + 200; y++) {
        ASSERT_EQ(at(y, BAND - 1), LIGHT_BLUE) << y;
        ASSERT_EQ(at(y, BAND + 320), LIGHT_BLUE) << y;
    }
    // The picture: the 40 x 25 text screen from the first line on, light blue on blue.
    const uint8_t* char_rom = reinterpret_cast<const uint8_t*>(image.data()) + 0x4000;
    for (int row = 0; row < 25; row++) {
        const std::string line = START_SCREEN[row] ? START_SCREEN[row] : "";
        for (int col = 0; col < 40; col++) {
            if (row == 6 && col == 0) continue;   // the blinking cursor
            const uint8_t code = screen_code(col < int(line.size()) ? line[col] : ' ');
            for (int r = 0; r < 8; r++)
                for (int b = 0; b < 8; b++) {
                    const bool set = (char_rom[code * 8 + r] >> (7 - b)) & 1;
                    ASSERT_EQ(at(BAND + row * 8 + r, BAND + col * 8 + b), set ? LIGHT_BLUE : BLUE)
                        << "text row " << row << " column " << col << " pixel row " << r;
                }
        }
    }
}

}  // namespace
