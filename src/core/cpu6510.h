// The 6510 instruction set, written once. The C64's processor, the 1541's processor and the
// flat-RAM test bus are instances of this code over their own machine type, which supplies
// the registers, the clock, memory access and what happens at the end of an instruction.
//
// A run holds the registers and the clock in locals of one dispatch loop. They are stored to
// regs() and clock() before every call into the machine's slow paths below and taken back after
// it; the fast paths never see them.
//
// A machine type M provides these static members:
//   CpuRegisters& regs();                 the processor's registers outside a run and during
//                                         the slow calls; irq_line is never held in a local
//   uint32_t& clock();                    the cycle counter every instruction advances
//   uint32_t due();                       the clock value from which next() must run after an
//                                         instruction (0: after every one); read at the start
//                                         of a run and after every slow call; a constant
//                                         expression where it never changes
// Fast paths: plain storage, inline; they must not look at the registers or the clock.
//   const uint8_t* code(uint16_t pc);     four readable bytes: the opcode and the two bytes
//                                         after it, straight from storage; nullptr sends the
//                                         fetch through fetch(pc)
//   const uint8_t* read_direct(uint32_t address);   where a read of the address is taken from
//                                         without side effects, or nullptr for read(address);
//                                         indexed addresses reach up to $100FE
//   uint8_t* write_direct(uint32_t address);   where a store lands without side effects, or
//                                         nullptr for write(address, value)
//   uint8_t zp_read(uint8_t address);     zero page, also the pointers of (zp,X) and (zp),Y
//   bool zp_write(uint8_t address, uint8_t value);   true asks for zp_stored(address) once the
//                                         store is made
//   bool ram_store(uint16_t address, uint8_t value); $93's store straight into RAM; true as above
//   uint8_t* ram();                       the stack lives at ram() + $0100
//   uint16_t vector(uint16_t address);    the interrupt and reset vectors
// Slow paths, with the registers and the clock in regs() and clock(), which they may read and
// change:
//   uint32_t fetch(uint16_t pc);          opcode and the two bytes after it, opcode in bits 0-7
//   uint8_t read(uint32_t address);       the accesses the fast paths leave
//   void write(uint32_t address, uint8_t value);
//   void modify(uint32_t address, F change);       read-modify-write: one lookup, one read,
//                                                  one write of change(byte)
//   void zp_stored(uint16_t address);     after a store zp_write or ram_store asked for
//   bool next();                          the end of an instruction once the clock has reached
//                                         due(); false leaves the run loop
//   bool trap(uint8_t number);            the emulator trap $02 n; false leaves the run loop
//   bool jam();                           a JAM opcode; false leaves the run loop
//   static constexpr bool CLV_SETS_V;     the 1541 sets V on CLV
//
// The run loop keeps each register in a machine register of its own. GCC would merge the field
// copies of its slow paths into word or vector moves and so carry the registers packed in
// words through the whole loop: the files that instantiate the run loop are compiled without
// those two transformations (CMakeLists.txt). Clang is told the machine register of each
// (cpu6510_hold_registers). regs(), clock(), due() and the fast paths are called in every
// opcode's code: a machine marks them always_inline, so that the inliner's size limits on the
// one large run function never turn them into calls (link-time optimisation otherwise does).
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

// The dispatch loop jumps through a table of label addresses (labels as values).
#if !defined(__GNUC__)
#error "the 6510 interpreter needs labels as values (GCC or Clang)"
#endif

struct CpuRegisters {
    uint8_t a;             // accumulator
    uint8_t x, y;          // index registers
    uint8_t s;             // stack pointer: the stack is RAM $0100 + s
    uint16_t pc;           // address of the instruction being executed until it has finished
    uint8_t p;             // status byte; live bits V (6), D (3), I (2); 4 and 5 as last pulled
    uint8_t carry;         // C: 0 or 1
    uint8_t zero_result;   // Z is set when this is 0
    uint8_t sign_result;   // N is bit 7 of this
    uint32_t ir;           // opcode in bits 0-7, the two bytes after it in bits 8-23
    uint8_t irq_line;      // 1 while an IRQ is pending
};

constexpr uint8_t CPU_FLAG_C = 0x01;
constexpr uint8_t CPU_FLAG_Z = 0x02;
constexpr uint8_t CPU_FLAG_I = 0x04;
constexpr uint8_t CPU_FLAG_D = 0x08;
constexpr uint8_t CPU_FLAG_B = 0x10;
constexpr uint8_t CPU_FLAG_U = 0x20;
constexpr uint8_t CPU_FLAG_V = 0x40;
constexpr uint8_t CPU_FLAG_N = 0x80;

// $02 n: the emulator's trap; each machine decides what n means, 0 leaves the run.
constexpr uint8_t EMULATOR_TRAP_OPCODE = 0x02;

constexpr uint16_t CPU_NMI_VECTOR = 0xFFFA;
constexpr uint16_t CPU_RESET_VECTOR = 0xFFFC;
constexpr uint16_t CPU_IRQ_VECTOR = 0xFFFE;   // also BRK's
constexpr uint16_t CPU_STACK_PAGE = 0x0100;
constexpr uint32_t CPU_INTERRUPT_CYCLES = 7;
constexpr uint32_t CPU_TRAP_CYCLES = 3;

enum CpuOperation : uint8_t {
    OP_ADC, OP_AND, OP_ASL, OP_BCC, OP_BCS, OP_BEQ, OP_BIT, OP_BMI, OP_BNE, OP_BPL, OP_BRK,
    OP_BVC, OP_BVS, OP_CLC, OP_CLD, OP_CLI, OP_CLV, OP_CMP, OP_CPX, OP_CPY, OP_DEC, OP_DEX,
    OP_DEY, OP_EOR, OP_INC, OP_INX, OP_INY, OP_JMP, OP_JSR, OP_LDA, OP_LDX, OP_LDY, OP_LSR,
    OP_NOP, OP_ORA, OP_PHA, OP_PHP, OP_PLA, OP_PLP, OP_ROL, OP_ROR, OP_RTI, OP_RTS, OP_SBC,
    OP_SEC, OP_SED, OP_SEI, OP_STA, OP_STX, OP_STY, OP_TAX, OP_TAY, OP_TSX, OP_TXA, OP_TXS,
    OP_TYA,
    // Undocumented: memory step, then the second instruction with the byte read back.
    OP_SLO,      // ASL, ORA
    OP_RLA,      // ROL, AND
    OP_SRE,      // LSR, EOR
    OP_RRA,      // ROR, ADC
    OP_DCP,      // DEC, CMP
    OP_ISC,      // INC, SBC
    OP_LAX,      // A := X := M
    OP_SAX,      // M := A AND X; sets N and Z, which the real chip does not
    OP_ANC,      // AND, C from bit 7
    OP_ANDLSR,   // AND of A with the byte at the zero-page address, shifted into the flags
                 // (the real chip shifts A AND imm into A)
    OP_ARR,      // (A OR imm) rotated right through C; V is kept, unlike the real chip
    OP_ANE,      // A := (A OR $EE) AND imm AND X
    OP_LXA,      // A := X := imm AND A AND the cycle counter's low byte
    OP_SBX,      // X := (A AND X) - imm; N and Z from X + 1, unlike the real chip
    OP_SHA,      // M := A AND X AND (high byte + 1)
    OP_SHA_RAM,  // RAM := A AND X, past the map (the real chip writes through the bus)
    OP_SHS,      // S := A AND X; M := S
    OP_SHY,      // M := A AND Y AND (high byte + 1); the real chip leaves A out
    OP_SHX,      // M := X AND (high byte + 1)
    OP_LAS,      // A := X := S := M AND A; the real chip takes S where this takes A
    OP_TRAP,     // the emulator trap $02 n
    OP_JAM,
};

