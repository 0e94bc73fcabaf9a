// The KERNAL patches and the trap dispatcher: each serial-bus routine of the KERNAL becomes a trap
// that calls a bus entry point, mirrors the status into ST ($90) and resumes the KERNAL.
#include <cstdio>

#include "core/cpu.h"
#include "core/mem.h"
#include "drive/serial/iec.h"
#include "monitor/mon.h"

int d1541_slow_mode;

constexpr uint16_t KERNAL_STATUS = 0x90;        // ST
constexpr uint16_t KERNAL_SECONDARY = 0x95;     // the secondary address being sent
constexpr uint16_t KERNAL_BYTE_IN = 0xA4;       // the byte ACPTR received
constexpr uint16_t RESUME_OK = 0xEE82;          // the KERNAL's common return of the bus routines
constexpr uint16_t RESUME_BYTE_IN = 0xEE80;     // ACPTR's return with the byte in $A4
constexpr uint16_t RESUME_BYTE_OUT = 0xEDEA;    // CIOUT's return (CLI patched in there)
constexpr uint16_t CIOUT_RESUME_PATCH = 0xEDEA;
constexpr uint16_t KERNAL_LOAD_POINTER = 0xAE;  // where LOAD stores the next byte (EAL)
constexpr uint16_t LOAD_LOOP_RETURN = 0xF503;   // pushed by LOAD's JSR ACPTR in its byte loop
constexpr uint16_t STACK_PAGE = 0x100;
constexpr uint8_t STATUS_END_OF_FILE = 0x40;
constexpr uint8_t OPCODE_CLI = 0x58;
constexpr int TRAP_LENGTH = 2;

// Where each of traps 1-8 is planted: TALK, TKSA, UNTLK, ACPTR, LISTEN, SECOND, UNLSN, CIOUT.
static const uint16_t TRAP_SITES[9] = {0, 0xED09, 0xEDC7, 0xEDEF, 0xEE13, 0xED0C, 0xEDB9, 0xEDFE, 0xEDDD};

static const char* const TRAP_NAMES[18] = {
    "leave", "k-talk", "k-sectalk", "k-untalk", "k-iecin", "k-listen", "k-seclisten", "k-unlisten",
    "k-iecout", "TALK", "SECTALK", "UN-TALK", "IEC-IN", "LISTEN", "SECLISTEN", "UN-LISTEN", "IECOUT",
    "STATUS",
};

const char* iec_trap_name(uint8_t trap) {
    return trap < 18 ? TRAP_NAMES[trap] : "unknown illegal";
}

void iec_install_traps() {
    iec_true_drive_init();
    if (!d1541_slow_mode) {
        for (int n = 1; n <= 8; n++) {
            mem_kernal_rom[TRAP_SITES[n] - KERNAL_ROM_BASE] = EMULATOR_TRAP_OPCODE;
            mem_kernal_rom[TRAP_SITES[n] - KERNAL_ROM_BASE + 1] = uint8_t(n);
        }
        mem_kernal_rom[CIOUT_RESUME_PATCH - KERNAL_ROM_BASE] = OPCODE_CLI;
    }
    cbm_reset();
}

// Calls the entry point of a trap (1-8 or its continuing form 9-16); returns a read byte for IECIN.
static int iec_call(int entry) {
    switch (entry) {
    case TRAP_K_TALK: iec_talk(cpu_a); break;
    case TRAP_K_SECTALK: iec_sectalk(cpu_a); break;
    case TRAP_K_UNTALK: iec_untalk(); break;
    case TRAP_K_IECIN: return iec_iecin();
    case TRAP_K_LISTEN: iec_listen(cpu_a); break;
    case TRAP_K_SECLISTEN: iec_seclisten(cpu_a); break;
    case TRAP_K_UNLISTEN: iec_unlisten(); break;
    case TRAP_K_IECOUT: iec_iecout(cpu_a); break;
    }
    return 0;
}

// The KERNAL's LOAD is about to store the byte it receives at $FFFF: the pointer would wrap to
// zero page next, so that byte is the last one, whatever the file still holds.
static bool load_reaches_top() {
    uint16_t pushed = uint16_t(mem_ram[STACK_PAGE + uint8_t(cpu_s + 1)] | mem_ram[STACK_PAGE + uint8_t(cpu_s + 2)] << 8);
    uint16_t pointer = uint16_t(mem_ram[KERNAL_LOAD_POINTER] | mem_ram[KERNAL_LOAD_POINTER + 1] << 8);
    return pushed == LOAD_LOOP_RETURN && pointer == 0xFFFF;
}

void iec_dispatch_trap(uint8_t trap) {
    if (trap >= TRAP_K_TALK && trap <= TRAP_K_IECOUT) {
        if (trap == TRAP_K_SECTALK || trap == TRAP_K_SECLISTEN) mem_ram[KERNAL_SECONDARY] = cpu_a;
        int byte = iec_call(trap);
        if (trap == TRAP_K_IECIN) {
            mem_ram[KERNAL_BYTE_IN] = uint8_t(byte);
            if (load_reaches_top()) iec_status |= STATUS_END_OF_FILE;
        }
        mem_ram[KERNAL_STATUS] |= uint8_t(iec_status);
        cpu_pc = trap == TRAP_K_IECIN ? RESUME_BYTE_IN : trap == TRAP_K_IECOUT ? RESUME_BYTE_OUT : RESUME_OK;
        return;
    }
    if (trap >= TRAP_TALK && trap <= TRAP_IECOUT) {
        int byte = iec_call(trap - (TRAP_TALK - TRAP_K_TALK));
        if (trap == TRAP_IECIN) cpu_a = uint8_t(byte);
        cpu_pc = uint16_t(cpu_pc + TRAP_LENGTH);
        return;
    }
    if (trap == TRAP_STATUS) {
        cpu_a = uint8_t(iec_status);
        cpu_pc = uint16_t(cpu_pc + TRAP_LENGTH);
        return;
    }
    // The trap stays where it is, so it runs again once the monitor lets the emulation go on.
    printf("Illegal emulator trap %d at $%04X\n", trap, cpu_pc);
    mon_request_fault_entry();
}
