// The address-range views: memory dump (m), character view (a) and disassembly listing (d).
#include <cstdio>

#include "core/mem.h"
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

static char dump_character(uint8_t b) {
    if (b >= 0x41 && b <= 0x5A) return char(b + 0x20);
    if (b >= 0xC1 && b <= 0xDA) return char(b & 0x7F);
    if (b < 0x20 || (b >= 0x61 && b <= 0x7A) || (b >= 0x80 && b <= 0x9F)) return '.';
    return char(b);
}

void mon_memory_dump(int64_t from, int64_t to) {
    for (; from <= to; from += 16) {
        printf("$%04X: ", unsigned(from) & 0xFFFF);
        for (int i = 0; i < 16; i++) printf(i == 8 ? " %02X " : "%02X ", read_at(from + i));
        // The characters go to the console as characters: a DOS console shows $80-$FF in its
        // code page.
        char characters[16];
        for (int i = 0; i < 16; i++) characters[i] = dump_character(read_at(from + i));
        printf(" ");
        pc_console_write(characters, sizeof characters);
        printf("\n");
    }
    mon_last_address = int32_t(uint32_t(from) & 0xFFFF);
}

void mon_dump_memory(const char* args) {
    MonRange range = parse_line_range(args);
    mon_memory_dump(range.from, range.to);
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

static int64_t list_one(int64_t address) {
    printf("$%04X: ", unsigned(address) & 0xFFFF);
    int length = dis_instruction(uint32_t(address) & 0xFFFF);
    printf("\n");
    return address + length;
}

void mon_list_code(const char* args) {
    MonRange range = parse_range(args);
    int64_t from = range.from;
    if (range.has_to) {
        while (from <= range.to) from = list_one(from);
    } else {
        for (int i = 0; i < 16; i++) from = list_one(from);
    }
    mon_last_address = int32_t(uint32_t(from) & 0xFFFF);
}