enum CpuMode : uint8_t {
    AM_IMP,   // implied
    AM_ACC,   // accumulator
    AM_IMM,   // immediate
    AM_ZP,    // zero page
    AM_ZPX,   // zero page,X
    AM_ZPY,   // zero page,Y
    AM_ABS,   // absolute
    AM_ABX,   // absolute,X
    AM_ABY,   // absolute,Y
    AM_IZX,   // (zero page,X)
    AM_IZY,   // (zero page),Y
    AM_IND,   // (absolute), JMP only
    AM_REL,   // relative
};

constexpr uint16_t cpu_mode_length(CpuMode mode) {
    switch (mode) {
    case AM_IMP: case AM_ACC: return 1;
    case AM_ABS: case AM_ABX: case AM_ABY: case AM_IND: return 3;
    default: return 2;
    }
}

struct CpuOpcode {
    CpuOperation operation;
    CpuMode mode;
    uint8_t cycles;   // fixed; a taken branch costs 3 or 4 instead
};

// The opcode map: operation, addressing mode and cycles of every opcode. Indexed accesses cost
// no extra cycle when they cross a page. Unlike the real chip, $87 takes 2 cycles, $8F 3, $BF 5
// and the absolute,X NOPs 5.
inline constexpr CpuOpcode CPU_OPCODES[256] = {
    // $00-$0F
    {OP_BRK, AM_IMP, 7}, {OP_ORA, AM_IZX, 6}, {OP_TRAP, AM_IMM, 0}, {OP_SLO, AM_IZX, 8},
    {OP_NOP, AM_ZP, 3},  {OP_ORA, AM_ZP, 3},  {OP_ASL, AM_ZP, 5},   {OP_SLO, AM_ZP, 5},
    {OP_PHP, AM_IMP, 3}, {OP_ORA, AM_IMM, 2}, {OP_ASL, AM_ACC, 2},  {OP_ANC, AM_IMM, 2},
    {OP_NOP, AM_ABS, 4}, {OP_ORA, AM_ABS, 4}, {OP_ASL, AM_ABS, 6},  {OP_SLO, AM_ABS, 6},
    // $10-$1F
    {OP_BPL, AM_REL, 2}, {OP_ORA, AM_IZY, 5}, {OP_JAM, AM_IMP, 0},  {OP_SLO, AM_IZY, 8},
    {OP_NOP, AM_ZPX, 4}, {OP_ORA, AM_ZPX, 4}, {OP_ASL, AM_ZPX, 6},  {OP_SLO, AM_ZPX, 6},
    {OP_CLC, AM_IMP, 2}, {OP_ORA, AM_ABY, 4}, {OP_NOP, AM_IMP, 2},  {OP_SLO, AM_ABY, 7},
    {OP_NOP, AM_ABX, 5}, {OP_ORA, AM_ABX, 4}, {OP_ASL, AM_ABX, 7},  {OP_SLO, AM_ABX, 7},
    // $20-$2F
    {OP_JSR, AM_ABS, 6}, {OP_AND, AM_IZX, 6}, {OP_JAM, AM_IMP, 0},  {OP_RLA, AM_IZX, 8},
    {OP_BIT, AM_ZP, 3},  {OP_AND, AM_ZP, 3},  {OP_ROL, AM_ZP, 5},   {OP_RLA, AM_ZP, 5},
    {OP_PLP, AM_IMP, 4}, {OP_AND, AM_IMM, 2}, {OP_ROL, AM_ACC, 2},  {OP_ANC, AM_IMM, 2},
    {OP_BIT, AM_ABS, 4}, {OP_AND, AM_ABS, 4}, {OP_ROL, AM_ABS, 6},  {OP_RLA, AM_ABS, 6},
    // $30-$3F
    {OP_BMI, AM_REL, 2}, {OP_AND, AM_IZY, 5}, {OP_JAM, AM_IMP, 0},  {OP_RLA, AM_IZY, 8},
    {OP_NOP, AM_ZPX, 4}, {OP_AND, AM_ZPX, 4}, {OP_ROL, AM_ZPX, 6},  {OP_RLA, AM_ZPX, 6},
    {OP_SEC, AM_IMP, 2}, {OP_AND, AM_ABY, 4}, {OP_NOP, AM_IMP, 2},  {OP_RLA, AM_ABY, 7},
    {OP_NOP, AM_ABX, 5}, {OP_AND, AM_ABX, 4}, {OP_ROL, AM_ABX, 7},  {OP_RLA, AM_ABX, 7},
    // $40-$4F
    {OP_RTI, AM_IMP, 6}, {OP_EOR, AM_IZX, 6}, {OP_JAM, AM_IMP, 0},  {OP_SRE, AM_IZX, 8},
    {OP_NOP, AM_ZP, 3},  {OP_EOR, AM_ZP, 3},  {OP_LSR, AM_ZP, 5},   {OP_SRE, AM_ZP, 5},
    {OP_PHA, AM_IMP, 3}, {OP_EOR, AM_IMM, 2}, {OP_LSR, AM_ACC, 2},  {OP_ANDLSR, AM_IMM, 2},
    {OP_JMP, AM_ABS, 3}, {OP_EOR, AM_ABS, 4}, {OP_LSR, AM_ABS, 6},  {OP_SRE, AM_ABS, 6},
    // $50-$5F
    {OP_BVC, AM_REL, 2}, {OP_EOR, AM_IZY, 5}, {OP_JAM, AM_IMP, 0},  {OP_SRE, AM_IZY, 8},
    {OP_NOP, AM_ZPX, 4}, {OP_EOR, AM_ZPX, 4}, {OP_LSR, AM_ZPX, 6},  {OP_SRE, AM_ZPX, 6},
    {OP_CLI, AM_IMP, 2}, {OP_EOR, AM_ABY, 4}, {OP_NOP, AM_IMP, 2},  {OP_SRE, AM_ABY, 7},
    {OP_NOP, AM_ABX, 5}, {OP_EOR, AM_ABX, 4}, {OP_LSR, AM_ABX, 7},  {OP_SRE, AM_ABX, 7},
    // $60-$6F
    {OP_RTS, AM_IMP, 6}, {OP_ADC, AM_IZX, 6}, {OP_JAM, AM_IMP, 0},  {OP_RRA, AM_IZX, 8},
    {OP_NOP, AM_ZP, 3},  {OP_ADC, AM_ZP, 3},  {OP_ROR, AM_ZP, 5},   {OP_RRA, AM_ZP, 5},
    {OP_PLA, AM_IMP, 4}, {OP_ADC, AM_IMM, 2}, {OP_ROR, AM_ACC, 2},  {OP_ARR, AM_IMM, 2},
    {OP_JMP, AM_IND, 5}, {OP_ADC, AM_ABS, 4}, {OP_ROR, AM_ABS, 6},  {OP_RRA, AM_ABS, 6},
    // $70-$7F
    {OP_BVS, AM_REL, 2}, {OP_ADC, AM_IZY, 5}, {OP_JAM, AM_IMP, 0},  {OP_RRA, AM_IZY, 8},
    {OP_NOP, AM_ZPX, 4}, {OP_ADC, AM_ZPX, 4}, {OP_ROR, AM_ZPX, 6},  {OP_RRA, AM_ZPX, 6},
    {OP_SEI, AM_IMP, 2}, {OP_ADC, AM_ABY, 4}, {OP_NOP, AM_IMP, 2},  {OP_RRA, AM_ABY, 7},
    {OP_NOP, AM_ABX, 5}, {OP_ADC, AM_ABX, 4}, {OP_ROR, AM_ABX, 7},  {OP_RRA, AM_ABX, 7},
    // $80-$8F
    {OP_NOP, AM_IMM, 2}, {OP_STA, AM_IZX, 6}, {OP_NOP, AM_IMM, 2},  {OP_SAX, AM_IZX, 6},
    {OP_STY, AM_ZP, 3},  {OP_STA, AM_ZP, 3},  {OP_STX, AM_ZP, 3},   {OP_SAX, AM_ZP, 2},
    {OP_DEY, AM_IMP, 2}, {OP_NOP, AM_IMM, 2}, {OP_TXA, AM_IMP, 2},  {OP_ANE, AM_IMM, 2},
    {OP_STY, AM_ABS, 4}, {OP_STA, AM_ABS, 4}, {OP_STX, AM_ABS, 4},  {OP_SAX, AM_ABS, 3},
    // $90-$9F
    {OP_BCC, AM_REL, 2}, {OP_STA, AM_IZY, 6}, {OP_JAM, AM_IMP, 0},  {OP_SHA_RAM, AM_IZY, 6},
    {OP_STY, AM_ZPX, 4}, {OP_STA, AM_ZPX, 4}, {OP_STX, AM_ZPY, 4},  {OP_SAX, AM_ZPY, 4},
    {OP_TYA, AM_IMP, 2}, {OP_STA, AM_ABY, 5}, {OP_TXS, AM_IMP, 2},  {OP_SHS, AM_ABY, 5},
    {OP_SHY, AM_ABX, 5}, {OP_STA, AM_ABX, 5}, {OP_SHX, AM_ABY, 5},  {OP_SHA, AM_ABY, 5},
    // $A0-$AF
    {OP_LDY, AM_IMM, 2}, {OP_LDA, AM_IZX, 6}, {OP_LDX, AM_IMM, 2},  {OP_LAX, AM_IZX, 6},
    {OP_LDY, AM_ZP, 3},  {OP_LDA, AM_ZP, 3},  {OP_LDX, AM_ZP, 3},   {OP_LAX, AM_ZP, 3},
    {OP_TAY, AM_IMP, 2}, {OP_LDA, AM_IMM, 2}, {OP_TAX, AM_IMP, 2},  {OP_LXA, AM_IMM, 2},
    {OP_LDY, AM_ABS, 4}, {OP_LDA, AM_ABS, 4}, {OP_LDX, AM_ABS, 4},  {OP_LAX, AM_ABS, 4},
    // $B0-$BF
    {OP_BCS, AM_REL, 2}, {OP_LDA, AM_IZY, 5}, {OP_JAM, AM_IMP, 0},  {OP_LAX, AM_IZY, 5},
    {OP_LDY, AM_ZPX, 4}, {OP_LDA, AM_ZPX, 4}, {OP_LDX, AM_ZPY, 4},  {OP_LAX, AM_ZPY, 4},
    {OP_CLV, AM_IMP, 2}, {OP_LDA, AM_ABY, 4}, {OP_TSX, AM_IMP, 2},  {OP_LAS, AM_ABY, 4},
    {OP_LDY, AM_ABX, 4}, {OP_LDA, AM_ABX, 4}, {OP_LDX, AM_ABY, 4},  {OP_LAX, AM_ABY, 5},
    // $C0-$CF
    {OP_CPY, AM_IMM, 2}, {OP_CMP, AM_IZX, 6}, {OP_NOP, AM_IMM, 2},  {OP_DCP, AM_IZX, 8},
    {OP_CPY, AM_ZP, 3},  {OP_CMP, AM_ZP, 3},  {OP_DEC, AM_ZP, 5},   {OP_DCP, AM_ZP, 5},
    {OP_INY, AM_IMP, 2}, {OP_CMP, AM_IMM, 2}, {OP_DEX, AM_IMP, 2},  {OP_SBX, AM_IMM, 2},
    {OP_CPY, AM_ABS, 4}, {OP_CMP, AM_ABS, 4}, {OP_DEC, AM_ABS, 6},  {OP_DCP, AM_ABS, 6},
    // $D0-$DF
    {OP_BNE, AM_REL, 2}, {OP_CMP, AM_IZY, 5}, {OP_JAM, AM_IMP, 0},  {OP_DCP, AM_IZY, 8},
    {OP_NOP, AM_ZPX, 4}, {OP_CMP, AM_ZPX, 4}, {OP_DEC, AM_ZPX, 6},  {OP_DCP, AM_ZPX, 6},
    {OP_CLD, AM_IMP, 2}, {OP_CMP, AM_ABY, 4}, {OP_NOP, AM_IMP, 2},  {OP_DCP, AM_ABY, 7},
    {OP_NOP, AM_ABX, 5}, {OP_CMP, AM_ABX, 4}, {OP_DEC, AM_ABX, 7},  {OP_DCP, AM_ABX, 7},
    // $E0-$EF
    {OP_CPX, AM_IMM, 2}, {OP_SBC, AM_IZX, 6}, {OP_NOP, AM_IMM, 2},  {OP_ISC, AM_IZX, 8},
    {OP_CPX, AM_ZP, 3},  {OP_SBC, AM_ZP, 3},  {OP_INC, AM_ZP, 5},   {OP_ISC, AM_ZP, 5},
    {OP_INX, AM_IMP, 2}, {OP_SBC, AM_IMM, 2}, {OP_NOP, AM_IMP, 2},  {OP_SBC, AM_IMM, 2},
    {OP_CPX, AM_ABS, 4}, {OP_SBC, AM_ABS, 4}, {OP_INC, AM_ABS, 6},  {OP_ISC, AM_ABS, 6},
    // $F0-$FF
    {OP_BEQ, AM_REL, 2}, {OP_SBC, AM_IZY, 5}, {OP_JAM, AM_IMP, 0},  {OP_ISC, AM_IZY, 8},
    {OP_NOP, AM_ZPX, 4}, {OP_SBC, AM_ZPX, 4}, {OP_INC, AM_ZPX, 6},  {OP_ISC, AM_ZPX, 6},
    {OP_SED, AM_IMP, 2}, {OP_SBC, AM_ABY, 4}, {OP_NOP, AM_IMP, 2},  {OP_ISC, AM_ABY, 7},
    {OP_NOP, AM_ABX, 5}, {OP_SBC, AM_ABX, 4}, {OP_INC, AM_ABX, 7},  {OP_ISC, AM_ABX, 7},
};

