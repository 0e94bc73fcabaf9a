// The disassembler: one 6510 instruction as text, with the program's own names for the
// undocumented opcodes and the emulator trap, and a comment with the value it would touch.
#include <cstdarg>
#include <cstdio>

#include "core/cpu.h"
#include "core/mem.h"
#include "drive/1541/d1541.h"
#include "drive/serial/iec.h"
#include "monitor/mon.h"

namespace {

// Turns the instruction at an address into text: a table indexed by the opcode byte gives the
// mnemonic, the operand form and the kind of comment. The formatter selects a machine, C64 or
// 1541, reads the opcode and two more bytes, then appends mnemonic, operand and comment to a
// bounded buffer. The helpers that fetch values for the comment find the machine through one
// shared pointer, so it has to be set before they run. The public functions differ only in the
// machine they pass and in whether the text goes to a buffer or to standard output.
enum DisOperandForm : uint8_t { IMP, ACC, IMM, ZP, ZPX, ZPY, ABS, ABX, ABY, IZX, IZY, IND, REL };
// Kept apart from the operand form because the same form can need a value or none: JMP $1234 and
// LDA $1234 are both ABS, but only the load shows the byte at $1234. Both enums are unscoped, so a
// new name here must not repeat one of the operand forms.
enum DisComment : uint8_t {
    NONE,   // no comment
    SHOW,   // the comment of the operand form
    RTS,    // the return address on the stack, plus 1
    RTI,    // the return address above the pushed status
    TRAP,   // the trap's name
};

struct DisOpcode {
    const char* mnemonic;
    // Selects how the operand is printed and, with SHOW, how its value is found. It has no part in
    // the returned length.
    DisOperandForm form;
    DisComment comment;
};

// "ILL" names undocumented opcodes this table gives no name of their own; each still shows its
// operand, since the processor takes it.
const DisOpcode DisOpcodeTable[256] = {
    {"BRK", IMP, NONE}, {"ORA", IZX, SHOW}, {"Emul", IMM, TRAP}, {"ASLORA", IZX, SHOW},   // 00
    {"NOOP", IMM, NONE}, {"ORA", ZP, SHOW}, {"ASL", ZP, SHOW}, {"ASLORA", ZP, SHOW},   // 04
    {"PHP", IMP, NONE}, {"ORA", IMM, NONE}, {"ASL", ACC, NONE}, {"ANDN->C", IMM, NONE},   // 08
    {"NOOP", ABS, NONE}, {"ORA", ABS, SHOW}, {"ASL", ABS, SHOW}, {"ASLORA", ABS, SHOW},   // 0C
    {"BPL", REL, SHOW}, {"ORA", IZY, SHOW}, {"ILL", IMP, NONE}, {"ASLORA", IZY, SHOW},   // 10
    {"NOOP", IMM, NONE}, {"ORA", ZPX, SHOW}, {"ASL", ZPX, SHOW}, {"ASLORA", ZPX, SHOW},   // 14
    {"CLC", IMP, NONE}, {"ORA", ABY, SHOW}, {"NOOP", IMP, NONE}, {"ASLORA", ABY, SHOW},   // 18
    {"NOOP", ABS, NONE}, {"ORA", ABX, SHOW}, {"ASL", ABX, SHOW}, {"ASLORA", ABX, SHOW},   // 1C
    {"JSR", ABS, NONE}, {"AND", IZX, SHOW}, {"ILL", IMP, NONE}, {"ROLAND", IZX, SHOW},   // 20
    {"BIT", ZP, SHOW}, {"AND", ZP, SHOW}, {"ROL", ZP, SHOW}, {"ROLAND", ZP, SHOW},   // 24
    {"PLP", IMP, NONE}, {"AND", IMM, NONE}, {"ROL", ACC, NONE}, {"ILL", IMM, NONE},   // 28
    {"BIT", ABS, SHOW}, {"AND", ABS, SHOW}, {"ROL", ABS, SHOW}, {"ROLAND", ABS, SHOW},   // 2C
    {"BMI", REL, SHOW}, {"AND", IZY, SHOW}, {"ILL", IMP, NONE}, {"ROLAND", IZY, SHOW},   // 30
    {"NOOP", IMM, NONE}, {"AND", ZPX, SHOW}, {"ROL", ZPX, SHOW}, {"ROLAND", ZPX, SHOW},   // 34
    {"SEC", IMP, NONE}, {"AND", ABY, SHOW}, {"NOOP", IMP, NONE}, {"ROLAND", ABY, SHOW},   // 38
    {"NOOP", ABS, NONE}, {"AND", ABX, SHOW}, {"ROL", ABX, SHOW}, {"ROLAND", ABX, SHOW},   // 3C
    {"RTI", IMP, RTI}, {"EOR", IZX, SHOW}, {"ILL", IMP, NONE}, {"LSREOR", IZX, SHOW},   // 40
    {"NOOP", IMM, NONE}, {"EOR", ZP, SHOW}, {"LSR", ZP, SHOW}, {"LSREOR", ZP, SHOW},   // 44
    {"PHA", IMP, NONE}, {"EOR", IMM, NONE}, {"LSR", ACC, NONE}, {"ANDLSR", IMM, NONE},   // 48
    {"JMP", ABS, NONE}, {"EOR", ABS, SHOW}, {"LSR", ABS, SHOW}, {"LSREOR", ABS, SHOW},   // 4C
    {"BVC", REL, SHOW}, {"EOR", IZY, SHOW}, {"ILL", IMP, NONE}, {"LSREOR", IZY, SHOW},   // 50
    {"NOOP", IMM, NONE}, {"EOR", ZPX, SHOW}, {"LSR", ZPX, SHOW}, {"LSREOR", ZPX, SHOW},   // 54
    {"CLI", IMP, NONE}, {"EOR", ABY, SHOW}, {"NOOP", IMP, NONE}, {"LSREOR", ABY, SHOW},   // 58
    {"NOOP", ABS, NONE}, {"EOR", ABX, SHOW}, {"LSR", ABX, SHOW}, {"LSREOR", ABX, SHOW},   // 5C
    {"RTS", IMP, RTS}, {"ADC", IZX, SHOW}, {"ILL", IMP, NONE}, {"RORADC", IZX, SHOW},   // 60
    {"NOOP", IMM, NONE}, {"ADC", ZP, SHOW}, {"ROR", ZP, SHOW}, {"RORADC", ZP, SHOW},   // 64
    {"PLA", IMP, NONE}, {"ADC", IMM, NONE}, {"ROR", ACC, NONE}, {"ILL", IMM, NONE},   // 68
    {"JMP", IND, SHOW}, {"ADC", ABS, SHOW}, {"ROR", ABS, SHOW}, {"RORADC", ABS, SHOW},   // 6C
    {"BVS", REL, SHOW}, {"ADC", IZY, SHOW}, {"ILL", IMP, NONE}, {"RORADC", IZY, SHOW},   // 70
    {"NOOP", IMM, NONE}, {"ADC", ZPX, SHOW}, {"ROR", ZPX, SHOW}, {"RORADC", ZPX, SHOW},   // 74
    {"SEI", IMP, NONE}, {"ADC", ABY, SHOW}, {"NOOP", IMP, NONE}, {"RORADC", ABY, SHOW},   // 78
    {"NOOP", ABS, NONE}, {"ADC", ABX, SHOW}, {"ROR", ABX, SHOW}, {"RORADC", ABX, SHOW},   // 7C
    {"NOOP", IMM, NONE}, {"STA", IZX, SHOW}, {"NOOP", IMM, NONE}, {"ILL", IZX, NONE},   // 80
    {"STY", ZP, SHOW}, {"STA", ZP, SHOW}, {"STX", ZP, SHOW}, {"STANDX", ZP, NONE},   // 84
    {"DEY", IMP, NONE}, {"NOOP", IMM, NONE}, {"TXA", IMP, NONE}, {"ILL", IMM, NONE},   // 88
    {"STY", ABS, SHOW}, {"STA", ABS, SHOW}, {"STX", ABS, SHOW}, {"STANDX", ABS, NONE},   // 8C
    {"BCC", REL, SHOW}, {"STA", IZY, SHOW}, {"ILL", IMP, NONE}, {"ILL", IZY, NONE},   // 90
    {"STY", ZPX, SHOW}, {"STA", ZPX, SHOW}, {"STX", ZPY, SHOW}, {"STANDX", ZPY, SHOW},   // 94
    {"TYA", IMP, NONE}, {"STA", ABY, SHOW}, {"TXS", IMP, NONE}, {"SHS:A&X->S", ABY, SHOW},   // 98
    {"ANDY+HI+1", ABX, NONE}, {"STA", ABX, SHOW}, {"ANDX+HI+1", ABY, NONE}, {"ANDA+X+HI+1", ABY, NONE},   // 9C
    {"LDY", IMM, NONE}, {"LDA", IZX, SHOW}, {"LDX", IMM, NONE}, {"LDAX", IZX, SHOW},   // A0
    {"LDY", ZP, SHOW}, {"LDA", ZP, SHOW}, {"LDX", ZP, SHOW}, {"LDAX", ZP, SHOW},   // A4
    {"TAY", IMP, NONE}, {"LDA", IMM, NONE}, {"TAX", IMP, NONE}, {"ANDTAX", IMM, NONE},   // A8
    {"LDY", ABS, SHOW}, {"LDA", ABS, SHOW}, {"LDX", ABS, SHOW}, {"LDAX", ABS, SHOW},   // AC
    {"BCS", REL, SHOW}, {"LDA", IZY, SHOW}, {"ILL", IMP, NONE}, {"LDAX", IZY, SHOW},   // B0
    {"LDY", ZPX, SHOW}, {"LDA", ZPX, SHOW}, {"LDX", ZPY, SHOW}, {"LDAX", ZPY, SHOW},   // B4
    {"CLV", IMP, NONE}, {"LDA", ABY, SHOW}, {"TSX", IMP, NONE}, {"ILL", ABY, NONE},   // B8
    {"LDY", ABX, SHOW}, {"LDA", ABX, SHOW}, {"LDX", ABY, SHOW}, {"LDAX", ABY, SHOW},   // BC
    {"CPY", IMM, NONE}, {"CMP", IZX, SHOW}, {"NOOP", IMM, NONE}, {"DECCMP", IZX, SHOW},   // C0
    {"CPY", ZP, SHOW}, {"CMP", ZP, SHOW}, {"DEC", ZP, SHOW}, {"DECCMP", ZP, SHOW},   // C4
    {"INY", IMP, NONE}, {"CMP", IMM, NONE}, {"DEX", IMP, NONE}, {"ILL", IMM, NONE},   // C8
    {"CPY", ABS, SHOW}, {"CMP", ABS, SHOW}, {"DEC", ABS, SHOW}, {"DECCMP", ABS, SHOW},   // CC
    {"BNE", REL, SHOW}, {"CMP", IZY, SHOW}, {"ILL", IMP, NONE}, {"DECCMP", IZY, SHOW},   // D0
    {"NOOP", IMM, NONE}, {"CMP", ZPX, SHOW}, {"DEC", ZPX, SHOW}, {"DECCMP", ZPX, SHOW},   // D4
    {"CLD", IMP, NONE}, {"CMP", ABY, SHOW}, {"NOOP", IMP, NONE}, {"DECCMP", ABY, SHOW},   // D8
    {"NOOP", ABS, NONE}, {"CMP", ABX, SHOW}, {"DEC", ABX, SHOW}, {"DECCMP", ABX, SHOW},   // DC
    {"CPX", IMM, NONE}, {"SBC", IZX, SHOW}, {"NOOP", IMM, NONE}, {"INCSBC", IZX, NONE},   // E0
    {"CPX", ZP, SHOW}, {"SBC", ZP, SHOW}, {"INC", ZP, SHOW}, {"INCSBC", ZP, NONE},   // E4
    {"INX", IMP, NONE}, {"SBC", IMM, NONE}, {"NOP", IMP, NONE}, {"SUB", IMM, NONE},   // E8
    {"CPX", ABS, SHOW}, {"SBC", ABS, SHOW}, {"INC", ABS, SHOW}, {"INCSBC", ABS, NONE},   // EC
    {"BEQ", REL, SHOW}, {"SBC", IZY, SHOW}, {"ILL", IMP, NONE}, {"INCSBC", IZY, NONE},   // F0
    {"NOOP", IMM, NONE}, {"SBC", ZPX, SHOW}, {"INC", ZPX, SHOW}, {"INCSBC", ZPX, NONE},   // F4
    {"SED", IMP, NONE}, {"SBC", ABY, SHOW}, {"NOOP", IMP, NONE}, {"INCSBC", ABY, NONE},   // F8
    {"NOOP", ABS, NONE}, {"SBC", ABX, SHOW}, {"INC", ABX, SHOW}, {"INCSBC", ABX, NONE},   // FC
};

// The machine whose code is shown: its reads with their side effects, the RAM array that zero
// page and the stack page come from, and its index and stack registers.
struct DisMachine {
    // Called through read_byte, which has already cut the address to 16 bits.
    uint8_t (*read)(uint32_t address);
    // Also passed to mon_stack_word, which indexes it from $0100 to $01FF.
    const uint8_t* ram;
    // A pointer rather than a copy, so X, Y and S are those the machine holds when the text is
    // made.
    const CpuRegisters* regs;
};
uint8_t c64_read(uint32_t address) { return mem_read(address); }
const DisMachine DIS_C64 = {c64_read, mem_ram, &cpu_regs};
const DisMachine DIS_DRIVE = {d1541_read_byte, d1541_ram, &d1541_cpu};
// Set by format_on at the start of each call and left at that machine afterwards. ram_byte,
// read_byte and the comment helpers depend on it, so calling them outside format_on would use
// whichever machine came last.
const DisMachine* dis_on = &DIS_C64;

// Zero page and the stack page come from the RAM array itself, not through the memory map.
uint8_t ram_byte(uint32_t address) { return dis_on->ram[address & 0xFFFF]; }
// The mask lets callers add offsets freely: an instruction at $FFFF takes its operand bytes from
// $0000 and $0001.
uint8_t read_byte(uint32_t address) { return dis_on->read(address & 0xFFFF); }
// Both bytes stay in zero page, as on the processor: a pointer at $FF has its low byte at $FF and
// its high byte at $00. Callers may pass a sum above $FF, since it is masked here.
uint32_t zp_word(uint32_t zp) { return ram_byte(zp & 0xFF) | ram_byte((zp + 1) & 0xFF) << 8; }

// A cursor over the caller's buffer. With a nonzero size, used stays below size, leaving room for
// the terminating zero.
struct TextOut {
    char* text;
    size_t size;
    size_t used;
};

// Appends formatted text and cuts off what does not fit. The attribute has the compiler check the
// arguments against the format string.
__attribute__((format(printf, 2, 3))) void put(TextOut* out, const char* format, ...) {
    // A buffer of size 0 ends here, before the pointer is used and before size - 1 further down
    // could wrap round.
    if (out->used >= out->size) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out->text + out->used, out->size - out->used, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, not what was stored, and a
    // negative number on failure, which must not move the cursor.
    if (n > 0) out->used += size_t(n);
    // With size 8 and used 5, a six-character text stores two characters and the zero but makes
    // used 11. Setting it to 7 puts the cursor on that zero, so later calls add nothing.
    if (out->used >= out->size) out->used = out->size - 1;
}

// "[$%04X]=$%02X": an effective address and the byte read there.
void put_effective(TextOut* out, uint32_t address) {
    // Indexing can run past the top of memory: $FFF0 plus X=$20 is $10010, shown and read as
    // $0010.
    address &= 0xFFFF;
    put(out, "[$%04X]=$%02X", address, read_byte(address));
}

// Prints the value behind the operand from the registers and memory as they are now, before the
// instruction runs. For a store this is therefore the old content, not the byte to be written.
void put_form_comment(TextOut* out, DisOperandForm form, uint32_t address, uint8_t lo, uint32_t word) {
    switch (form) {
    case ZP: put(out, "$%02X", ram_byte(lo)); break;
    // Zero-page indexing wraps within the page: $F0 with X=$20 reads $10, not $0110.
    case ZPX: put(out, "$%02X", ram_byte((lo + dis_on->regs->x) & 0xFF)); break;
    case ZPY: put(out, "$%02X", ram_byte((lo + dis_on->regs->y) & 0xFF)); break;
    // This read goes through the memory map, so showing LDA $DC0D reads the CIA's interrupt
    // register, which clears it. mon_show_registers saves and restores such registers around its
    // call for this reason.
    case ABS: put(out, "$%02X", read_byte(word)); break;
    case ABX: put_effective(out, word + dis_on->regs->x); break;
    case ABY: put_effective(out, word + dis_on->regs->y); break;
    // X is added before the pointer is fetched, and zp_word wraps the sum. In the next form Y is
    // added to the fetched pointer instead and may carry into its high byte.
    case IZX: put_effective(out, zp_word(lo + dis_on->regs->x)); break;
    case IZY: put_effective(out, zp_word(lo) + dis_on->regs->y); break;
    case IND: {
        // The pointer's high byte comes from the same page: the 6502 does not carry into it.
        uint32_t high = (word & 0xFF00) + ((word + 1) & 0xFF);
        put(out, "$%04X", read_byte(word) | read_byte(high) << 8);
        break;
    }
    // The offset is signed and counts from the instruction after the two-byte branch: at $1000,
    // $FE is -2 and gives $1000, a branch to itself.
    case REL: put(out, "$%04X", (address + 2 + int8_t(lo)) & 0xFFFF); break;
    default: break;
    }
}

// Returns the instruction's length in bytes, not the number of characters, so a caller cannot tell
// from it that the text was cut.
int format_on(const DisMachine* machine, uint32_t address, char* text, size_t size) {
    dis_on = machine;
    TextOut out{text, size, 0};
    if (size) text[0] = '\0';
    address &= 0xFFFF;
    const uint8_t opcode = read_byte(address);
    const DisOpcode& row = DisOpcodeTable[opcode];
    // Both following bytes are read whatever the opcode, so even a one-byte instruction causes the
    // side effects of reading the two addresses after it.
    uint8_t lo = read_byte(address + 1);
    uint32_t word = lo | read_byte(address + 2) << 8;

    put(&out, "%s\t", row.mnemonic);
    switch (row.form) {
    case ACC: put(&out, "A"); break;
    case IMM: put(&out, "#$%02X", lo); break;
    case ZP: put(&out, "$%02X", lo); break;
    case ZPX: put(&out, "$%02X,X", lo); break;
    case ZPY: put(&out, "$%02X,Y", lo); break;
    case ABS: put(&out, "$%04X", word); break;
    case ABX: put(&out, "$%04X,X", word); break;
    case ABY: put(&out, "$%04X,Y", word); break;
    case IZX: put(&out, "($%02X,X)", lo); break;
    case IZY: put(&out, "($%02X),Y", lo); break;
    case IND: put(&out, "($%04X)", word); break;
    // The width of 3 includes the sign, so 5 prints as +05 and -2 as -02; the target address
    // itself appears in the comment.
    case REL: put(&out, "%+03d", int(int8_t(lo))); break;
    default: break;
    }

    switch (row.comment) {
    case NONE: break;
    case SHOW:
        // The equals sign is written first, so a row marked SHOW needs a form that
        // put_form_comment handles, or nothing would follow it.
        put(&out, "\t=");
        put_form_comment(&out, row.form, address, lo, word);
        break;
    // S points at the next free byte, so the pulled word starts at S+1. JSR pushes the address of
    // its own last byte, hence the plus 1: a stacked $C002 shows as $C003.
    case RTS: put(&out, "\t=$%04X", (mon_stack_word(machine->ram, machine->regs->s + 1u) + 1) & 0xFFFF); break;
    // S+1 holds the status, so the address starts at S+2. Interrupts push the exact address to
    // resume at, so nothing is added.
    case RTI: put(&out, "\t=$%04X", mon_stack_word(machine->ram, machine->regs->s + 2u)); break;
    // The byte after the trap opcode is the trap's number.
    case TRAP: put(&out, "\t=(%s)", iec_trap_name(lo)); break;
    }
    // The length the processor steps, which the operand form above shows.
    return cpu_mode_length(CPU_OPCODES[opcode].mode);
}

int print_on(const DisMachine* machine, uint32_t address) {
    char text[80];
    int length = format_on(machine, address, text, sizeof text);
    // No newline is added; the callers in the listing and register views print their own.
    fputs(text, stdout);
    return length;
}

}  // namespace

int dis_format(uint32_t address, char* text, size_t size) { return format_on(&DIS_C64, address, text, size); }
int dis_drive_format(uint32_t address, char* text, size_t size) { return format_on(&DIS_DRIVE, address, text, size); }
int dis_instruction(uint32_t address) { return print_on(&DIS_C64, address); }
int dis_drive_instruction(uint32_t address) { return print_on(&DIS_DRIVE, address); }
