// The monitor's command loop on a scripted console: parsing, each command's output and effect,
// single steps, breakpoints through SLOT_MONITOR, and the ways back to the emulation.
#include <climits>

#include "cia/cia.h"
#include "display/scr.h"
#include "input/kbd.h"
#include "monitor_fixture.h"

namespace monitor_test {
namespace {

// Loads a small program whose end state is known: X counts to 5, the subroutine sets A to $42, and
// the leave trap at $100B ends the run. A script normally closes with C, which runs on to that
// trap. One instruction is executed before the monitor opens, so a run from $1000 first stops at
// $1002.
struct MonitorCommands : MonitorTest {
    void SetUp() override {
        MonitorTest::SetUp();
        // A counting loop, a subroutine call and the leave trap.
        poke(0x1000, {0xA2, 0x00,           // $1000 LDX #$00
                      0xE8,                 // $1002 INX
                      0xE0, 0x05,           // $1003 CPX #$05
                      0xD0, 0xFB,           // $1005 BNE $1002
                      0x20, 0x10, 0x10,     // $1007 JSR $1010
                      0xEA,                 // $100A NOP
                      0x02, 0x00});         // $100B leave
        // The NOP gives the breakpoint tests an address inside the subroutine that is not its
        // entry.
        poke(0x1010, {0xA9, 0x42,           // $1010 LDA #$42
                      0xEA,                 // $1012 NOP
                      0x60});               // $1013 RTS
    }
};

TEST(MonitorNumbers, HexNumbersWithSignPrefixAndSaturation) {
    struct Case {
        const char* text;
        int32_t value;
        bool present;
        int consumed;
    };
    // The count takes in leading blanks, sign and prefix: one blank and four digits make 5 for "
    // c0FF rest". Without a number nothing is consumed. Nine f digits exceed 32 bits, so the value
    // sticks at the limit, yet the digits are still consumed.
    const Case cases[] = {
        {"1000", 0x1000, true, 4},     {" c0FF rest", 0xC0FF, true, 5}, {"0x1f", 0x1F, true, 4},
        {"-1", -1, true, 2},           {"$10", 0, false, 0},            {"", 0, false, 0},
        {"zz", 0, false, 0},           {"fffffffff", INT32_MAX, true, 9}, {"-fffffffff", INT32_MIN, true, 10},
    };
    for (const Case& c : cases) {
        const char* pos = c.text;
        // Starts as the opposite of the expected answer, so a parser that never writes the flag
        // fails.
        bool present = !c.present;
        EXPECT_EQ(mon_parse_number(&pos, &present), c.value) << c.text;
        EXPECT_EQ(present, c.present) << c.text;
        EXPECT_EQ(pos - c.text, c.consumed) << c.text;
    }
}

TEST_F(MonitorCommands, NumberConversion) {
    // Unlike the addresses of other commands, this number follows C prefixes: 10 is decimal, 0x10
    // is 16 and 010 is octal 8. The blank is needed: #10 gives 0, as a lone # does.
    std::string out = run_monitor("# 10\n# 0x10\n# 010\n#10\n#\nC\n");
    EXPECT_NE(out.find(".$000A, 00010\n.$0010, 00016\n.$0008, 00008\n.$0000, 00000\n.$0000, 00000\n."),
              std::string::npos)
        << out;
}

TEST_F(MonitorCommands, RestOfAnOverlongLineIsDropped) {
    std::string out = run_monitor("#x" + std::string(300, 'z') + "\n# 10\nC\n");
    EXPECT_NE(out.find(".$0000, 00000\n.$000A, 00010\n."), std::string::npos) << out;
    // A leftover tail of z characters would be taken as a command of its own and reported here.
    EXPECT_EQ(out.find("Unknown command"), std::string::npos);
}

TEST_F(MonitorCommands, StopOpensWithTheRegisterLineAndPrompt) {
    cpu_s = 0xF0;
    cpu_a = 0x12;
    poke(0x01F1, {0x34, 0x12, 0x78, 0x56});
    std::string out = run_monitor("C\n");
    // LDX #$00 ran before the stop; Z set, I set from the reset.
    EXPECT_EQ(out.substr(0, out.find(" Cycle(")), "PC=$1002 A=$12 X=$00 Y=$00 S=$F0 P=$36 --*BI-Z- [$1234,$5678] ");
    EXPECT_NE(out.find(")\n$1002: INX\t\n."), std::string::npos) << out;
}

TEST_F(MonitorCommands, RegisterLineStackWords) {
    // Only $01FF lies above this stack pointer, which is less than a word, so no brackets appear.
    // With $FC below, $01FD and $01FE make one word and the odd byte at $01FF is left out.
    cpu_s = 0xFE;
    std::string out = run_monitor("C\n");
    EXPECT_NE(out.find("--*BI-Z- Cycle("), std::string::npos) << out;
    // The run before ended at the trap, and its last CPX with X = 5 set the carry. Both must be
    // put back to get the same flags again.
    cpu_pc = 0x1000;
    cpu_carry = 0;
    cpu_s = 0xFC;
    poke(0x01FD, {0xCD, 0xAB});
    out = run_monitor("C\n");
    EXPECT_NE(out.find("--*BI-Z- [$ABCD]  Cycle("), std::string::npos) << out;
}

TEST_F(MonitorCommands, RegisterLineKeepsReadSensitiveRegisters) {
    // The instruction at the PC points at CIA1's ICR; showing it must not clear it.
    poke(0x1002, {0xAD, 0x0D, 0xDC});
    // Maps the I/O area in at $D000; otherwise $DC0D would be plain RAM and the test would prove
    // nothing. The new port value takes effect through mem_select_config.
    mem_ram[1] = 0x37;
    mem_select_config();
    // The CPU clears both this register and the sprite collision register by reading them, so a
    // changed value betrays a display that went through the normal read path.
    Cia1.regs[CIA_ICR] = 0x81;
    VicRegisters[VIC_SPRITE_SPRITE] = 0x03;
    testing::internal::CaptureStdout();
    mon_show_registers();
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Cia1.regs[CIA_ICR], 0x81);
    EXPECT_EQ(VicRegisters[VIC_SPRITE_SPRITE], 0x03);
}

TEST_F(MonitorCommands, BreakpointShowSetAndClear) {
    // Address 0 stands for no breakpoint, so b 0 only prints, like a bare b. 11234 is cut to 16
    // bits, giving $1234. Setting and clearing print nothing, which is why two prompts stand side
    // by side in the expected text.
    std::string out = run_monitor("b\nb 0\nb 11234\nb\nB\nb\nC\n");
    EXPECT_NE(out.find(".Breakpoint $0000\n.Breakpoint $0000\n..Breakpoint $1234\n..Breakpoint $0000\n."),
              std::string::npos)
        << out;
    EXPECT_EQ(mon_breakpoint, 0u);
}

TEST_F(MonitorCommands, SingleStepsFromEmptyBlankAndSLines) {
    std::string out = run_monitor("\n   \ns\nC\n");
    // One register line for the opening stop and one for each of the three steps: $1002, then
    // $1003, $1005 and, with the branch taken, $1002 again.
    EXPECT_EQ(count(out, "PC=$"), 4u);
    EXPECT_NE(out.find("PC=$1002 "), std::string::npos);
    EXPECT_NE(out.find("PC=$1003 "), std::string::npos);
    EXPECT_NE(out.find("PC=$1005 "), std::string::npos);
    EXPECT_NE(out.find("PC=$1002 A=$00 X=$01"), std::string::npos) << out;
}

TEST_F(MonitorCommands, ContinueToBreakpointStopsWhenReached) {
    // B removes the breakpoint before C, so the last run reaches the trap. The slot must then be
    // off, or a leftover event would stop a later run.
    std::string out = run_monitor("c 1007\nB\nC\n");
    EXPECT_NE(out.find(".Breakpoint\nPC=$1007 A=$00 X=$05"), std::string::npos) << out;
    EXPECT_EQ(mon_slot_time, EVENT_OFF);
    EXPECT_EQ(cpu_pc, 0x100B);
}

// Nobody can answer a stop once the input has ended: the C64 runs on without stopping again
// at the breakpoints (which would otherwise print a stop each time round a loop, for ever).
TEST_F(MonitorCommands, EndOfInputDropsTheBreakpoints) {
    std::string out = run_monitor("c 1002\n");
    EXPECT_EQ(count(out, "Breakpoint\n"), 1u) << out;
    EXPECT_EQ(cpu_pc, 0x100B);
    // The temporary breakpoint of n goes too, when the permanent one stopped first.
    out = run_monitor_at(0x1000, "pc 1007\nb 1012\nn\n");
    EXPECT_EQ(count(out, "Breakpoint"), 1u) << out;
    EXPECT_EQ(mon_breakpoint, 0u);
    EXPECT_EQ(mon_temp_breakpoint, 0u);
    EXPECT_EQ(mon_slot_time, EVENT_OFF);
}

TEST_F(MonitorCommands, BreakpointAtTheResumeAddressStopsOnlyWhenReachedAgain) {
    // INX runs before the monitor opens, so X is 1 at $1003. Resuming there does not count as
    // reaching the breakpoint; the next pass does, with X = 2.
    cpu_pc = 0x1002;
    // The first stop is at $1003; a breakpoint there fires the next time round the loop.
    std::string out = run_monitor("c 1003\nB\nC\n");
    EXPECT_NE(out.find(".Breakpoint\nPC=$1003 A=$00 X=$02"), std::string::npos) << out;
}

TEST_F(MonitorCommands, NextOverSubroutineStopsAfterTheCall) {
    // The JSR is three bytes long, so the temporary breakpoint goes to $1007 + 3 = $100A. A=$42
    // shows that the subroutine ran in full.
    std::string out = run_monitor("pc 1007\nn\nC\n");
    EXPECT_NE(out.find(".Breakpoint (tempory)\nPC=$100A A=$42"), std::string::npos) << out;
    EXPECT_EQ(mon_temp_breakpoint, 0u);
}

TEST_F(MonitorCommands, PermanentBreakpointInsideSubroutineKeepsTheTemporaryOne) {
    // The stop at $1012 comes while the temporary breakpoint at $100A is still waiting. B clears
    // only the permanent one, so c runs on to $100A.
    std::string out = run_monitor("pc 1007\nb 1012\nn\nB\nc\nC\n");
    size_t first = out.find(".Breakpoint\nPC=$1012");
    size_t second = out.find(".Breakpoint (tempory)\nPC=$100A");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
}

TEST_F(MonitorCommands, UntilBranchRunsTheLoopOut) {
    // The temporary stop is set just past the two-byte branch, at $1005 + 2, which is reached only
    // when the loop falls through.
    std::string out = run_monitor("\n\nu\nC\n");
    // Stops: $1002, $1003, $1005 (the branch), then after the loop at $1007 with X = 5.
    EXPECT_NE(out.find(".Breakpoint (tempory)\nPC=$1007 A=$00 X=$05"), std::string::npos) << out;
}

TEST_F(MonitorCommands, NextAndUntilStepElsewhere) {
    // At INX and CPX there is no call or branch to run out, so n and u act as single steps and set
    // no temporary breakpoint.
    std::string out = run_monitor("n\nu\nC\n");
    EXPECT_EQ(count(out, "PC=$"), 3u);
    EXPECT_NE(out.find("PC=$1005 "), std::string::npos) << out;
    EXPECT_EQ(out.find("tempory"), std::string::npos);
}

TEST_F(MonitorCommands, GoAndProgramCounterCheckTheAddress) {
    // The register line shows that $FFFE was accepted. The later pc 1007 is needed because g 1
    // keeps the PC, and the run would otherwise begin at $FFFE.
    std::string out = run_monitor("pc\npc ffff\npc 1\npc fffe\nr\npc 1007\npx 1000\ng 1\n");
    EXPECT_EQ(count(out, "Bad address!\n"), 4u) << out;
    EXPECT_NE(out.find("PC=$FFFE "), std::string::npos);
    // g 1 resumed at the unchanged PC $1007: the program ran to its end.
    EXPECT_EQ(cpu_pc, 0x100B);
    EXPECT_EQ(cpu_a, 0x42);
}

TEST_F(MonitorCommands, GoSetsThePc) {
    std::string out = run_monitor("G 100A\n");
    EXPECT_EQ(cpu_pc, 0x100B);
    EXPECT_EQ(cpu_a, 0x00);   // the subroutine never ran
}

TEST_F(MonitorCommands, EditWritesBytesUntilTheFirstNonNumber) {
    // Values are cut to a byte, so 1ff stores $FF, and zz ends the line before 11 is written. An
    // address without values stores a single zero, which leaves the last address at $2031.
    run_monitor("e 2000 a9 00 8d\ne 2010 a9 \ne 2020 1ff zz 11\ne 2030\nC\n");
    EXPECT_EQ(mem_ram[0x2000], 0xA9);
    EXPECT_EQ(mem_ram[0x2001], 0x00);
    EXPECT_EQ(mem_ram[0x2002], 0x8D);
    EXPECT_EQ(mem_ram[0x2010], 0xA9);
    EXPECT_EQ(mem_ram[0x2020], 0xFF);
    EXPECT_NE(mem_ram[0x2021], 0x11);
    EXPECT_EQ(mem_ram[0x2030], 0x00);
    EXPECT_EQ(mon_last_address, 0x2031);
    run_monitor_at(0x1000, "e 2000 1 2 3\nC\n");
    EXPECT_EQ(mon_last_address, 0x2003);
}

TEST_F(MonitorCommands, EditWritesThroughTheMemoryMap) {
    mem_ram[1] = 0x37;
    mem_select_config();
    run_monitor("e d020 5\ne e000 ea\nC\n");
    // $D020 reaches the VIC-II through the I/O map. The border register has only four colour bits,
    // hence the mask.
    EXPECT_EQ(VicRegisters[VIC_BORDER] & 0x0F, 5);
    EXPECT_EQ(mem_ram[0xE000], 0xEA);   // the RAM below the KERNAL
}

TEST_F(MonitorCommands, FillIsEndExclusive) {
    memset(mem_ram + 0x2000, 0, 0x40);
    // The first fill covers $2000 to $200F, 16 bytes. The reversed range writes nothing but still
    // leaves its start as the last address.
    run_monitor("f 2000 2010 ea\nf 2020\nf 2030 2020 77\nC\n");
    for (int i = 0; i < 16; i++) EXPECT_EQ(mem_ram[0x2000 + i], 0xEA) << i;
    EXPECT_EQ(mem_ram[0x2010], 0x00);
    EXPECT_EQ(mem_ram[0x2020], 0x00);   // one byte, value 0
    // A non-zero byte planted here makes the zero written by the bare f visible.
    mem_ram[0x2021] = 0x55;
    EXPECT_EQ(mem_ram[0x2030], 0x00);   // from >= to: nothing
    EXPECT_EQ(mon_last_address, 0x2030);
    // Without arguments: one byte at the last address.
    mon_last_address = 0x2021;
    run_monitor_at(0x1000, "f\nC\n");
    EXPECT_EQ(mem_ram[0x2021], 0x00);
    EXPECT_EQ(mon_last_address, 0x2022);
}

TEST_F(MonitorCommands, FillReachesTheTopOfMemory) {
    memset(mem_ram + 0xFFF0, 0, 16);
    // As the end is exclusive, $10000 is needed to include $FFFF: $10000 - $FFF0 gives 16 bytes.
    // The address after the last one wraps to 0.
    run_monitor("f ffff 0 11\nf fff0 10000 22\nC\n");
    for (int i = 0; i < 15; i++) EXPECT_EQ(mem_ram[0xFFF0 + i], 0x22) << i;
    EXPECT_EQ(mem_ram[0xFFFF], 0x22);
    EXPECT_EQ(mon_last_address, 0);
    run_monitor_at(0x1000, "f ffff\nC\n");   // one address: one byte
    EXPECT_EQ(mem_ram[0xFFFF], 0x00);
    EXPECT_EQ(mem_ram[0xFFFE], 0x22);
}

// A range wider than memory shows each address once: more would only repeat it.
TEST_F(MonitorCommands, RangesCoverAtMostAllOfMemory) {
    // NOP is one byte long, so a listing that wraps through memory falls back into step and ends
    // exactly at $1FFF. The two fills below close the gaps around the program without touching it.
    memset(mem_ram + 0x2000, 0xEA, 0xE000);      // NOP after the program
    memset(mem_ram + 0x100D, 0xEA, 3);
    memset(mem_ram + 0x1014, 0xEA, 0x2000 - 0x1014);
    std::string out = run_monitor("m 0 ffffffff\nC\n");
    // 65536 bytes at 16 a line make 4096 lines. The first follows the prompt instead of a newline,
    // and the register line's instruction makes up the count.
    EXPECT_EQ(count(out, "\n$"), 4096u);   // the register line and the 4095 lines after the first
    EXPECT_NE(out.find("\n$FFF0: "), std::string::npos);
    EXPECT_EQ(count(out, "$0000: "), 1u);
    EXPECT_EQ(mon_last_address, 0);
    out = run_monitor_at(0x1000, "a 8000 7fffffff\nC\n");
    EXPECT_EQ(count(out, "$8000: "), 1u);
    EXPECT_NE(out.find("\n$7FF0: "), std::string::npos);
    EXPECT_EQ(mon_last_address, 0x8000);
    out = run_monitor_at(0x1000, "d 2000 ffffffff\nC\n");
    EXPECT_EQ(count(out, "$2000: NOP"), 1u);
    EXPECT_NE(out.find("\n$1FFF: NOP\t\n."), std::string::npos);   // the last address below the start
    EXPECT_EQ(mon_last_address, 0x2000);
}

TEST_F(MonitorCommands, MemoryDumpContinuesAndWraps) {
    // The row mixes the cases of the text column: $41 is an unshifted letter and shows as a, $C1
    // is shifted and shows as A, $01 and $85 become dots, and $B3 or $DB pass through as line and
    // block characters.
    poke(0xC000, {0x41, 0x5A, 0xC1, 0x01, 0x61, 0x85, 0x20, 0x7E, 0xFF, 0x30, 0xB3, 0xDB, 0xE1, 0, 0, 0});
    memset(mem_ram + 0xC010, 0x2E, 16);
    std::string out = run_monitor("m c000\nm\nm fff8\nC\n");
    // Bytes shown as themselves above $7F appear as the console's code page 437 characters.
    EXPECT_NE(out.find(".$C000: 41 5A C1 01 61 85 20 7E  FF 30 B3 DB E1 00 00 00  azA... ~\u00A0" "0\u2502\u2588\u00DF...\n"
                       ".$C010: 2E"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n.$FFF8: "), std::string::npos);
    EXPECT_EQ(count(out, "$FFF8: "), 1u);
    // The line at $FFF8 shows eight bytes up to $FFFF and eight more from $0000, so the next dump
    // would start at $0008.
    EXPECT_EQ(mon_last_address, 0x0008);
}

TEST_F(MonitorCommands, CharacterViewMarksBit7AndControlCodes) {
    // A ~ marks bit 7 and a ^ marks a control code. $C1 is $41 with bit 7 and shows as ~A; $81 is
    // $01 with bit 7 and shows as ~^A.
    poke(0x3000, {0x01, 0x41, 0xC1, 0xFF, 0x7F, 0x9F, 0x81, 0x20});
    std::string out = run_monitor("a 3000 3000\nC\n");
    EXPECT_NE(out.find(".$3000:  ^A   A  ~A  ~\x7F  ^? ~^? ~^A    "), std::string::npos) << out;
    // Equal start and end still give one full line of 16 bytes.
    EXPECT_EQ(mon_last_address, 0x3010);
}

TEST_F(MonitorCommands, DisassemblyListing) {
    // The end address is included, so the BNE at $1005 is listed. Its offset $FB is -5, counted
    // from the next instruction: $1007 - 5 = $1002. The reversed range lists nothing but moves the
    // last address to $1005, where the plain d begins.
    std::string out = run_monitor("d 1000 1005\nd 1005 1000\nd\nC\n");
    EXPECT_NE(out.find(".$1000: LDX\t#$00\n$1002: INX\t\n$1003: CPX\t#$05\n$1005: BNE\t-05\t=$1002\n.."),
              std::string::npos)
        << out;
    // The plain d listed 16 instructions from $1005.
    EXPECT_NE(out.find("$1007: JSR\t$1010\n$100A: NOP\t\n$100B: Emul\t#$00\t=(leave)\n"), std::string::npos);
    // Lines after the first of each listing, and the register line's.
    EXPECT_EQ(count(out, "\n$"), 3u + 15u + 1u);
}

TEST_F(MonitorCommands, UnknownCommandsAndTheSilentS) {
    // Leading blanks are dropped before the command is quoted, so z appears without them. S prints
    // nothing and leaves two prompts in a row.
    std::string out = run_monitor("x foo\n  z\nS\nC\n");
    EXPECT_NE(out.find(".Unknown command `x foo', use `?' for help\n.Unknown command `z', use `?' for help\n.."),
              std::string::npos)
        << out;
}

TEST_F(MonitorCommands, HelpListsTheDocumentedCommands) {
    std::string out = run_monitor("?\nC\n");
    EXPECT_NE(out.find("\nMonitor help\n@\t\tPrint 1541 error\n# n\tPrint number conversion\n"
                       "%\t\tCycle vertical retrace hook\n"),
              std::string::npos);
    EXPECT_NE(out.find("X\t\tExit emulator\n\n."), std::string::npos);
}

TEST_F(MonitorCommands, LowerCaseRunCommandsRestoreTheDisplay) {
    // The letter's case picks the display: c and g bring the graphics back, C and G stay on the
    // text console. The expected flag alternates from run to run, so a value left by the run
    // before would fail.
    run_monitor("c\n");
    EXPECT_EQ(scr_graphics_on, 1);
    run_monitor_at(0x1000, "C\n");
    EXPECT_EQ(scr_graphics_on, 0);
    run_monitor_at(0x1000, "g\n");
    EXPECT_EQ(scr_graphics_on, 1);
    run_monitor_at(0x1000, "G\n");
    EXPECT_EQ(scr_graphics_on, 0);
    // A single step leaves the console in force too.
    run_monitor_at(0x1000, "s\nc\n");
    EXPECT_EQ(scr_graphics_on, 1);
}

// A key let go while the console had the keyboard sent its release to the BIOS: leaving
// the monitor forgets it, as the pause does, so it does not stay down on the C64.
TEST_F(MonitorCommands, LeavingWithTheDisplayLetsGoOfEveryHeldKey) {
    kbd_install();
    // Decoding and acting directly bypasses the ring and the frame poll, so both keys are down at
    // once. The keypad key acts on a joystick port instead of the matrix.
    for (uint8_t scancode : {0x1E, 0x48}) kbd_key_action(kbd_decode(scancode));   // A, keypad 8
    // Entry $FD has only bit 1 clear and so selects column 1, which holds A. Without these two
    // checks the test could pass with no key ever down.
    ASSERT_NE(kbd_matrix[0xFD], 0xFF);
    ASSERT_NE(*joy_keypad_port, 0xFF);
    run_monitor("c\n");
    EXPECT_TRUE(kbd_installed());
    EXPECT_FALSE(kbd_key_held(0x1E));
    EXPECT_FALSE(kbd_key_held(0x48));
    for (int i = 0; i < 256; i++) ASSERT_EQ(kbd_matrix[i], 0xFF) << i;
    EXPECT_EQ(*joy_keypad_port, 0xFF);
    kbd_remove();
}

TEST_F(MonitorCommands, StateDumpShowsTheNextChipEvent) {
    // The border colour is register $20, so it opens the VIC2 row, the third row of 16.
    VicRegisters[VIC_BORDER] = 0x0E;
    std::string out = run_monitor("i\nC\n");
    EXPECT_NE(out.find(".....: 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\nCIA1:"), std::string::npos) << out;
    EXPECT_NE(out.find("\nVIC2:0E "), std::string::npos);
    EXPECT_NE(out.find("Config charen hiram lowram\n"), std::string::npos);
    EXPECT_NE(out.find("Cia1: Mask $"), std::string::npos);
    EXPECT_NE(out.find("Vic:   Action="), std::string::npos);
    EXPECT_NE(out.find("  Updates: "), std::string::npos);
    size_t at = out.find("Next in=");
    ASSERT_NE(at, std::string::npos);
    // Skips the eight characters of the label. The number must be positive, since the next event
    // lies ahead of the current cycle.
    EXPECT_GT(atoi(out.c_str() + at + 8), 0);
}

TEST_F(MonitorCommands, VectorsFromTheMapInForce) {
    // Vectors are stored low byte first, so 31 EA reads $EA31. The block at $FFFA holds the NMI,
    // reset and IRQ vectors in that order.
    poke(0x0314, {0x31, 0xEA, 0x66, 0xFE, 0x47, 0xFE});
    poke(0xFFFA, {0x43, 0xFE, 0, 0, 0x48, 0xFF});
    std::string out = run_monitor("v\nC\n");
    EXPECT_NE(out.find(".Irq/Brk vector $FF48 ($314: $EA31,$316: $FE66)\nNmi     vector $FE43 ($318: $FE47)\n"),
              std::string::npos)
        << out;
    // Offset $1FFE in the ROM is $FFFE in the map. RAM still holds $FF48 there, so $2211 can only
    // come from the ROM that is now switched in.
    mem_kernal_rom[0x1FFE] = 0x11;
    mem_kernal_rom[0x1FFF] = 0x22;
    mem_ram[1] = 0x37;
    mem_select_config();
    out = run_monitor_at(0x1000, "v\nC\n");
    EXPECT_NE(out.find(".Irq/Brk vector $2211 "), std::string::npos) << out;
}

TEST_F(MonitorCommands, TimingRunStopsAfterItsCycles) {
    // The jump to itself never ends, so only the timing event can stop the run, and the PC is
    // still $1020. G 100B then goes straight to the trap. At the PAL clock of 985248 Hz, 39312000
    // cycles take 39.90 s.
    poke(0x1020, {0x4C, 0x20, 0x10});   // JMP *
    cpu_pc = 0x1020;
    std::string out = run_monitor("T\nG 100B\n");
    EXPECT_NE(out.find("Timing: Time="), std::string::npos) << out;
    EXPECT_NE(out.find("s for 39312000 Cycles (C64=39.90s)\nPC=$1020"), std::string::npos) << out;
}

TEST_F(MonitorCommands, ReadoutHookCycle) {
    // Four settings take turns, so the fifth % is back at the first and leaves its hook installed.
    std::string out = run_monitor("%\n%\n%\n%\n%\nC\n");
    EXPECT_NE(out.find(".Showing time per frame\n.Showing program counter\n.Showing time per 20Sec\n"
                       ".Showing nothing\n.Showing time per frame\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(vic_frame_hook, mon_show_time_per_frame);
    EXPECT_EQ(mon_20sec_min, 99999999);
}

}  // namespace
}  // namespace monitor_test