// ---------------------------------------------------------------------------------------------
// Status byte and flags

// The status byte as PHP pushes it: bits 4 and 5 set, N, Z and C from the split flags.
template <class R> [[gnu::always_inline]] inline uint8_t cpu6510_pack_status(const R& r) {
    return uint8_t((r.p & 0x7C) | r.carry | (r.sign_result & CPU_FLAG_N) | CPU_FLAG_B | CPU_FLAG_U |
                   (r.zero_result == 0 ? CPU_FLAG_Z : 0));
}

// PLP and RTI: the byte becomes the status, and the split flags are set from it.
template <class R> [[gnu::always_inline]] inline void cpu6510_unpack_status(R& r, uint8_t status) {
    r.p = status;
    r.carry = status & CPU_FLAG_C;
    r.zero_result = (status & CPU_FLAG_Z) ? 0 : 2;
    r.sign_result = status;
}

template <class R> [[gnu::always_inline]] inline void cpu6510_set_nz(R& r, uint8_t value) {
    r.sign_result = value;
    r.zero_result = value;
}

// ---------------------------------------------------------------------------------------------
// A run's state: the registers and the clock as locals, and when the end hook is due.

// The registers as a run holds them: one word apart each, so that the compiler keeps every one
// in a machine register of its own instead of packing them into words. irq_line is not here:
// the machine's own is read where it matters.
struct Cpu6510Locals {
    alignas(4) uint8_t a;
    alignas(4) uint8_t x;
    alignas(4) uint8_t y;
    alignas(4) uint8_t s;
    alignas(4) uint16_t pc;
    alignas(4) uint8_t p;
    alignas(4) uint8_t carry;
    alignas(4) uint8_t zero_result;
    alignas(4) uint8_t sign_result;
    uint32_t ir;
};

