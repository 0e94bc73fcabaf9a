// Typed keys and the CIA1 timer interrupt with Commodore's KERNAL: the screen editor reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/mem.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

#include "input/kbd.h"
#include "machine_runner.h"

namespace {

// The PETSCII byte the screen editor makes of a typed character: lower-case letters are the
// unshifted letter keys, upper-case letters the shifted ones, DEL is F7.
uint8_t typed_petscii(char c) {
    if (c == 0x7F) return 0x88;
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 0x41);
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 0xC1);
    return uint8_t(c);   // digits, punctuation, @ [ ] ^ and the blank are PETSCII as they are
}

// The screen code that shows a PETSCII character outside reverse mode; F7 is typed only
// between quotes, where the editor shows it as a reversed shifted H.
uint8_t petscii_screen_code(uint8_t p) {
    if (p == 0x88) return 0xC8;
    if (p >= 0x40 && p <= 0x5F) return uint8_t(p - 0x40);
    if (p >= 0xC0 && p <= 0xDF) return uint8_t(p - 0x80);
    return p;
}

// Lines of every typeable character, shifted and unshifted mixed: whole sets, the two
// characters of one key next to each other, doubled keys, and fixed pseudo-random mixtures.
std::vector<std::string> typing_lines() {
    std::vector<std::string> lines = {
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 @:;=+-*",
        "!\"#$%&'()*+,-./:;<=>?@[]^ 1!2\"3#4$5%6&7'8(9)0 ,<.>/?:[;] aAbBcCdDeE",
        "open15,8,15,\"s:prog\":input#15,a,b$,c,d:print a;b$;c;d:close15 @0:x",
        "llLLlL ((88)) !!11 \"\"22 @@ [[::]];; ^^ ==++--** ppPPoOOo zZzZ 99((\"f7\x7f\"",
    };
    const std::string typeable =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^abcdefghijklmnopqrstuvwxyz";
    uint32_t seed = 12345;
    for (int line = 0; line < 4; line++) {
        std::string text;
        while (text.size() < 72) {
            seed = seed * 1103515245 + 12345;
            text += typeable[(seed >> 16) % typeable.size()];
        }
        while (text.back() == ' ') text.pop_back();   // the editor drops trailing blanks
        lines.push_back(text);
    }
    return lines;
}

// Where bytes occur in memory, or -1.
int find_bytes(const uint8_t* memory, int size, const std::vector<uint8_t>& bytes) {
    for (int at = 0; at + int(bytes.size()) <= size; at++)
        if (memcmp(memory + at, bytes.data(), bytes.size()) == 0) return at;
    return -1;
}

TEST(KernalTyping, LongMixedLinesArriveByteForByteOnScreenAndInTheProgram) {
    std::vector<std::string> contents = typing_lines();
    // Each program line fills at most 79 of the 80 characters of two screen rows (the 80th would
    // move the cursor to the next line before RETURN); eight of them fit
    // below READY. without scrolling.
    std::string keys;
    std::vector<std::string> typed;
    for (size_t i = 0; i < contents.size(); i++) {
        std::string line = std::to_string(10 * (i + 1)) + " rem " + contents[i];
        ASSERT_LE(line.size(), 79u) << line;
        typed.push_back(line);
        keys += line + "~";
    }
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    free(kbd_typed_keys);
    kbd_typed_keys = strdup(keys.c_str());
    kbd_type_delay = -8;
    for (int frame = 0; frame < 5000 && kbd_typed_keys; frame++) machine_run_frames(1);
    ASSERT_EQ(kbd_typed_keys, nullptr) << "typing did not finish";
    machine_run_frames(50);

    // Each line on the screen, found by its number and REM, then compared cell by cell.
    for (const std::string& line : typed) {
        std::vector<uint8_t> cells;
        for (char c : line) cells.push_back(petscii_screen_code(typed_petscii(c)));
        int at = find_bytes(mem_ram + 0x0400, 1000, std::vector<uint8_t>(cells.begin(), cells.begin() + 7));
        ASSERT_GE(at, 0) << "not on the screen: " << line << "\n" << machine_screen_text();
        EXPECT_EQ(std::vector<uint8_t>(mem_ram + 0x0400 + at, mem_ram + 0x0400 + at + cells.size()), cells)
            << line;
    }
    // The program text: link, line number, the REM token and the rest of the line as typed.
    uint16_t at = 0x0801;
    for (size_t i = 0; i < contents.size(); i++) {
        SCOPED_TRACE(typed[i]);
        uint16_t next = uint16_t(mem_ram[at] | mem_ram[at + 1] << 8);
        ASSERT_NE(next, 0) << "the program ends early";
        EXPECT_EQ(mem_ram[at + 2] | mem_ram[at + 3] << 8, int(10 * (i + 1)));
        std::vector<uint8_t> expected = {0x8F, 0x20};   // REM and its blank
        for (char c : contents[i]) expected.push_back(typed_petscii(c));
        expected.push_back(0);
        EXPECT_EQ(std::vector<uint8_t>(mem_ram + at + 4, mem_ram + next), expected);
        at = next;
    }
    EXPECT_EQ(mem_ram[at] | mem_ram[at + 1] << 8, 0) << "more lines than typed";
}

