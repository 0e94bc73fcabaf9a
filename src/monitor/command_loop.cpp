// The monitor's stop: the console, the command line and its parser, and the command table.
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "core/cpu.h"
#include "core/mem.h"
#include "display/scr.h"
#include "input/kbd.h"
#include "monitor/mon.h"
#include "pc/pc.h"
#include "sid/sid.h"

constexpr int MON_NO_TERMINAL_STATUS_FRAMES = 150;   // three seconds

int32_t mon_last_address;
int32_t mon_number_base = 16;

// What the command did with the stop.
enum MonOutcome {
    MON_STAY,           // prompt again
    MON_LEAVE,          // back to the emulation with the console and the paused sound
    MON_LEAVE_DISPLAY,  // back to the emulation with the graphics, keyboard and sound restored
};

static int32_t parse_in_base(const char** pos, bool* present, int base) {
    char* end;
    long value = strtol(*pos, &end, base);
    *present = end != *pos;
    *pos = end;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

int32_t mon_parse_number(const char** pos, bool* present) {
    return parse_in_base(pos, present, mon_number_base);
}

static void mon_enter_console() {
    sid_backend_pause();
    kbd_suspend();
    scr_text_mode();
}

static void mon_leave_with_display() {
    scr_reenter_graphics();
    kbd_resume();
    sid_backend_resume();
}

// One line without its line end, at most MON_LINE_SIZE - 1 characters; the rest of a longer
// line is dropped rather than taken as the next command. False at the end of input.
static bool read_command_line(char* line) {
    if (!pc_console_read_line(line, MON_LINE_SIZE)) return false;
    size_t length = strlen(line);
    if (length == size_t(MON_LINE_SIZE - 1) && line[length - 1] != '\n') {
        for (int c = pc_console_getchar(); c >= 0 && c != '\n'; c = pc_console_getchar()) {}
    }
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
    return true;
}

static void convert_number(const char* args) {
    // The character right after '#' is passed over unexamined.
    int32_t value = 0;
    if (*args) {
        const char* pos = args + 1;
        bool present;
        value = parse_in_base(&pos, &present, 0);
    }
    printf("$%04X, %05d\n", unsigned(value), value);
}

static void show_or_set_breakpoint(const char* args) {
    bool present;
    int32_t address = mon_parse_number(&args, &present);
    if (present && address != 0) mon_breakpoint = uint32_t(address) & 0xFFFF;
    else printf("Breakpoint $%04X\n", mon_breakpoint);
}

static bool good_pc(int32_t address) { return address >= 2 && address <= 0xFFFE; }

static void go(const char* args) {
    bool present;
    int32_t address = mon_parse_number(&args, &present);
    if (present && address != 0) {
        if (good_pc(address)) cpu_pc = uint16_t(address);
        else printf("Bad address!\n");
    }
    mon_resume();
}

static void continue_to(const char* args) {
    bool present;
    int32_t address = mon_parse_number(&args, &present);
    if (present && address != 0) mon_breakpoint = uint32_t(address) & 0xFFFF;
    mon_resume();
}

static void set_pc(const char* args) {
    if (*args != 'c') return;
    const char* pos = args + 1;
    bool present;
    int32_t address = mon_parse_number(&pos, &present);
    if (good_pc(address)) cpu_pc = uint16_t(address);
    else printf("Bad address!\n");
}

static void edit(const char* args) {
    bool present;
    uint32_t address = uint32_t(mon_parse_number(&args, &present));
    uint8_t value = uint8_t(mon_parse_number(&args, &present));
    mem_write(address & 0xFFFF, value);
    address++;
    while (*args) {
        value = uint8_t(mon_parse_number(&args, &present));
        if (!present) break;
        mem_write(address & 0xFFFF, value);
        address++;
    }
    mon_last_address = int32_t(address & 0xFFFF);
}

// The end is exclusive and wraps like the addresses, except that an end at a multiple of
// $10000 is the top of memory: "f ffff" fills $FFFF, "f fff0 10000" up to $FFFF.
static void fill(const char* args) {
    bool present;
    int32_t from = mon_parse_number(&args, &present);
    uint32_t to;
    if (!present) {
        from = mon_last_address;
        to = uint32_t(mon_last_address) + 1;
    } else {
        to = uint32_t(mon_parse_number(&args, &present));
        if (!present || to == 0) to = uint32_t(from) + 1;
    }
    uint8_t value = *args ? uint8_t(mon_parse_number(&args, &present)) : 0;
    uint32_t start = uint32_t(from) & 0xFFFF, end = ((to - 1) & 0xFFFF) + 1;
    uint32_t address = start;
    for (; address < end; address++) mem_write(address, value);
    mon_last_address = int32_t(address & 0xFFFF);
}

// A JSR runs to the instruction after it, a branch until it falls through; anything else steps.
static MonOutcome run_over(uint8_t opcode, uint32_t length, bool display) {
    if (mem_read(cpu_pc) != opcode) {
        mon_single_step();
        return MON_LEAVE;
    }
    mon_run_to(cpu_pc + length);
    return display ? MON_LEAVE_DISPLAY : MON_LEAVE;
}

static bool is_branch(uint8_t opcode) { return (opcode & 0x1F) == 0x10; }

static MonOutcome run_past_branch(bool display) {
    uint8_t opcode = mem_read(cpu_pc);
    if (!is_branch(opcode)) {
        mon_single_step();
        return MON_LEAVE;
    }
    mon_run_to(cpu_pc + 2u);
    return display ? MON_LEAVE_DISPLAY : MON_LEAVE;
}

static MonOutcome run_command(char* line, char* command) {
    char* args = command + 1;
    switch (*command) {
    case '\0':
    case 's': mon_single_step(); return MON_LEAVE;
    case '#': convert_number(args); return MON_STAY;
    case '%': mon_cycle_frame_hook(); return MON_STAY;
    case '?': mon_help(); return MON_STAY;
    case '@': mon_drive_status(); return MON_STAY;
    case 'a': mon_char_view(args); return MON_STAY;
    case 'b': show_or_set_breakpoint(args); return MON_STAY;
    case 'B': mon_breakpoint = 0; return MON_STAY;
    case 'c': continue_to(args); return MON_LEAVE_DISPLAY;
    case 'C': continue_to(args); return MON_LEAVE;
    case 'd': mon_list_code(args); return MON_STAY;
    case 'D': mon_list_drive_code(args); return MON_STAY;
    case 'e': edit(args); return MON_STAY;
    case 'f': fill(args); return MON_STAY;
    case 'g': go(args); return MON_LEAVE_DISPLAY;
    case 'G': go(args); return MON_LEAVE;
    case 'i': mon_show_state(); return MON_STAY;
    case 'I': sid_dump(); return MON_STAY;
    case 'l': mon_load_file(args); return MON_STAY;
    case 'm': mon_dump_memory(args); return MON_STAY;
    case 'M': mon_dump_drive_memory(args); return MON_STAY;
    case 'n': return run_over(0x20, 3, true);
    case 'N': return run_over(0x20, 3, false);
    case 'p': set_pc(args); return MON_STAY;
    case 'r': mon_show_registers(); return MON_STAY;
    case 'R': mon_show_drive_registers(); return MON_STAY;
    case 'S': return MON_STAY;
    case 'T': mon_start_timing(); return MON_LEAVE_DISPLAY;
    case 'u': return run_past_branch(true);
    case 'U': return run_past_branch(false);
    case 'v': mon_show_vectors(); return MON_STAY;
    case 'w': mon_working_dir(line, args); return MON_STAY;
    case 'X': app_exit(0);
    default:
        printf("Unknown command `%s', use `?' for help\n", command);
        return MON_STAY;
    }
}

void mon_command_loop(const char* message) {
    mon_enter_console();
    if (message) printf("%s\n", message);
    mon_show_registers();
    static char line[MON_LINE_SIZE];
    for (;;) {
        printf(".");
        fflush(stdout);
        // Without a terminal (a desktop launcher, input from /dev/null) or at the end of a
        // script, nobody can give a command: the C64 runs on as after "c", without the
        // breakpoints, whose stops nobody could answer either, and the status line says where
        // the monitor is used. A stop it cannot go on from ends the program.
        if (!read_command_line(line)) {
            printf("\n");
            if (mon_fault_stop) app_exit(0);
            scr_show_status("monitor needs c64 started in a terminal", MON_NO_TERMINAL_STATUS_FRAMES);
            mon_breakpoint = mon_temp_breakpoint = 0;
            mon_resume();
            mon_leave_with_display();
            fflush(stdout);
            return;
        }
        char* command = line;
        while (*command && int8_t(*command) <= 0x20) command++;
        MonOutcome outcome = run_command(line, command);
        if (outcome == MON_STAY) continue;
        if (*command == 'T') {
            // Taken after the display is back, so the mode switch is not measured.
            mon_leave_with_display();
            mon_timing_start = mon_time_of_day();
        } else if (outcome == MON_LEAVE_DISPLAY) {
            mon_leave_with_display();
        } else if (mon_slot_handler != mon_step_event) {
            // The emulation runs on with the console and the paused sound, but with the
            // emulator's keyboard, so that the hot keys (the monitor, the exit) still act.
            kbd_resume();
        }
        mon_fault_stop = false;
        fflush(stdout);
        return;
    }
}