// The clock value from which M::next() runs, as the run last read it. Clang keeps it in memory,
// where the check after each instruction reads it, so that it takes none of the few machine
// registers that cpu6510_hold_registers leaves to the opcodes' code; GCC keeps it in a local.
// A machine whose due() is a constant expression is checked against the constant.
#if defined(__clang__)
constexpr bool CPU6510_DUE_IN_MEMORY = true;
#else
constexpr bool CPU6510_DUE_IN_MEMORY = false;
#endif
template <class M> inline uint32_t cpu6510_due;
template <class M> concept Cpu6510FixedDue = requires { typename std::integral_constant<uint32_t, M::due()>; };

struct Cpu6510State {
    Cpu6510Locals r;
    uint32_t clock;
    uint32_t due;   // unused where CPU6510_DUE_IN_MEMORY
};

template <class M> [[gnu::always_inline]] inline uint32_t cpu6510_due_now(const Cpu6510State& st) {
    if constexpr (Cpu6510FixedDue<M>) return M::due();
    else if constexpr (CPU6510_DUE_IN_MEMORY) return cpu6510_due<M>;
    else return st.due;
}

// The registers a run holds, field by field between the machine's record and the locals.
template <class To, class From> [[gnu::always_inline]] inline void cpu6510_copy_registers(To& to, const From& from) {
    to.a = from.a;
    to.x = from.x;
    to.y = from.y;
    to.s = from.s;
    to.pc = from.pc;
    to.p = from.p;
    to.carry = from.carry;
    to.zero_result = from.zero_result;
    to.sign_result = from.sign_result;
    to.ir = from.ir;
}

// Before a slow call: the machine sees the registers and the clock as they are. Every slow call
// is followed by cpu6510_load_state, so no register is held across it.
template <class M> [[gnu::always_inline]] inline void cpu6510_store_state(const Cpu6510State& st) {
    cpu6510_copy_registers(M::regs(), st.r);
    M::clock() = st.clock;
}

// After a call that may have changed them.
template <class M> [[gnu::always_inline]] inline void cpu6510_load_state(Cpu6510State& st) {
    cpu6510_copy_registers(st.r, M::regs());
    st.clock = M::clock();
    if constexpr (Cpu6510FixedDue<M>) {
    } else if constexpr (CPU6510_DUE_IN_MEMORY) {
        cpu6510_due<M> = M::due();
    } else {
        st.due = M::due();
    }
}

// ---------------------------------------------------------------------------------------------
// Stack and interrupts

template <class M, class R> [[gnu::always_inline]] inline void cpu6510_push(R& r, uint8_t value) {
    M::ram()[CPU_STACK_PAGE + r.s] = value;
    r.s--;
}

template <class M, class R> [[gnu::always_inline]] inline uint8_t cpu6510_pull(R& r) {
    r.s++;
    return M::ram()[CPU_STACK_PAGE + r.s];
}

// Interrupt entry: the return address is the next instruction's, the status goes with bit 4
// clear, and D is left as it is.
template <class M, class R> [[gnu::always_inline]] inline void cpu6510_interrupt(R& r, uint32_t& clock, uint16_t vector) {
    cpu6510_push<M>(r, uint8_t(r.pc >> 8));
    cpu6510_push<M>(r, uint8_t(r.pc));
    cpu6510_push<M>(r, uint8_t(cpu6510_pack_status(r) & ~CPU_FLAG_B));
    r.p |= CPU_FLAG_I;
    r.pc = M::vector(vector);
    clock += CPU_INTERRUPT_CYCLES;
}

// The entry outside a run, on the machine's own registers and clock.
template <class M> inline void cpu6510_interrupt(uint16_t vector) {
    cpu6510_interrupt<M>(M::regs(), M::clock(), vector);
}

// After CLI, PLP and RTI only: a pending IRQ is taken at once when I has been cleared.
template <class M> [[gnu::always_inline]] inline void cpu6510_check_irq(Cpu6510State& st) {
    if (M::regs().irq_line && !(st.r.p & CPU_FLAG_I)) [[unlikely]]
        cpu6510_interrupt<M>(st.r, st.clock, CPU_IRQ_VECTOR);
}

// The processor part of a reset: the pending IRQ is dropped, I set, D kept, PC from $FFFC.
template <class M> inline void cpu6510_reset_registers() {
    CpuRegisters& r = M::regs();
    r.irq_line = 0;
    r.p = uint8_t((r.p & CPU_FLAG_D) | CPU_FLAG_I);
    r.pc = M::vector(CPU_RESET_VECTOR);
}

// ---------------------------------------------------------------------------------------------
// Memory access: storage inline, everything else through the machine with the state stored.

template <class M> [[gnu::always_inline]] inline uint8_t cpu6510_read(Cpu6510State& st, uint32_t address) {
    if (const uint8_t* at = M::read_direct(address)) [[likely]] return *at;
    cpu6510_store_state<M>(st);
    uint8_t value = M::read(address);
    cpu6510_load_state<M>(st);
    return value;
}

template <class M> [[gnu::always_inline]] inline void cpu6510_write(Cpu6510State& st, uint32_t address, uint8_t value) {
    if (uint8_t* at = M::write_direct(address)) [[likely]] {
        *at = value;
        return;
    }
    cpu6510_store_state<M>(st);
    M::write(address, value);
    cpu6510_load_state<M>(st);
}

