// The ? command's help text. D, l, M, R, S and T are left out of it.
#include <cstdio>

#include "monitor/mon.h"

// Prints a fixed list, one printf a line, which is not derived from the switch in run_command, so
// a command changed there must be changed here by hand.
void mon_help() {
    printf("\nMonitor help\n");
    printf("@\t\tPrint 1541 error\n");
    printf("# n\tPrint number conversion\n");
    // Doubled because printf takes a single % as the start of a conversion.
    printf("%%\t\tCycle vertical retrace hook\n");
    printf("a [adr] [adr]\tAsciidump from to\n");
    printf("b [adr]\t\tset/display break-point (only one for now)\n");
    printf("B\t\tdisable break-point\n");
    printf("c [brk]\tcontinue until break-point\n");
    printf("C [brk]\tcontinue until break-point no display\n");
    printf("g [adr]\t\tGoto adr\n");
    printf("G [adr]\t\tGoto adr no display\n");
    printf("n\t\tExecute sub routine without trace\n");
    printf("N\t\tExecute sub routine without trace no display\n");
    printf("r\t\tDisplay 6510 registers\n");
    printf("s\t\tSingle step\n");
    // An empty line reaches run_command as '\0', which shares its case with s.
    printf("RET\t\tSingle step\n");
    printf("u\t\tStep until after branch\n");
    printf("U\t\tStep until after branch no display\n");
    // Two letters: set_pc ignores a p without the c.
    printf("pc [adr]\tSet program counter\n");
    printf("d [adr] [adr]\tDisassemble from to\n");
    printf("e adr val ...\tEdit memory\n");
    printf("f adr adr val\tFill memory from to with\n");
    printf("m [adr] [adr]\tMemory dump from to\n");
    printf("i\t\tPrint emulator state infos\n");
    printf("I\t\tPrint sid info\n");
    printf("v\t\tPrint 6502 vectors\n");
    printf("w [dir]\tChange working directory to dir\n");
    printf("X\t\tExit emulator\n\n");
}