TEST(KernalTyping, TypedCommandRunsAndPrintsItsResult) {
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    free(kbd_typed_keys);
    kbd_typed_keys = strdup("print 1+1~");
    kbd_type_delay = -8;
    machine_run_frames(300);
    std::string screen = machine_screen_text();
    EXPECT_EQ(kbd_typed_keys, nullptr);
    EXPECT_NE(screen.find("PRINT 1+1\n 2\n\nREADY."), std::string::npos) << screen;
}

// A line typed while BASIC runs a loop fills the KERNAL's ten-key buffer; the rest of it waits
// for room and arrives whole once the loop ends.
TEST(KernalTyping, TextTypedWhileAProgramRunsWaitsForRoomInTheKeyBuffer) {
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    free(kbd_typed_keys);
    kbd_typed_keys = strdup("fori=1to3000:next~print\"abcdefghijklmnopqrstuvwxyz\"~");
    kbd_type_delay = -8;
    for (int frame = 0; frame < 1500 && kbd_typed_keys; frame++) machine_run_frames(1);
    EXPECT_EQ(kbd_typed_keys, nullptr) << "typing did not finish";
    machine_run_frames(50);
    std::string screen = machine_screen_text();
    EXPECT_NE(screen.find("PRINT\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n\nREADY."),
              std::string::npos) << screen;
}

// A program that never takes its keys leaves the rest of a typed line waiting for good; RUN/STOP
// held on the PC meanwhile still stops it (which empties the buffer), and the rest is typed.
TEST(KernalTyping, RunStopStopsAProgramThatLeavesTypedKeysWaiting) {
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    free(kbd_typed_keys);
    kbd_typed_keys = strdup("10 goto10~run~abcdefghijklmnop");
    kbd_type_delay = -8;
    machine_run_frames(400);
    ASSERT_NE(kbd_typed_keys, nullptr) << "the line did not wait";
    // Caps Lock held for ten frames, its bytes taken by the frame end's poll as in the program.
    constexpr uint8_t CAPS_LOCK = 0x3A, RELEASE = 0x80;
    kbd_install();
    pc_kbc_receive(CAPS_LOCK);
    pc_inb(0x64);
    machine_run_frames(10);
    pc_kbc_receive(CAPS_LOCK | RELEASE);
    pc_inb(0x64);
    machine_run_frames(50);
    kbd_remove();
    std::string screen = machine_screen_text();
    EXPECT_NE(screen.find("RUN\n\nBREAK IN 10\nREADY.\nKLMNOP"), std::string::npos) << screen;
    free(kbd_typed_keys);
    kbd_typed_keys = nullptr;
}

TEST(KernalTyping, CursorBlinksInItsCellOnly) {
    if (!machine_boot_with_roms()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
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