// The hook a machine may ask for after a zero-page or straight RAM store.
template <class M> [[gnu::always_inline]] inline void cpu6510_stored(Cpu6510State& st, bool hook, uint16_t address) {
    if (!hook) [[likely]] return;
    cpu6510_store_state<M>(st);
    M::zp_stored(address);
    cpu6510_load_state<M>(st);
}

template <class M> [[gnu::always_inline]] inline void cpu6510_zp_store(Cpu6510State& st, uint8_t address, uint8_t value) {
    cpu6510_stored<M>(st, M::zp_write(address, value), address);
}

// ---------------------------------------------------------------------------------------------
// Addressing

constexpr bool cpu_mode_is_zero_page(CpuMode mode) {
    return mode == AM_ZP || mode == AM_ZPX || mode == AM_ZPY;
}

template <class R> [[gnu::always_inline]] inline uint8_t cpu6510_operand_byte(const R& r) { return uint8_t(r.ir >> 8); }
template <class R> [[gnu::always_inline]] inline uint16_t cpu6510_operand_word(const R& r) { return uint16_t(r.ir >> 8); }

template <CpuMode MODE, class R> [[gnu::always_inline]] inline uint8_t cpu6510_zp_address(const R& r) {
    if constexpr (MODE == AM_ZP) return cpu6510_operand_byte(r);
    else if constexpr (MODE == AM_ZPX) return uint8_t(cpu6510_operand_byte(r) + r.x);
    else return uint8_t(cpu6510_operand_byte(r) + r.y);
}

// The effective address of a mode that goes through the machine's memory access. Indexed
// addresses are not reduced to 16 bits: they run up to $FFFF + $FF.
template <class M, CpuMode MODE, class R> [[gnu::always_inline]] inline uint32_t cpu6510_address(const R& r) {
    if constexpr (MODE == AM_ABS) {
        return cpu6510_operand_word(r);
    } else if constexpr (MODE == AM_ABX) {
        return uint32_t(cpu6510_operand_word(r)) + r.x;
    } else if constexpr (MODE == AM_ABY) {
        return uint32_t(cpu6510_operand_word(r)) + r.y;
    } else if constexpr (MODE == AM_IZX) {
        uint8_t pointer = uint8_t(cpu6510_operand_byte(r) + r.x);
        return M::zp_read(pointer) | uint32_t(M::zp_read(uint8_t(pointer + 1))) << 8;
    } else {
        static_assert(MODE == AM_IZY);
        uint8_t pointer = cpu6510_operand_byte(r);
        uint32_t base = M::zp_read(pointer) | uint32_t(M::zp_read(uint8_t(pointer + 1))) << 8;
        return base + r.y;
    }
}

template <class M, CpuMode MODE> [[gnu::always_inline]] inline uint8_t cpu6510_load(Cpu6510State& st) {
    if constexpr (MODE == AM_IMM) return cpu6510_operand_byte(st.r);
    else if constexpr (cpu_mode_is_zero_page(MODE)) return M::zp_read(cpu6510_zp_address<MODE>(st.r));
    else return cpu6510_read<M>(st, cpu6510_address<M, MODE>(st.r));
}

