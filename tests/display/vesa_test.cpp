/*
 * Checks the 640 x 480 VESA back end, which reaches its frame buffer through a 64 KB window moved
 * by BIOS calls. A pixel lies at row * 1024 + column, so a bank holds 64 whole rows and no picture
 * line crosses a bank border. scr_frame_start sets the position of the first line, and each line
 * call writes one row and steps down, changing the bank only when the cached number differs. For
 * the failure paths, scr_int86 is pointed at handlers that refuse a single BIOS function; the
 * fixture puts the normal one back.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display_fixture.h"

namespace {

using VesaBackEnd = DisplayTest;

constexpr uint32_t BANK_BYTES = 0x10000;
// Line calls take the border colour as four copies of its byte, here colour 14.
constexpr uint32_t BORDER_WORD = 0x0E0E0E0E;

// Fills the first eight banks with a non-zero pattern through the window.
void scribble_banks() {
    std::vector<uint8_t> junk(BANK_BYTES, 0x5A);
    for (uint32_t bank = 0; bank < 8; bank++) scr_put_run(bank * BANK_BYTES, junk.data(), BANK_BYTES);
}

TEST_F(VesaBackEnd, ModeEntrySetsMode101With1024ByteLinesAndClearsBanks0To7) {
    scr_enter_graphics(0, nullptr, nullptr);
    // Non-zero bytes go in first, so that the zeros found later must come from re-entering
    // graphics and not from power-on. Eight banks are 512 rows, 32 more than are visible.
    scribble_banks();
    scr_text_mode();
    scr_reenter_graphics();
    PcScreen screen;
    pc_get_screen(&screen);
    EXPECT_EQ(screen.mode, PC_VIDEO_VESA_101);
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 480);
    EXPECT_EQ(screen.pitch, 1024);
    ASSERT_GE(pc_video_memory_size(), 8 * BANK_BYTES);
    const uint8_t* memory = pc_video_memory();
    for (uint32_t i = 0; i < 8 * BANK_BYTES; i++) ASSERT_EQ(memory[i], 0) << "offset " << i;
    // Clearing in ascending order ends in bank 7, and the cached number has to agree with the real
    // window afterwards.
    EXPECT_EQ(scr_current_bank, 7);
    EXPECT_EQ(pc_vesa_bank(), 7);
}

TEST_F(VesaBackEnd, BankIsSelectedThroughTheBiosOnlyWhenItChanges) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_set_bank(3);
    EXPECT_EQ(pc_vesa_bank(), 3);
    // Move the window behind the cache: the next set_bank(3) must not call the BIOS.
    Int10Registers regs{};
    // VESA function 0x4F05 with BX 0 moves the window to the bank in DX.
    regs.eax = 0x4F05;
    regs.edx = 1;
    scr_call_int10(&regs);
    scr_set_bank(3);
    EXPECT_EQ(pc_vesa_bank(), 1);
    scr_set_bank(4);
    EXPECT_EQ(pc_vesa_bank(), 4);
}

TEST_F(VesaBackEnd, FrameStartPutsTheFirstLineAtRow108Column152) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_frame_start();
    // 108 * 1024 + 152 is 110744, which falls in bank 1. A line is 8 + 320 + 8 = 336 bytes wide
    // and so covers columns 152 to 487.
    EXPECT_EQ(scr_line_pos, 110744u);
    scr_put_border_line(BORDER_WORD);
    EXPECT_EQ(scr_line_pos, 110744u + 1024);
    EXPECT_EQ(pixel(108, 151), 0);
    for (uint32_t column = 152; column < 488; column++) ASSERT_EQ(pixel(108, column), 0x0E);
    EXPECT_EQ(pixel(108, 488), 0);
    EXPECT_EQ(pixel(107, 200), 0);
    EXPECT_EQ(pc_vesa_bank(), 1);
}

TEST_F(VesaBackEnd, PictureLineIsEightBorderBytesThe320ShownBytesAndEightBorderBytes) {
    scr_enter_graphics(0, nullptr, nullptr);
    uint8_t shown[320];
    for (int i = 0; i < 320; i++) shown[i] = static_cast<uint8_t>(i * 3 + 1);
    scr_frame_start();
    scr_put_picture_line(shown, 0x06060606);
    for (uint32_t c = 0; c < 8; c++) {
        EXPECT_EQ(pixel(108, 152 + c), 6);
        EXPECT_EQ(pixel(108, 480 + c), 6);
    }
    // Picture bytes arrive unmasked: shown[84] is 253 and must stay 253.
    for (uint32_t i = 0; i < 320; i++) ASSERT_EQ(pixel(108, 160 + i), shown[i]) << i;
    EXPECT_EQ(pixel(108, 488), 0);
}

TEST_F(VesaBackEnd, LinesStepDownOneRowAndRowsStartingNewBanksAreInThem) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_frame_start();
    // Raster lines 19-283: rows 108-372, crossing into banks 2 (row 128), 3 (192), 4 (256), 5 (320).
    for (uint32_t line = 19; line <= 283; line++)
        scr_put_border_line(0x01010101u * (line & 15));
    for (uint32_t line = 19; line <= 283; line++) {
        const uint32_t row = line + 89;
        ASSERT_EQ(pixel(row, 152), line & 15) << "row " << row;
        ASSERT_EQ(pixel(row, 487), line & 15) << "row " << row;
    }
    EXPECT_EQ(pixel(373, 152), 0);
    // Row 127 is the last of bank 1 and holds colour 38 & 15 = 6, while row 128 opens bank 2 with
    // 7. A late or early bank switch would misplace one of them.
    EXPECT_EQ(pixel(128, 152), (128 - 89) & 15);
    EXPECT_EQ(pixel(127, 152), (127 - 89) & 15);
    EXPECT_EQ(pc_vesa_bank(), 5);
    EXPECT_EQ(scr_current_bank, 5);
}

TEST_F(VesaBackEnd, LinesPastTheVisibleRowsAreDropped) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_frame_start();
    // From row 108, 600 lines would run to row 707. Output has to stop after row 479, in bank 7.
    for (int i = 0; i < 600; i++) scr_put_border_line(BORDER_WORD);
    EXPECT_EQ(pixel(479, 152), 0x0E);
    for (uint32_t row = 480; row < 512; row++) ASSERT_EQ(pixel(row, 152), 0) << row;
    EXPECT_EQ(scr_current_bank, 7);
}

TEST_F(VesaBackEnd, OutputWithinABankKeepsTheBankWithoutABiosCall) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_frame_start();
    scr_put_border_line(BORDER_WORD);   // row 108, bank 1
    Int10Registers regs{};
    regs.eax = 0x4F05;
    regs.edx = 0;                       // window to bank 0 behind the cache
    scr_call_int10(&regs);
    scr_put_border_line(0x0B0B0B0B);    // row 109 is still bank 1: no selection, lands in bank 0
    EXPECT_EQ(pixel(109, 152), 0);
    // Row 109 is row 45 of bank 1, so with the window on bank 0 the line appears at row 45 of the
    // screen.
    EXPECT_EQ(pixel(109 - 64, 152), 0x0B);
}

TEST_F(VesaBackEnd, FrameStartRestartsAtTheOriginEveryFrame) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_frame_start();
    for (int i = 0; i < 100; i++) scr_put_border_line(BORDER_WORD);
    scr_frame_start();
    scr_put_border_line(0x03030303);
    EXPECT_EQ(pixel(108, 152), 3);
    // Row 109 still shows the earlier frame, since starting a frame moves only the position and
    // clears nothing.
    EXPECT_EQ(pixel(109, 152), 0x0E);
}

TEST_F(VesaBackEnd, StatusLineAndLedLieOutsideThePicture) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_show_status("X", 5);
    scr_draw_status();
    scr_led_blink();
    scr_draw_led();
    scr_frame_start();
    // These 265 lines fill rows 108 to 372, below the status text in rows 0 to 7 and above the LED
    // cell that starts at row 393.
    for (int i = 0; i < 265; i++) scr_put_border_line(BORDER_WORD);
    expect_glyph_at(0, 152, 0x18);
    EXPECT_EQ(pixel(393 + 3, 144 + 3), 2);
}

// A video BIOS that answers the logical line length call itself, as a card that refuses it.
uint32_t refused_ax, refused_cx;

// Answers only function 0x4F06, with the values the test has stored in the two globals, as the
// handler's signature has no room for them. Other calls go on to pc_int86, so mode set and bank
// selection still work.
void bios_refusing_line_length(uint8_t interrupt, BiosRegisters* regs) {
    if (interrupt == 0x10 && (regs->eax & 0xFFFF) == 0x4F06) {
        regs->eax = refused_ax;
        regs->ecx = refused_cx;
        regs->ebx = refused_cx;
        return;
    }
    pc_int86(interrupt, regs);
}

void bios_refusing_mode(uint8_t interrupt, BiosRegisters* regs) {
    if (interrupt == 0x10 && (regs->eax & 0xFFFF) == 0x4F02) {
        // The low byte 0x4F says the function exists, the high byte 1 that it failed.
        regs->eax = 0x014F;
        return;
    }
    pc_int86(interrupt, regs);
}

using VesaRefusals = DisplayTest;

TEST_F(VesaRefusals, RefusedLineLengthReportsAndForcesTheCrtcOffset) {
    struct Case {
        uint32_t ax, cx;
        const char* report;
    };
    // The first case fails by its status. The second reports success but a length of 800, so the
    // returned length has to be checked as well.
    const Case cases[] = {
        {0x024F, 640, "Failed set LOGICAL-SCAN-LINE-LENGTH 1024\nCurrent line length 640 = 640 bytes\n"},
        {0x004F, 800, "Failed set LOGICAL-SCAN-LINE-LENGTH 1024\nCurrent line length 800 = 800 bytes\n"},
    };
    for (const Case& c : cases) {
        pc_init(PC_TIME_VIRTUAL);
        // scr_enter_graphics does nothing while this flag is set, so the second case would
        // otherwise never reach the BIOS.
        scr_graphics_on = 0;
        refused_ax = c.ax;
        refused_cx = c.cx;
        scr_int86 = bios_refusing_line_length;
        testing::internal::CaptureStdout();
        scr_enter_graphics(0, nullptr, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report);
        EXPECT_EQ(scr_graphics_on, 1);
        // The offset register counts units of eight bytes here: 0x80 * 8 = 1024.
        EXPECT_EQ(pc_crtc_offset(), 0x80);
        PcScreen screen;
        pc_get_screen(&screen);
        EXPECT_EQ(screen.mode, PC_VIDEO_VESA_101);
        EXPECT_EQ(screen.pitch, 1024);
        // The picture is still laid out in 1024-byte rows.
        scr_frame_start();
        scr_put_border_line(BORDER_WORD);
        EXPECT_EQ(pixel(108, 152), 0x0E);
    }
}

TEST_F(VesaRefusals, AcceptedLineLengthPrintsNothing) {
    testing::internal::CaptureStdout();
    scr_enter_graphics(0, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(VesaRefusals, RefusedModeEndsTheProgramWithStatus255) {
    const std::string out = testing::TempDir() + "vesa_refused_mode.txt";
    // The exit happens in a child process, so the test run itself goes on. EXPECT_EXIT matches
    // only stderr, which is why stdout is sent to a file that the parent reads afterwards.
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _exit(3);
            scr_int86 = bios_refusing_mode;
            scr_enter_graphics(0, nullptr, nullptr);
        },
        testing::ExitedWithCode(255), "");
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "Failed set VIDEOMODE 101\n");
}

// ---- Overlay text ----

TEST_F(VesaBackEnd, DrawTextPlacesGlyphsAt152PlusXAndY) {
    scr_enter_graphics(0, nullptr, nullptr);
    scr_draw_text(16, 40, "a@`");
    expect_glyph_at(40, 168, 0x101);
    expect_glyph_at(40, 176, 0x40);
    expect_glyph_at(40, 184, 0x60);
    EXPECT_EQ(pixel(40, 167), 0);
    EXPECT_EQ(pixel(48, 168), 0);
}

TEST_F(VesaBackEnd, DrawTextAtTheLowestRowDrawsRows392To399) {
    scr_enter_graphics(0, nullptr, nullptr);
    testing::internal::CaptureStdout();
    scr_draw_text(0, 392, "Z");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_glyph_at(392, 152, 0x1A);
}

TEST_F(VesaBackEnd, DrawTextPastTheBoundsPrintsAndStops) {
    scr_enter_graphics(0, nullptr, nullptr);
    struct Case {
        int x, y;
        const char* text;
        int drawn;   // characters drawn before the message
    };
    // A glyph may start at x 0 to 1016 and y 0 to 392. The check is made for each character, so
    // those before the failing one stay on screen.
    const Case cases[] = {
        {1017, 0, "A", 0},
        {0, 393, "A", 0},
        {-8, 0, "A", 0},
        {1000, 100, "ABCD", 3},   // 1000, 1008, 1016 drawn; 1024 passes the bound
    };
    for (const Case& c : cases) {
        scr_enter_graphics(0, nullptr, nullptr);
        // Leaving and re-entering graphics clears what the previous case drew, which
        // scr_enter_graphics alone would not do while graphics are on.
        scr_text_mode();
        scr_reenter_graphics();
        testing::internal::CaptureStdout();
        scr_draw_text(c.x, c.y, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Give correct coordinates\n") << c.x;
        for (int i = 0; i < c.drawn; i++) {
            // Columns past 1023 continue on the next row, as the offsets run on.
            const uint32_t offset = c.y * 1024 + 152 + c.x + 8 * i;
            // For x 1000 the first column is 1152, so the glyph lands at row 101, column 128.
            // Subtracting 0x40 turns a capital into its screen code, A (0x41) into 1.
            expect_glyph_at(offset / 1024, offset % 1024, c.text[i] - 0x40);
        }
    }
}

}  // namespace
