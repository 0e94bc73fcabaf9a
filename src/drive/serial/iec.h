// Serial-bus drive emulation behind KERNAL traps, and the CBM DOS emulation.
#pragma once
#include <cstdint>

extern int d1541_slow_mode;         // -s: true 1541 emulation, no traps
extern char* d64_image_path;        // image to mount at the next drive reset, or none (malloc'd)

void iec_install_traps();           // d1541_init, the KERNAL patches unless -s, cbm_reset
extern void (*iec_true_drive_init)();   // wired by the board: d1541_init
void iec_dispatch_trap(uint8_t trap);
void cbm_reset();
// The end of the program: files still open on drive 8 get what was written to them, except that
// an unfinished replacing write is given up and the file it was to replace stays.
void cbm_shutdown();

// ---- Trap numbers: the byte after the trap opcode ----
enum : uint8_t {
    TRAP_LEAVE = 0,
    TRAP_K_TALK = 1, TRAP_K_SECTALK, TRAP_K_UNTALK, TRAP_K_IECIN,
    TRAP_K_LISTEN, TRAP_K_SECLISTEN, TRAP_K_UNLISTEN, TRAP_K_IECOUT,
    TRAP_TALK = 9, TRAP_SECTALK, TRAP_UNTALK, TRAP_IECIN,
    TRAP_LISTEN, TRAP_SECLISTEN, TRAP_UNLISTEN, TRAP_IECOUT,
    TRAP_STATUS = 17,
};
// The names disassemblers print for trap numbers; 18-255 are "unknown illegal".
const char* iec_trap_name(uint8_t trap);

// ---- Bus entry points (the monitor's load command calls them directly) ----
extern int iec_status;              // KERNAL status bits of the last bus call: $80, $40, $02, $03
extern int cbm_device_number;       // 8 after every drive reset; "U0>" changes it
void iec_listen(int device);
void iec_talk(int device);
void iec_seclisten(int secondary);
void iec_sectalk(int secondary);
void iec_iecout(int byte);
void iec_unlisten();
void iec_untalk();
int iec_iecin();

// ---- What drive 8 serves ----
// NOT_READY: an image was asked for and refused; the drive serves nothing (every OPEN and file
// command answers 74) until a good image or a directory is chosen.
enum : int { DRIVE_MODE_HOST = 0, DRIVE_MODE_NOT_READY = 1, DRIVE_MODE_IMAGE = 2 };
extern int cbm_drive_mode;
extern int d64_read_only;           // 1 when the mounted image cannot be written

// The "G" command as the C64 gives it ("G:" and a PETSCII path, confined to the served root);
// 1 on success, else 0 with the reply in the error channel.
int cbm_cmd_change(char* text);
// A directory or image named on the host (monitor, image chooser): used as given, trusted;
// a directory outside the served root becomes the new root. 1 on success; 0 when nothing is
// there (what was served stays); -1 when the image was refused (the drive is now not ready and
// has shown why).
int cbm_host_change(const char* path);
// The directory that C64 names never leave; set at the first drive reset from the working directory.
int cbm_set_served_root(const char* dir);
// The error channel's current reply, "%02d,%s,%02d,%02d\r".
extern char cbm_message[64];