template <class M, CpuMode MODE> [[gnu::always_inline]] inline void cpu6510_store(Cpu6510State& st, uint8_t value) {
    if constexpr (cpu_mode_is_zero_page(MODE)) cpu6510_zp_store<M>(st, cpu6510_zp_address<MODE>(st.r), value);
    else cpu6510_write<M>(st, cpu6510_address<M, MODE>(st.r), value);
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

template <class R> [[gnu::always_inline]] inline void cpu6510_adc(R& r, uint8_t m) {
    uint32_t s = uint32_t(r.a) + m + r.carry;
    r.p = uint8_t((r.p & ~CPU_FLAG_V) | (((~(r.a ^ m) & (r.a ^ s)) & 0x80) >> 1));
    if (r.p & CPU_FLAG_D) [[unlikely]] {
        // The corrections test the resulting digits; V stays that of the binary sum, and N and Z
        // follow the adjusted result (the NMOS chip takes them from intermediate sums).
        if ((r.a & 0x0F) + (m & 0x0F) + r.carry > 9) s += 0x06;
        if (s > 0x99) s += 0x60;
    }
    r.a = uint8_t(s);
    cpu6510_set_nz(r, r.a);
    r.carry = s > 0xFF;
}

template <class R> [[gnu::always_inline]] inline void cpu6510_sbc(R& r, uint8_t m) {
    uint8_t t = m ^ 0xFF;
    uint32_t s = uint32_t(r.a) + t + r.carry;
    r.p = uint8_t((r.p & ~CPU_FLAG_V) | (((~(r.a ^ t) & (r.a ^ s)) & 0x80) >> 1));
    uint8_t result = uint8_t(s);
    if (r.p & CPU_FLAG_D) [[unlikely]] {
        // The NMOS 6502's decimal subtraction: each digit borrows from the next. C remains the
        // binary borrow, N and Z follow the decimal result.
        int low = (r.a & 0x0F) - (m & 0x0F) + r.carry - 1;
        if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
        int full = (r.a & 0xF0) - (m & 0xF0) + low;
        if (full < 0) full -= 0x60;
        result = uint8_t(full);
    }
    r.a = result;
    cpu6510_set_nz(r, r.a);
    r.carry = uint8_t(s >> 8);
}

template <class R> [[gnu::always_inline]] inline void cpu6510_compare(R& r, uint8_t reg, uint8_t m) {
    uint32_t s = uint32_t(reg) + (m ^ 0xFF) + 1;
    r.carry = uint8_t(s >> 8);
    cpu6510_set_nz(r, uint8_t(s));
}

// The read, logic and arithmetic instructions on an operand byte.
template <CpuOperation OP, class R> [[gnu::always_inline]] inline void cpu6510_combine(R& r, uint8_t m) {
    if constexpr (OP == OP_ORA) cpu6510_set_nz(r, r.a |= m);
    else if constexpr (OP == OP_AND) cpu6510_set_nz(r, r.a &= m);
    else if constexpr (OP == OP_EOR) cpu6510_set_nz(r, r.a ^= m);
    else if constexpr (OP == OP_ADC) cpu6510_adc(r, m);
    else if constexpr (OP == OP_SBC) cpu6510_sbc(r, m);
    else if constexpr (OP == OP_CMP) cpu6510_compare(r, r.a, m);
    else if constexpr (OP == OP_CPX) cpu6510_compare(r, r.x, m);
    else if constexpr (OP == OP_CPY) cpu6510_compare(r, r.y, m);
    else if constexpr (OP == OP_LDA) cpu6510_set_nz(r, r.a = m);
    else if constexpr (OP == OP_LDX) cpu6510_set_nz(r, r.x = m);
    else if constexpr (OP == OP_LDY) cpu6510_set_nz(r, r.y = m);
    else if constexpr (OP == OP_LAX) cpu6510_set_nz(r, r.a = r.x = m);
    else if constexpr (OP == OP_BIT) {
        r.sign_result = m;
        r.zero_result = r.a & m;
        r.p = uint8_t((r.p & ~CPU_FLAG_V) | (m & CPU_FLAG_V));
    } else {
        static_assert(OP == OP_ANC);
        cpu6510_set_nz(r, r.a &= m);
        r.carry = r.a >> 7;
    }
}

// The memory step of a read-modify-write instruction: the new byte, with its flags set.
template <CpuOperation OP, class R> [[gnu::always_inline]] inline uint8_t cpu6510_shift(R& r, uint8_t m) {
    uint8_t result;
    if constexpr (OP == OP_ASL) {
        r.carry = m >> 7;
        result = uint8_t(m << 1);
    } else if constexpr (OP == OP_ROL) {
        result = uint8_t(m << 1 | r.carry);
        r.carry = m >> 7;
    } else if constexpr (OP == OP_LSR) {
        r.carry = m & 1;
        result = m >> 1;
    } else if constexpr (OP == OP_ROR) {
        result = uint8_t(m >> 1 | r.carry << 7);
        r.carry = m & 1;
    } else if constexpr (OP == OP_INC) {
        result = uint8_t(m + 1);
    } else {
        static_assert(OP == OP_DEC);
        result = uint8_t(m - 1);
    }
    cpu6510_set_nz(r, result);
    return result;
}

// The two halves of each combined read-modify-write instruction.
constexpr CpuOperation cpu_combined_memory_step(CpuOperation op) {
    switch (op) {
    case OP_SLO: return OP_ASL;
    case OP_RLA: return OP_ROL;
    case OP_SRE: return OP_LSR;
    case OP_RRA: return OP_ROR;
    case OP_DCP: return OP_DEC;
    default: return OP_INC;   // OP_ISC
    }
}
constexpr CpuOperation cpu_combined_second_step(CpuOperation op) {
    switch (op) {
    case OP_SLO: return OP_ORA;
    case OP_RLA: return OP_AND;
    case OP_SRE: return OP_EOR;
    case OP_RRA: return OP_ADC;
    case OP_DCP: return OP_CMP;
    default: return OP_SBC;   // OP_ISC
    }
}

constexpr bool cpu_operation_is(CpuOperation op, std::initializer_list<CpuOperation> set) {
    for (CpuOperation member : set)
        if (op == member) return true;
    return false;
}

template <CpuOperation OP, class R> [[gnu::always_inline]] inline bool cpu6510_branch_taken(const R& r) {
    if constexpr (OP == OP_BPL) return !(r.sign_result & 0x80);
    else if constexpr (OP == OP_BMI) return r.sign_result & 0x80;
    else if constexpr (OP == OP_BVC) return !(r.p & CPU_FLAG_V);
    else if constexpr (OP == OP_BVS) return r.p & CPU_FLAG_V;
    else if constexpr (OP == OP_BCC) return !r.carry;
    else if constexpr (OP == OP_BCS) return r.carry;
    else if constexpr (OP == OP_BNE) return r.zero_result;
    else return !r.zero_result;   // OP_BEQ
}

// The memory step of a read-modify-write instruction; through the machine it sets the flags in
// the stored registers, which are then taken back.
template <class M, CpuOperation STEP> [[gnu::always_inline]] inline void cpu6510_modify_at(Cpu6510State& st, uint32_t address) {
    const uint8_t* from = M::read_direct(address);
    uint8_t* to = M::write_direct(address);
    if (from && to) [[likely]] {
        *to = cpu6510_shift<STEP>(st.r, *from);
        return;
    }
    cpu6510_store_state<M>(st);
    M::modify(address, [](uint8_t m) { return cpu6510_shift<STEP>(M::regs(), m); });
    cpu6510_load_state<M>(st);
}

// Read-modify-write: the accumulator, zero page in RAM, or one access through the machine.
// Returns the address reached, for the read-back of the combined instructions.
template <class M, CpuMode MODE, CpuOperation STEP> [[gnu::always_inline]] inline uint32_t cpu6510_modify(Cpu6510State& st) {
    auto& r = st.r;
    if constexpr (MODE == AM_ACC) {
        r.a = cpu6510_shift<STEP>(r, r.a);
        return 0;
    } else if constexpr (cpu_mode_is_zero_page(MODE)) {
        uint8_t address = cpu6510_zp_address<MODE>(r);
        cpu6510_zp_store<M>(st, address, cpu6510_shift<STEP>(r, M::zp_read(address)));
        return address;
    } else {
        uint32_t address = cpu6510_address<M, MODE>(r);
        cpu6510_modify_at<M, STEP>(st, address);
        return address;
    }
}

// ---------------------------------------------------------------------------------------------
// Instructions that end with the usual PC step and cycle count.

template <class M, CpuOperation OP, CpuMode MODE> [[gnu::always_inline]] inline void cpu6510_operate(Cpu6510State& st) {
    constexpr bool READS = cpu_operation_is(OP, {OP_ORA, OP_AND, OP_EOR, OP_ADC, OP_SBC, OP_CMP,
                                                 OP_CPX, OP_CPY, OP_LDA, OP_LDX, OP_LDY, OP_LAX,
                                                 OP_BIT, OP_ANC});
    constexpr bool MODIFIES = cpu_operation_is(OP, {OP_ASL, OP_ROL, OP_LSR, OP_ROR, OP_INC, OP_DEC});
    constexpr bool COMBINED = cpu_operation_is(OP, {OP_SLO, OP_RLA, OP_SRE, OP_RRA, OP_DCP, OP_ISC});
    auto& r = st.r;
    if constexpr (READS) {
        cpu6510_combine<OP>(r, cpu6510_load<M, MODE>(st));
    } else if constexpr (MODIFIES) {
        cpu6510_modify<M, MODE, OP>(st);
    } else if constexpr (COMBINED) {
        // The changed byte is written back, then read again and combined with A: through the
        // machine for all but the zero-page forms, so ROM and I/O answer with their own byte.
        constexpr CpuOperation FIRST = cpu_combined_memory_step(OP);
        constexpr CpuOperation SECOND = cpu_combined_second_step(OP);
        uint32_t address = cpu6510_modify<M, MODE, FIRST>(st);
        uint8_t back;
        if constexpr (cpu_mode_is_zero_page(MODE)) back = M::zp_read(uint8_t(address));
        else back = cpu6510_read<M>(st, address);
        cpu6510_combine<SECOND>(r, back);
    } else if constexpr (OP == OP_STA) {
        cpu6510_store<M, MODE>(st, r.a);
    } else if constexpr (OP == OP_STX) {
        cpu6510_store<M, MODE>(st, r.x);
    } else if constexpr (OP == OP_STY) {
        cpu6510_store<M, MODE>(st, r.y);
    } else if constexpr (OP == OP_SAX) {
        uint8_t value = r.a & r.x;
        cpu6510_set_nz(r, value);
        cpu6510_store<M, MODE>(st, value);
    } else if constexpr (OP == OP_SHA || OP == OP_SHY || OP == OP_SHX) {
        // H + 1 is not reduced to 8 bits, so a high byte of $FF stores 0.
        uint32_t high = (cpu6510_operand_word(r) >> 8) + 1;
        uint8_t source = OP == OP_SHA ? (r.a & r.x) : OP == OP_SHY ? (r.a & r.y) : r.x;
        cpu6510_write<M>(st, cpu6510_address<M, MODE>(r), uint8_t(source & high));
    } else if constexpr (OP == OP_SHS) {
        r.s = r.a & r.x;
        cpu6510_write<M>(st, cpu6510_address<M, MODE>(r), r.s);
    } else if constexpr (OP == OP_SHA_RAM) {
        uint16_t address = uint16_t(cpu6510_address<M, MODE>(r));
        cpu6510_stored<M>(st, M::ram_store(address, r.a & r.x), address);
    } else if constexpr (OP == OP_LAS) {
        uint8_t value = cpu6510_read<M>(st, cpu6510_address<M, MODE>(r)) & r.a;
        r.a = r.x = r.s = value;
        cpu6510_set_nz(r, value);
    } else if constexpr (OP == OP_ANDLSR) {
        // The operand names a zero-page byte, read through the machine; A is not changed.
        uint8_t t = cpu6510_read<M>(st, cpu6510_operand_byte(r)) & r.a;
        r.carry = t & 1;
        cpu6510_set_nz(r, t >> 1);
    } else if constexpr (OP == OP_ARR) {
        uint32_t t = (cpu6510_operand_byte(r) | r.a) + (uint32_t(r.carry) << 8);
        r.carry = t & 1;
        cpu6510_set_nz(r, r.a = uint8_t(t >> 1));
    } else if constexpr (OP == OP_ANE) {
        cpu6510_set_nz(r, r.a = (r.a | 0xEE) & cpu6510_operand_byte(r) & r.x);
    } else if constexpr (OP == OP_LXA) {
        // The cycle counter as it stood before this instruction.
        cpu6510_set_nz(r, r.a = r.x = cpu6510_operand_byte(r) & r.a & uint8_t(st.clock));
    } else if constexpr (OP == OP_SBX) {
        r.x = uint8_t((r.a & r.x) - cpu6510_operand_byte(r));
        cpu6510_set_nz(r, uint8_t(r.x + 1));
        r.carry = r.x == 0xFF;
    } else if constexpr (OP == OP_TAX) cpu6510_set_nz(r, r.x = r.a);
    else if constexpr (OP == OP_TAY) cpu6510_set_nz(r, r.y = r.a);
    else if constexpr (OP == OP_TXA) cpu6510_set_nz(r, r.a = r.x);
    else if constexpr (OP == OP_TYA) cpu6510_set_nz(r, r.a = r.y);
    else if constexpr (OP == OP_TSX) cpu6510_set_nz(r, r.x = r.s);
    else if constexpr (OP == OP_TXS) r.s = r.x;
    else if constexpr (OP == OP_INX) cpu6510_set_nz(r, ++r.x);
    else if constexpr (OP == OP_INY) cpu6510_set_nz(r, ++r.y);
    else if constexpr (OP == OP_DEX) cpu6510_set_nz(r, --r.x);
    else if constexpr (OP == OP_DEY) cpu6510_set_nz(r, --r.y);
    else if constexpr (OP == OP_PHA) cpu6510_push<M>(r, r.a);
    else if constexpr (OP == OP_PHP) cpu6510_push<M>(r, cpu6510_pack_status(r));
    else if constexpr (OP == OP_PLA) cpu6510_set_nz(r, r.a = cpu6510_pull<M>(r));
    else if constexpr (OP == OP_PLP) cpu6510_unpack_status(r, cpu6510_pull<M>(r));
    else if constexpr (OP == OP_CLC) r.carry = 0;
    else if constexpr (OP == OP_SEC) r.carry = 1;
    else if constexpr (OP == OP_CLD) r.p &= uint8_t(~CPU_FLAG_D);
    else if constexpr (OP == OP_SED) r.p |= CPU_FLAG_D;
    else if constexpr (OP == OP_CLI) r.p &= uint8_t(~CPU_FLAG_I);
    else if constexpr (OP == OP_SEI) r.p |= CPU_FLAG_I;
    else if constexpr (OP == OP_CLV) {
        if constexpr (M::CLV_SETS_V) r.p |= CPU_FLAG_V;
        else r.p &= uint8_t(~CPU_FLAG_V);
    } else {
        static_assert(OP == OP_NOP);   // reads nothing
    }
}

// ---------------------------------------------------------------------------------------------
// One instruction, and the loop

// Executes the instruction in st.r.ir up to its PC step and cycle count; false leaves the run
// loop (the state is then stored).
template <class M, int OPCODE> [[gnu::always_inline]] inline bool cpu6510_execute(Cpu6510State& st) {
    constexpr CpuOpcode INFO = CPU_OPCODES[OPCODE];
    constexpr CpuOperation OP = INFO.operation;
    constexpr CpuMode MODE = INFO.mode;
    auto& r = st.r;
    if constexpr (OP == OP_TRAP || OP == OP_JAM) {
        // The machine's own handling sets PC and the clock.
        cpu6510_store_state<M>(st);
        bool go;
        if constexpr (OP == OP_TRAP) go = M::trap(cpu6510_operand_byte(r));
        else go = M::jam();
        if (!go) return false;
        cpu6510_load_state<M>(st);
    } else if constexpr (MODE == AM_REL) {
        // A taken branch costs 3 cycles, 4 when the target lies in another page than the
        // branch opcode itself.
        if (cpu6510_branch_taken<OP>(r)) {
            uint16_t target = uint16_t(r.pc + 2 + int8_t(cpu6510_operand_byte(r)));
            st.clock += ((target ^ r.pc) & 0xFF00) ? 4 : 3;
            r.pc = target;
        } else {
            r.pc = uint16_t(r.pc + 2);
            st.clock += INFO.cycles;
        }
    } else if constexpr (OP == OP_JMP) {
        uint16_t address = cpu6510_operand_word(r);
        if constexpr (MODE == AM_IND) {
            // The pointer's high byte comes from the same page: ($10FF) takes it from $1000.
            uint8_t low = cpu6510_read<M>(st, address);
            uint8_t high = cpu6510_read<M>(st, (address & 0xFF00) | ((address + 1) & 0x00FF));
            address = uint16_t(low | high << 8);
        }
        r.pc = address;
        st.clock += INFO.cycles;
    } else if constexpr (OP == OP_JSR) {
        uint16_t back = uint16_t(r.pc + 2);
        cpu6510_push<M>(r, uint8_t(back >> 8));
        cpu6510_push<M>(r, uint8_t(back));
        r.pc = cpu6510_operand_word(r);
        st.clock += INFO.cycles;
    } else if constexpr (OP == OP_RTS) {
        uint8_t low = cpu6510_pull<M>(r);
        uint8_t high = cpu6510_pull<M>(r);
        r.pc = uint16_t((low | high << 8) + 1);
        st.clock += INFO.cycles;
    } else if constexpr (OP == OP_RTI) {
        cpu6510_unpack_status(r, cpu6510_pull<M>(r));
        uint8_t low = cpu6510_pull<M>(r);
        uint8_t high = cpu6510_pull<M>(r);
        r.pc = uint16_t(low | high << 8);
        st.clock += INFO.cycles;
        cpu6510_check_irq<M>(st);
    } else if constexpr (OP == OP_BRK) {
        uint16_t back = uint16_t(r.pc + 2);
        cpu6510_push<M>(r, uint8_t(back >> 8));
        cpu6510_push<M>(r, uint8_t(back));
        cpu6510_push<M>(r, cpu6510_pack_status(r));
        r.p |= CPU_FLAG_I;
        r.pc = M::vector(CPU_IRQ_VECTOR);
        st.clock += INFO.cycles;
    } else {
        // PC keeps the opcode's address while the operand accesses run.
        cpu6510_operate<M, OP, MODE>(st);
        r.pc = uint16_t(r.pc + cpu_mode_length(MODE));
        st.clock += INFO.cycles;
        if constexpr (OP == OP_CLI || OP == OP_PLP) cpu6510_check_irq<M>(st);
    }
    return true;
}

// The opcode's bytes: one load from storage, or the machine's own fetch. The load takes the
// opcode from the lowest byte of the word.
static_assert(std::endian::native == std::endian::little, "the opcode fetch reads little-endian words");
template <class M> [[gnu::always_inline]] inline uint32_t cpu6510_fetch(Cpu6510State& st) {
    if (const uint8_t* code = M::code(st.r.pc)) [[likely]] {
        uint32_t bytes;
        memcpy(&bytes, code, 4);
        return bytes & 0xFFFFFF;
    }
    cpu6510_store_state<M>(st);
    uint32_t ir = M::fetch(st.r.pc);
    cpu6510_load_state<M>(st);
    return ir;
}

// Clang on x86-64 puts a value of the run in another machine register in each opcode's code
// and moves all of them back and forth between registers at every dispatch. Naming the register
// of each at the start and at the end of every opcode's code keeps them where the next opcode
// expects them; the empty asm statement only holds each value in its register at that point.
// rsp and rbp (a frame pointer in some builds) are left out, and rax, rcx and rdx are left to
// the opcodes' own work. GCC keeps the values in place without this.
#if defined(__clang__) && defined(__x86_64__)
#define CPU6510_HOLD_REGISTERS 1
#else
#define CPU6510_HOLD_REGISTERS 0
#endif
[[gnu::always_inline]] inline void cpu6510_hold_registers([[maybe_unused]] Cpu6510State& st) {
#if CPU6510_HOLD_REGISTERS
    register uint8_t a asm("rbx") = st.r.a;
    register uint8_t x asm("rdi") = st.r.x;
    register uint8_t y asm("r12") = st.r.y;
    register uint8_t s asm("r13") = st.r.s;
    register uint16_t pc asm("r14") = st.r.pc;
    register uint8_t p asm("r15") = st.r.p;
    register uint8_t carry asm("r8") = st.r.carry;
    register uint8_t zero_result asm("r9") = st.r.zero_result;
    register uint8_t sign_result asm("r10") = st.r.sign_result;
    register uint32_t ir asm("r11") = st.r.ir;
    register uint32_t clock asm("rsi") = st.clock;
    asm volatile("" : "+r"(a), "+r"(x), "+r"(y), "+r"(s), "+r"(pc), "+r"(p), "+r"(carry),
                 "+r"(zero_result), "+r"(sign_result), "+r"(ir), "+r"(clock));
    st.r.a = a;
    st.r.x = x;
    st.r.y = y;
    st.r.s = s;
    st.r.pc = pc;
    st.r.p = p;
    st.r.carry = carry;
    st.r.zero_result = zero_result;
    st.r.sign_result = sign_result;
    st.r.ir = ir;
    st.clock = clock;
#endif
}

// Every opcode, for the dispatch table and its labels.
#define CPU6510_OPCODES(X) \
    X(00) X(01) X(02) X(03) X(04) X(05) X(06) X(07) X(08) X(09) X(0A) X(0B) X(0C) X(0D) X(0E) X(0F) \
    X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(1A) X(1B) X(1C) X(1D) X(1E) X(1F) \
    X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(2A) X(2B) X(2C) X(2D) X(2E) X(2F) \
    X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(3A) X(3B) X(3C) X(3D) X(3E) X(3F) \
    X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(4A) X(4B) X(4C) X(4D) X(4E) X(4F) \
    X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(5A) X(5B) X(5C) X(5D) X(5E) X(5F) \
    X(60) X(61) X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69) X(6A) X(6B) X(6C) X(6D) X(6E) X(6F) \
    X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(77) X(78) X(79) X(7A) X(7B) X(7C) X(7D) X(7E) X(7F) \
    X(80) X(81) X(82) X(83) X(84) X(85) X(86) X(87) X(88) X(89) X(8A) X(8B) X(8C) X(8D) X(8E) X(8F) \
    X(90) X(91) X(92) X(93) X(94) X(95) X(96) X(97) X(98) X(99) X(9A) X(9B) X(9C) X(9D) X(9E) X(9F) \
    X(A0) X(A1) X(A2) X(A3) X(A4) X(A5) X(A6) X(A7) X(A8) X(A9) X(AA) X(AB) X(AC) X(AD) X(AE) X(AF) \
    X(B0) X(B1) X(B2) X(B3) X(B4) X(B5) X(B6) X(B7) X(B8) X(B9) X(BA) X(BB) X(BC) X(BD) X(BE) X(BF) \
    X(C0) X(C1) X(C2) X(C3) X(C4) X(C5) X(C6) X(C7) X(C8) X(C9) X(CA) X(CB) X(CC) X(CD) X(CE) X(CF) \
    X(D0) X(D1) X(D2) X(D3) X(D4) X(D5) X(D6) X(D7) X(D8) X(D9) X(DA) X(DB) X(DC) X(DD) X(DE) X(DF) \
    X(E0) X(E1) X(E2) X(E3) X(E4) X(E5) X(E6) X(E7) X(E8) X(E9) X(EA) X(EB) X(EC) X(ED) X(EE) X(EF) \
    X(F0) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(FA) X(FB) X(FC) X(FD) X(FE) X(FF)

