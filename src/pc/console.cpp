// The console: standard input and output of the host, behind what the BIOS keyboard has
// buffered (keys typed while the BIOS owns the keyboard are read first, and echoed).
// And the process's exit path.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "pc/pc_devices.h"

constexpr uint8_t ASCII_CR = '\r';
constexpr uint8_t ASCII_BACKSPACE = '\b';
constexpr uint8_t EXTENDED_KEY = 0xE0;
constexpr int CONSOLE_POLL_MS = 20;

static void (*exit_handler)(int status);
static bool exit_requested;
static PcConsoleWait console_waiting;   // what a wait in progress is for
static bool window_keys;                // keys typed into the host's window reach the BIOS

// The next character the BIOS key buffer holds, or -1; keys without a character
// (function and cursor keys) are passed over. The caller echoes it.
static int buffered_character() {
    for (int key; (key = pc_bios_read_key()) >= 0;) {
        uint8_t ascii = key & 0xFF;
        if (ascii == 0 || ascii == EXTENDED_KEY) continue;
        return ascii == ASCII_CR ? '\n' : ascii;
    }
    return -1;
}

// While the console waits for a person, the host keeps handling its window's events; keys
// typed into the window reach the BIOS key buffer. True when standard input has something,
// false when the BIOS buffer has a key first.
// A signal that interrupts the wait is taken by the host's poll, as every other event is.
// Without standard input (it has ended) only a key in the BIOS buffer ends the wait.
static bool console_wait_for_input(PcConsoleWait kind, bool without_input = false) {
    fflush(stdout);
    console_waiting = kind;
    pollfd input{without_input ? -1 : STDIN_FILENO, POLLIN, 0};   // poll passes over fd -1
    int ready;
    while ((ready = poll(&input, 1, CONSOLE_POLL_MS)) == 0 || (ready < 0 && errno == EINTR)) {
        pc_host_poll();
        pc_service();
        if (pc_bios_peek_key() >= 0) {
            console_waiting = PC_CONSOLE_IDLE;
            return false;
        }
    }
    console_waiting = PC_CONSOLE_IDLE;
    return true;
}

PcConsoleWait pc_console_wait() { return console_waiting; }

void pc_console_take_window_keys(bool on) { window_keys = on; }

// The end of input ends that one read: a terminal (Ctrl+D) is read again the next time, rather
// than stdio's end-of-file flag answering every later read at once.
static int read_character() {
    int c = getchar();
    if (c == EOF) clearerr(stdin);
    return c;
}

// With window_answers, a standard input that is no terminal and has ended leaves the window's
// keys to answer, where there is a window; Ctrl+D at a terminal is the person's own answer.
static int console_getchar(bool window_answers) {
    pc_service();
    bool input_ended = false;
    for (;;) {
        int c = buffered_character();
        if (c >= 0) {
            putchar(c);
            return c;
        }
        if (console_wait_for_input(PC_CONSOLE_KEY, input_ended)) {
            c = read_character();
            if (c == EOF && window_answers && window_keys && !isatty(STDIN_FILENO)) {
                input_ended = true;
                continue;
            }
            return c;
        }
    }
}

int pc_console_getchar() { return console_getchar(false); }
int pc_console_wait_key() { return console_getchar(true); }

char* pc_console_read_line(char* buffer, int size) {
    pc_service();
    if (!buffer || size <= 0) return nullptr;
    int length = 0;
    for (;;) {
        while (length < size - 1) {
            int c = buffered_character();
            if (c < 0) break;
            // Backspace takes back the character before it, on the screen too, as DOS's line
            // input does.
            if (c == ASCII_BACKSPACE) {
                if (length > 0) {
                    length--;
                    fputs("\b \b", stdout);
                }
                continue;
            }
            putchar(c);
            buffer[length++] = char(c);
            if (c == '\n') break;
        }
        buffer[length] = '\0';
        if (length == size - 1 || (length > 0 && buffer[length - 1] == '\n')) return buffer;
        if (console_wait_for_input(PC_CONSOLE_LINE)) break;
    }
    char* read = fgets(buffer + length, size - length, stdin);
    if (feof(stdin)) clearerr(stdin);   // as in read_character
    if (!read) return length > 0 ? buffer : nullptr;
    return buffer;
}

void pc_set_exit_handler(void (*handler)(int status)) { exit_handler = handler; }

// The registered handler (the program's restore path) runs once; a second request made
// while it runs ends the process at once.
void pc_request_exit(int status) {
    if (exit_handler && !exit_requested) {
        exit_requested = true;
        exit_handler(status);
    }
    exit(status);
}

void console_reset() {
    // Unbuffered input, so that waiting on the descriptor never misses a line stdio holds.
    static bool input_unbuffered;
    if (!input_unbuffered) setvbuf(stdin, nullptr, _IONBF, 0);
    input_unbuffered = true;
    fflush(stdout);
}
