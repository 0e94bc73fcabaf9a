// Runs one of the built programs as a child process with a given environment, working directory
// and arguments, and collects its exit status and output.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;        // exit status, or -1 when killed or not started
    std::string out;        // standard output
    std::string err;        // error stream
};

struct ProgramRun {
    std::string program;                     // path of the executable
    std::string argv0;                       // name it is started under (default: program)
    std::vector<std::string> args;
    std::vector<std::string> env;            // NAME=value; PATH is added, nothing else inherited
    std::string directory;                   // working directory ("" = current)
    int timeout_seconds = 60;
    std::string input;                       // standard input text ("" = /dev/null)
    // Runs in the child just before the program starts; false ends the child with status
    // PROGRAM_NOT_PREPARED instead.
    std::function<bool()> prepare;
    int signal = 0;                          // sent to the program signal_after_ms after its start
    int signal_after_ms = 0;
};
constexpr int PROGRAM_NOT_PREPARED = 77;

ProgramResult run_program(const ProgramRun& run);

// Every configuration key of the program set, so the machine's own /etc/default/c64 is never
// read: the ROM image and the 1541 ROM as named, the other files under their default names.
std::vector<std::string> program_settings(const std::string& rom_image = "romimage.c64",
                                          const std::string& drive_rom = "1541roms.c64");

// A 20480-byte ROM image of zeros whose KERNAL reset runs code placed at $E100.
constexpr uint16_t TEST_KERNAL_CODE = 0xE100;
std::string kernal_running(std::initializer_list<uint8_t> code);

// build/<deliverable>/c64
std::string program_path(const char* deliverable = "emu-sb-vesa");
// A fresh empty directory under /tmp, removed with everything in it by remove_tree.
std::string make_temp_dir();
void remove_tree(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
std::string testdata_path(const char* relative);   // "" when the test data folder is absent