// Runs instructions until the machine asks to leave. One dispatch loop holds the registers and
// the clock; after each instruction a single compare decides whether the end hook runs. Each
// opcode's code ends with its own fetch and jump to the next, so that the host predicts every
// jump from the opcode it follows (GCC's labels as values).
template <class M> inline void cpu6510_run() {
#define CPU6510_LABEL(hex) &&opcode_##hex,
    static const void* const DISPATCH[256] = {CPU6510_OPCODES(CPU6510_LABEL)};
#undef CPU6510_LABEL
    Cpu6510State st;
    cpu6510_load_state<M>(st);
    st.r.ir = cpu6510_fetch<M>(st);
    cpu6510_hold_registers(st);
    goto *DISPATCH[st.r.ir & 0xFF];
#define CPU6510_CASE(hex)                                    \
    opcode_##hex:                                            \
    cpu6510_hold_registers(st);                              \
    if (!cpu6510_execute<M, 0x##hex>(st)) return;            \
    if (st.clock >= cpu6510_due_now<M>(st)) [[unlikely]] {   \
        cpu6510_store_state<M>(st);                          \
        bool go = M::next();                                 \
        cpu6510_load_state<M>(st);                           \
        if (!go) return;                                     \
    }                                                        \
    st.r.ir = cpu6510_fetch<M>(st);                          \
    cpu6510_hold_registers(st);                              \
    goto *DISPATCH[st.r.ir & 0xFF];
    CPU6510_OPCODES(CPU6510_CASE)
#undef CPU6510_CASE
}

#undef CPU6510_OPCODES
