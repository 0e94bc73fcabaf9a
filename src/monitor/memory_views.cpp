// The address-range views: memory dump (m), character view (a) and disassembly listing (d).
#include <cstdio>

#include "core/mem.h"
#include "drive/1541/d1541.h"
#include "monitor/mon.h"
#include "pc/pc.h"

// Addresses wrap at $10000, so one range shows at most that many: more would only repeat it.
constexpr int64_t MON_RANGE_MAX = 0x10000;

// From and to after the command letter; from absent continues at mon_last_address.
struct MonRange {
    int64_t from;   // wide, so that stepping past the largest number ends the loop
    int64_t to;
    bool has_to;   // to given and not 0
};

static MonRange parse_range(const char* args) {
    MonRange range{};
    bool present;
    range.from = mon_parse_number(&args, &present);
    if (!present) {
        range.from = mon_last_address;
        return range;
    }
    range.to = mon_parse_number(&args, &present);
    range.has_to = present && range.to != 0;
    if (range.to > range.from + MON_RANGE_MAX - 1) range.to = range.from + MON_RANGE_MAX - 1;
    return range;
}

static MonRange parse_line_range(const char* args) {
    MonRange range = parse_range(args);
    if (!range.has_to) range.to = range.from + 15;
    return range;
}

static uint8_t read_at(int64_t address) { return mem_read(uint32_t(address) & 0xFFFF); }
static uint8_t drive_read_at(int64_t address) { return d1541_read_byte(uint32_t(address) & 0xFFFF); }

static char dump_character(uint8_t b) {
    if (b >= 0x41 && b <= 0x5A) return char(b + 0x20);
    if (b >= 0xC1 && b <= 0xDA) return char(b & 0x7F);
    if (b < 0x20 || (b >= 0x61 && b <= 0x7A) || (b >= 0x80 && b <= 0x9F)) return '.';
    return char(b);
}

// Each byte is read twice, once for each half of the line, side effects included.
static void memory_dump(uint8_t (*read)(int64_t address), int64_t from, int64_t to) {
    for (; from <= to; from += 16) {
        printf("$%04X: ", unsigned(from) & 0xFFFF);
        for (int i = 0; i < 16; i++) printf(i == 8 ? " %02X " : "%02X ", read(from + i));
        // The characters go to the console as characters: a DOS console shows $80-$FF in its
        // code page.
        char characters[16];
        for (int i = 0; i < 16; i++) characters[i] = dump_character(read(from + i));
        printf(" ");
        pc_console_write(characters, sizeof characters);
        printf("\n");
    }
    mon_last_address = int32_t(uint32_t(from) & 0xFFFF);
}

void mon_memory_dump(int64_t from, int64_t to) { memory_dump(read_at, from, to); }
void mon_drive_memory_dump(int64_t from, int64_t to) { memory_dump(drive_read_at, from, to); }

void mon_dump_memory(const char* args) {
    MonRange range = parse_line_range(args);
    mon_memory_dump(range.from, range.to);
}

void mon_dump_drive_memory(const char* args) {
    MonRange range = parse_line_range(args);
    mon_drive_memory_dump(range.from, range.to);
}

// "~" marks bit 7, "^" a control code; every byte takes four columns.
static void print_char_cell(uint8_t b) {
    const char* prefix = "  ";
    int c = b;
    if (b >= 0xA0) { prefix = " ~"; c = b - 0x80; }
    else if (b == 0x9F) { prefix = "~^"; c = '?'; }
    else if (b >= 0x80) { prefix = "~^"; c = b - 0x40; }
    else if (b == 0x7F) { prefix = " ^"; c = '?'; }
    else if (b < 0x20) { prefix = " ^"; c = b + 0x40; }
    printf("%s%c ", prefix, c);
}

void mon_char_view(const char* args) {
    MonRange range = parse_line_range(args);
    int64_t from = range.from;
    for (; from <= range.to; from += 16) {
        printf("$%04X: ", unsigned(from) & 0xFFFF);
        for (int i = 0; i < 16; i++) print_char_cell(read_at(from + i));
        printf("\n");
    }
    mon_last_address = int32_t(uint32_t(from) & 0xFFFF);
}

static int64_t list_one(int (*disassemble)(uint32_t address), int64_t address) {
    printf("$%04X: ", unsigned(address) & 0xFFFF);
    int length = disassemble(uint32_t(address) & 0xFFFF);
    printf("\n");
    return address + length;
}

static void list_code(int (*disassemble)(uint32_t address), const char* args) {
    MonRange range = parse_range(args);
    int64_t from = range.from;
    if (range.has_to) {
        while (from <= range.to) from = list_one(disassemble, from);
    } else {
        for (int i = 0; i < 16; i++) from = list_one(disassemble, from);
    }
    mon_last_address = int32_t(uint32_t(from) & 0xFFFF);
}

void mon_list_code(const char* args) { list_code(dis_instruction, args); }
void mon_list_drive_code(const char* args) { list_code(dis_drive_instruction, args); }
