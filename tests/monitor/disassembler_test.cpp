// The disassembler's text and lengths for documented and undocumented opcodes, the trap,
// comments from RAM and through the memory map, and wrapping at the top of memory.
#include <algorithm>
#include <iterator>
#include <utility>

#include "monitor_fixture.h"

namespace monitor_test {
namespace {

// One instruction poked at `address`, with the whole line expected for it. TABs count: one follows
// the mnemonic even without an operand, and a second one precedes the comment, where there is one.
struct DisCase {
    uint16_t address;
    std::initializer_list<uint8_t> bytes;
    const char* text;
    int length;
};

using Disassembler = MonitorTest;

// The index registers and memory are set up so that a wrongly computed address shows as a wrong
// value: $3412, $3432 and $3415 hold $99, $98 and $97 for the plain, X and Y forms. With Y = 3,
// ($FB),Y follows the pointer $0400 to $0403 and must show $33.
TEST_F(Disassembler, TextAndLengthForEachForm) {
    cpu_x = 0x20;
    cpu_y = 0x03;
    poke(0x00FB, {0x00, 0x04});          // pointer $0400 at $FB
    poke(0x0400, {0x20, 0x11, 0x22, 0x33});
    poke(0x0010, {0x77});
    // Indexing comes before the pointer is fetched: $10 + $20 = $30 holds $0410, whose byte is the
    // $00 expected for LDA ($10,X).
    poke(0x0030, {0x10, 0x04});          // pointer at $10 + X
    poke(0x0410, {0x00});
    poke(0x3412, {0x99});
    poke(0x3432, {0x98});
    poke(0x3415, {0x97});
    // Branch targets count from the next instruction: BNE at $C0F8 with $F9 (-7) gives $C0FA - 7 =
    // $C0F3, and $80 (-128) at $1000 gives $1002 - $80 = $0F82. The text is compared in full, so
    // an entry without a second TAB, such as STANDX $10, also requires that no value is shown.
    const DisCase cases[] = {
        {0x1000, {0xA9, 0x00}, "LDA\t#$00", 2},
        {0x1000, {0xEA}, "NOP\t", 1},
        {0x1000, {0x0A}, "ASL\tA", 1},
        {0x1000, {0xB1, 0xFB}, "LDA\t($FB),Y\t=[$0403]=$33", 2},
        {0x1000, {0xA1, 0x10}, "LDA\t($10,X)\t=[$0410]=$00", 2},
        {0x1000, {0xA5, 0x10}, "LDA\t$10\t=$77", 2},
        {0x1000, {0xB5, 0xF0}, "LDA\t$F0,X\t=$77", 2},          // (F0 + 20) AND FF
        {0x1000, {0xB6, 0x0D}, "LDX\t$0D,Y\t=$77", 2},
        {0x1000, {0xAD, 0x12, 0x34}, "LDA\t$3412\t=$99", 3},
        {0x1000, {0xBD, 0x12, 0x34}, "LDA\t$3412,X\t=[$3432]=$98", 3},
        {0x1000, {0xB9, 0x12, 0x34}, "LDA\t$3412,Y\t=[$3415]=$97", 3},
        {0x1000, {0x20, 0x12, 0x34}, "JSR\t$3412", 3},
        {0x1000, {0x4C, 0x12, 0x34}, "JMP\t$3412", 3},
        {0x1000, {0x00, 0x12}, "BRK\t", 1},
        {0xC0F8, {0xD0, 0xF9}, "BNE\t-07\t=$C0F3", 2},
        {0x1000, {0x10, 0x05}, "BPL\t+05\t=$1007", 2},
        {0x1000, {0x30, 0x80}, "BMI\t-128\t=$0F82", 2},
        {0x1000, {0x70, 0x7F}, "BVS\t+127\t=$1081", 2},
        {0x1000, {0x02, 0x01}, "Emul\t#$01\t=(k-talk)", 2},
        {0x1000, {0x02, 0x05}, "Emul\t#$05\t=(k-listen)", 2},
        {0x1000, {0x02, 0x11}, "Emul\t#$11\t=(STATUS)", 2},
        {0x1000, {0x02, 0x12}, "Emul\t#$12\t=(unknown illegal)", 2},
        {0x1000, {0x12}, "ILL\t", 1},
        {0x1000, {0x1A}, "NOOP\t", 1},
        {0x1000, {0x04, 0x44}, "NOOP\t#$44", 2},
        {0x1000, {0xF4, 0x44}, "NOOP\t#$44", 2},
        {0x1000, {0x1C, 0x12, 0x34}, "NOOP\t$3412", 3},
        {0x1000, {0x07, 0x10}, "ASLORA\t$10\t=$77", 2},
        {0x1000, {0x3F, 0x12, 0x34}, "ROLAND\t$3412,X\t=[$3432]=$98", 3},
        {0x1000, {0x53, 0xFB}, "LSREOR\t($FB),Y\t=[$0403]=$33", 2},
        {0x1000, {0x6F, 0x12, 0x34}, "RORADC\t$3412\t=$99", 3},
        {0x1000, {0xDB, 0x12, 0x34}, "DECCMP\t$3412,Y\t=[$3415]=$97", 3},
        {0x1000, {0xE7, 0x10}, "INCSBC\t$10", 2},
        {0x1000, {0xFF, 0x12, 0x34}, "INCSBC\t$3412,X", 3},
        {0x1000, {0xB7, 0x0D}, "LDAX\t$0D,Y\t=$77", 2},
        {0x1000, {0xAF, 0x12, 0x34}, "LDAX\t$3412\t=$99", 3},
        {0x1000, {0x87, 0x10}, "STANDX\t$10", 2},
        {0x1000, {0x8F, 0x12, 0x34}, "STANDX\t$3412", 3},
        {0x1000, {0x97, 0x0D}, "STANDX\t$0D,Y\t=$77", 2},
        {0x1000, {0x0B, 0x0F}, "ANDN->C\t#$0F", 2},
        {0x1000, {0x4B, 0x0F}, "ANDLSR\t#$0F", 2},
        {0x1000, {0xAB, 0x0F}, "ANDTAX\t#$0F", 2},
        {0x1000, {0xEB, 0x0F}, "SUB\t#$0F", 2},
        {0x1000, {0x9B, 0x12, 0x34}, "SHS:A&X->S\t$3412,Y\t=[$3415]=$97", 3},
        {0x1000, {0x9C, 0x12, 0x34}, "ANDY+HI+1\t$3412,X", 3},
        {0x1000, {0x9E, 0x12, 0x34}, "ANDX+HI+1\t$3412,Y", 3},
        {0x1000, {0x9F, 0x12, 0x34}, "ANDA+X+HI+1\t$3412,Y", 3},
    };
    for (const DisCase& c : cases) {
        // Bytes of an earlier, longer case stay in memory behind a shorter one, so the one-byte
        // forms also show that leftover bytes do not get into their text.
        poke(c.address, c.bytes);
        char text[80];
        EXPECT_EQ(dis_format(c.address, text, sizeof text), c.length) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

// Every opcode's mnemonic and operand form, row by row of the opcode map ($00-$0F first).
const char* const OPCODE_MAP[16] = {
    "BRK imp,ORA izx,Emul imm,ASLORA izx,NOOP imm,ORA zp,ASL zp,ASLORA zp,"
    "PHP imp,ORA imm,ASL acc,ANDN->C imm,NOOP abs,ORA abs,ASL abs,ASLORA abs",
    "BPL rel,ORA izy,ILL imp,ASLORA izy,NOOP imm,ORA zpx,ASL zpx,ASLORA zpx,"
    "CLC imp,ORA aby,NOOP imp,ASLORA aby,NOOP abs,ORA abx,ASL abx,ASLORA abx",
    "JSR abs,AND izx,ILL imp,ROLAND izx,BIT zp,AND zp,ROL zp,ROLAND zp,"
    "PLP imp,AND imm,ROL acc,ILL imm,BIT abs,AND abs,ROL abs,ROLAND abs",
    "BMI rel,AND izy,ILL imp,ROLAND izy,NOOP imm,AND zpx,ROL zpx,ROLAND zpx,"
    "SEC imp,AND aby,NOOP imp,ROLAND aby,NOOP abs,AND abx,ROL abx,ROLAND abx",
    "RTI imp,EOR izx,ILL imp,LSREOR izx,NOOP imm,EOR zp,LSR zp,LSREOR zp,"
    "PHA imp,EOR imm,LSR acc,ANDLSR imm,JMP abs,EOR abs,LSR abs,LSREOR abs",
    "BVC rel,EOR izy,ILL imp,LSREOR izy,NOOP imm,EOR zpx,LSR zpx,LSREOR zpx,"
    "CLI imp,EOR aby,NOOP imp,LSREOR aby,NOOP abs,EOR abx,LSR abx,LSREOR abx",
    "RTS imp,ADC izx,ILL imp,RORADC izx,NOOP imm,ADC zp,ROR zp,RORADC zp,"
    "PLA imp,ADC imm,ROR acc,ILL imm,JMP ind,ADC abs,ROR abs,RORADC abs",
    "BVS rel,ADC izy,ILL imp,RORADC izy,NOOP imm,ADC zpx,ROR zpx,RORADC zpx,"
    "SEI imp,ADC aby,NOOP imp,RORADC aby,NOOP abs,ADC abx,ROR abx,RORADC abx",
    "NOOP imm,STA izx,NOOP imm,ILL izx,STY zp,STA zp,STX zp,STANDX zp,"
    "DEY imp,NOOP imm,TXA imp,ILL imm,STY abs,STA abs,STX abs,STANDX abs",
    "BCC rel,STA izy,ILL imp,ILL izy,STY zpx,STA zpx,STX zpy,STANDX zpy,"
    "TYA imp,STA aby,TXS imp,SHS:A&X->S aby,ANDY+HI+1 abx,STA abx,ANDX+HI+1 aby,ANDA+X+HI+1 aby",
    "LDY imm,LDA izx,LDX imm,LDAX izx,LDY zp,LDA zp,LDX zp,LDAX zp,"
    "TAY imp,LDA imm,TAX imp,ANDTAX imm,LDY abs,LDA abs,LDX abs,LDAX abs",
    "BCS rel,LDA izy,ILL imp,LDAX izy,LDY zpx,LDA zpx,LDX zpy,LDAX zpy,"
    "CLV imp,LDA aby,TSX imp,ILL aby,LDY abx,LDA abx,LDX aby,LDAX aby",
    "CPY imm,CMP izx,NOOP imm,DECCMP izx,CPY zp,CMP zp,DEC zp,DECCMP zp,"
    "INY imp,CMP imm,DEX imp,ILL imm,CPY abs,CMP abs,DEC abs,DECCMP abs",
    "BNE rel,CMP izy,ILL imp,DECCMP izy,NOOP imm,CMP zpx,DEC zpx,DECCMP zpx,"
    "CLD imp,CMP aby,NOOP imp,DECCMP aby,NOOP abs,CMP abx,DEC abx,DECCMP abx",
    "CPX imm,SBC izx,NOOP imm,INCSBC izx,CPX zp,SBC zp,INC zp,INCSBC zp,"
    "INX imp,SBC imm,NOP imp,SUB imm,CPX abs,SBC abs,INC abs,INCSBC abs",
    "BEQ rel,SBC izy,ILL imp,INCSBC izy,NOOP imm,SBC zpx,INC zpx,INCSBC zpx,"
    "SED imp,SBC aby,NOOP imp,INCSBC aby,NOOP abs,SBC abx,INC abx,INCSBC abx",
};

// The operand text and length of each form for the operand bytes $12 $34.
const std::pair<const char*, std::pair<const char*, int>> OPERAND_FORMS[] = {
    {"imp", {"", 1}},          {"acc", {"A", 1}},          {"imm", {"#$12", 2}},
    {"zp", {"$12", 2}},        {"zpx", {"$12,X", 2}},      {"zpy", {"$12,Y", 2}},
    {"abs", {"$3412", 3}},     {"abx", {"$3412,X", 3}},    {"aby", {"$3412,Y", 3}},
    {"izx", {"($12,X)", 2}},   {"izy", {"($12),Y", 2}},    {"ind", {"($3412)", 3}},
    {"rel", {"+18", 2}},
};

// Walks the sixteen rows of OPCODE_MAP, where an entry's position is the low half of its opcode:
// entry 9 of row $A is "LDA imm", opcode $A9. The operand bytes are the same for all of them, so
// the form name alone selects the expected operand text and length from OPERAND_FORMS.
TEST_F(Disassembler, EveryOpcodeHasItsMnemonicOperandFormAndLength) {
    for (int high = 0; high < 16; high++) {
        std::string row = OPCODE_MAP[high];
        int low = 0;
        // `at` moves to one past each comma. After the last entry `end` is row.size(), so `at`
        // becomes row.size() + 1 and the loop ends with `low` equal to the number of entries.
        for (size_t at = 0; at <= row.size(); low++) {
            size_t end = row.find(',', at);
            if (end == std::string::npos) end = row.size();
            const std::string entry = row.substr(at, end - at);
            at = end + 1;
            // A seventeenth entry must stop here: a `low` of 16 would set a bit in the high half
            // of the opcode and test an opcode of another row.
            ASSERT_LT(low, 16) << "row " << high;
            const uint8_t opcode = uint8_t(high << 4 | low);
            const size_t blank = entry.find(' ');
            const std::string mnemonic = entry.substr(0, blank), form = entry.substr(blank + 1);
            const auto* known = std::find_if(std::begin(OPERAND_FORMS), std::end(OPERAND_FORMS),
                                             [&](const auto& f) { return form == f.first; });
            // This has to be an ASSERT, since `known` is dereferenced below and the end of the
            // array holds no entry.
            ASSERT_NE(known, std::end(OPERAND_FORMS)) << entry;
            poke(0x1000, {opcode, 0x12, 0x34});
            char text[80];
            EXPECT_EQ(dis_format(0x1000, text, sizeof text), known->second.second) << entry;
            // The comment, where there is one, follows a second TAB.
            std::string shown = text;
            // The search starts behind the first TAB. "LDA\t$12\t=$77" is cut to "LDA\t$12";
            // without a second TAB find gives npos and substr keeps the whole line.
            const size_t comment = shown.find('\t', shown.find('\t') + 1);
            EXPECT_EQ(shown.substr(0, comment), mnemonic + "\t" + known->second.first)
                << "opcode $" << std::hex << int(opcode);
        }
        // Catches a row with too few entries, which the check inside the loop lets through.
        EXPECT_EQ(low, 16) << "row " << high;
    }
}

// A listing keeps step with the processor: every opcode shows as many operand bytes as the
// processor takes, and its length is the one the processor steps.
TEST_F(Disassembler, EveryOpcodeShowsTheOperandBytesTheProcessorTakes) {
    // The counter has to be wider than a byte: a uint8_t would go from 255 back to 0 and the loop
    // would not end.
    for (int opcode = 0; opcode < 256; opcode++) {
        poke(0x1000, {uint8_t(opcode), 0x12, 0x34});
        char text[80];
        const int length = dis_format(0x1000, text, sizeof text);
        const std::string shown = text;
        const size_t start = shown.find('\t') + 1;
        // Takes the text between the first and second TAB. With no second TAB the count becomes
        // very large, and substr stops at the end of the string.
        const std::string operand = shown.substr(start, shown.find('\t', start) - start);
        int bytes = 0;
        // The operand bytes $12 $34 can be recognised in the text: "$3412" uses both, while "$12"
        // uses one, also inside "#$12" or "($12),Y". A branch shows its offset in decimal, so $12
        // appears as +18. Anything else, such as "A" or an empty operand, counts as none.
        if (operand.find("$3412") != std::string::npos) bytes = 2;
        else if (operand.find("$12") != std::string::npos || operand == "+18") bytes = 1;
        // The processor's own opcode table supplies the expected length. LDA $3412 shows two
        // operand bytes, so with the opcode it must come to 3, both as counted from the text and
        // as returned by dis_format.
        const int expected = cpu_mode_length(CPU_OPCODES[opcode].mode);
        EXPECT_EQ(bytes + 1, expected) << "opcode $" << std::hex << opcode << ": " << shown;
        EXPECT_EQ(length, expected) << "opcode $" << std::hex << opcode;
    }
}

// RTS resumes one past the address on the stack. With S = $F0 the next bytes pulled are $01F1 and
// $01F2, holding $A7E9, so the comment must show $A7EA.
TEST_F(Disassembler, StackCommentsOfReturns) {
    poke(0x1000, {0x60});
    cpu_s = 0xF0;
    poke(0x01F1, {0xE9, 0xA7});
    char text[80];
    dis_format(0x1000, text, sizeof text);
    EXPECT_STREQ(text, "RTS\t\t=$A7EA");
    // S = $FF wraps to the stack page's first two bytes; RTI with S = $FE skips the status there.
    cpu_s = 0xFF;
    poke(0x0100, {0x34, 0x12});
    dis_format(0x1000, text, sizeof text);
    EXPECT_STREQ(text, "RTS\t\t=$1235");
    // RTI takes the stored address as it is: the same two bytes that gave $1235 for RTS give $1234
    // here.
    poke(0x1000, {0x40});
    cpu_s = 0xFE;
    EXPECT_EQ(dis_format(0x1000, text, sizeof text), 1);
    EXPECT_STREQ(text, "RTI\t\t=$1234");
}

// The 6502 does not carry into the high byte of the pointer: for JMP ($20FF) the low byte comes
// from $20FF and the high byte from $2000. Reading the latter from $2100 would show $5634 instead
// of $1234.
TEST_F(Disassembler, IndirectJumpPointerStaysInItsPage) {
    poke(0x1000, {0x6C, 0xFF, 0x20});
    poke(0x20FF, {0x34});
    poke(0x2000, {0x12});
    poke(0x2100, {0x56});
    char text[80];
    EXPECT_EQ(dis_format(0x1000, text, sizeof text), 3);
    EXPECT_STREQ(text, "JMP\t($20FF)\t=$1234");
}

// Sixteen-bit sums drop their carry. The branch at $FFFE is followed by address $0000, so +16
// leads to $0010; $FFF0 + $20 is $10010, which becomes $0010 and shows the $5A stored there.
TEST_F(Disassembler, AddressesWrapAtTheTopOfMemory) {
    char text[80];
    poke(0xFFFE, {0x10, 0x10});
    dis_format(0xFFFE, text, sizeof text);
    EXPECT_STREQ(text, "BPL\t+16\t=$0010");

    cpu_x = 0x20;
    poke(0x1000, {0xBD, 0xF0, 0xFF});
    poke(0x0010, {0x5A});
    dis_format(0x1000, text, sizeof text);
    EXPECT_STREQ(text, "LDA\t$FFF0,X\t=[$0010]=$5A");

    // Operand bytes past $FFFF come from $0000 and $0001 (the port's DDR and data bytes).
    poke(0xFFFF, {0xAD});
    // This test pokes just the opcode. The expected $302F needs $2F at $0000 as the low byte and
    // $30 at $0001 as the high byte.
    dis_format(0xFFFF, text, sizeof text);
    EXPECT_STREQ(text, "LDA\t$302F\t=$00");
}

// The expected $37 is the byte stored in mem_ram[1] below, so a comment that read $01 through the
// map could differ from it.
TEST_F(Disassembler, ZeroPageCommentsComeFromTheRamArray) {
    // Through the map, $01 reads the port as the pins see it; the comment shows the stored byte.
    mem_ram[0] = 0x2F;
    mem_ram[1] = 0x37;
    mem_select_config();
    poke(0x1000, {0xA5, 0x01});
    char text[80];
    dis_format(0x1000, text, sizeof text);
    EXPECT_STREQ(text, "LDA\t$01\t=$37");
}

TEST_F(Disassembler, ReadsGoThroughTheMemoryMap) {
    // The standard map: $E000 shows the KERNAL image, not the RAM below it.
    mem_ram[1] = 0x37;
    // Storing into the array does not switch the map by itself; this call applies the new port
    // value, and without it the reads at $E000 would use the earlier configuration.
    mem_select_config();
    mem_kernal_rom[0] = 0x4C;
    mem_kernal_rom[1] = 0x00;
    mem_kernal_rom[2] = 0xE0;
    // The RAM byte is a decoy: read from there, the instruction would be a NOP of length 1 instead
    // of the three-byte JMP from the ROM.
    mem_ram[0xE000] = 0xEA;
    // dis_instruction prints its text instead of filling a buffer, so the test captures stdout to
    // compare it; the returned length is checked as for dis_format.
    testing::internal::CaptureStdout();
    EXPECT_EQ(dis_instruction(0xE000), 3);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "JMP\t$E000");
}

}  // namespace
}  // namespace monitor_test
