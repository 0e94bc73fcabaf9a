/*
 * Runs a program in a forked child whose standard streams are files in a fresh temporary
 * directory, then polls until it ends or its time is up. The files are read back into the result
 * before the directory is removed. Because output goes to files and not pipes, a child that prints
 * a lot cannot block while the parent only waits. The other functions build the ROM images, paths
 * and settings for such a run.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// mkdtemp fills in the X's in place, so the template is a writable array; on failure the result is
// an empty string.
std::string make_temp_dir() {
    char name[] = "/tmp/palomir-test-XXXXXX";
    return mkdtemp(name) ? name : "";
}

void remove_tree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string program_path(const char* deliverable) {
    return std::string(PALOMIR_BINARY_DIR) + "/" + deliverable + "/c64";
}

std::string testdata_path(const char* relative) {
    std::string path = std::string(PALOMIR_TESTDATA_DIR) + "/" + relative;
    return file_exists(path) ? path : "";
}

std::string kernal_running(std::initializer_list<uint8_t> code) {
    constexpr size_t KERNAL_OFFSET = 0x2000, KERNAL_BASE = 0xE000, RESET_VECTOR = 0xFFFC;
    std::string rom(20480, '\0');
    // $E000 sits at 0x2000 in the image, so $E100 lands at 0x2100 and the reset vector $FFFC at
    // 0x3FFC, low byte first (0x00, then 0xE1).
    size_t at = KERNAL_OFFSET + TEST_KERNAL_CODE - KERNAL_BASE;
    for (uint8_t byte : code) rom[at++] = char(byte);
    rom[KERNAL_OFFSET + RESET_VECTOR - KERNAL_BASE] = char(TEST_KERNAL_CODE & 0xFF);
    rom[KERNAL_OFFSET + RESET_VECTOR - KERNAL_BASE + 1] = char(TEST_KERNAL_CODE >> 8);
    return rom;
}

std::vector<std::string> program_settings(const std::string& rom_image, const std::string& drive_rom) {
    return {"C64IMAGE=" + rom_image, "C64AUTOLOAD=autoload.c64", "C64DIR=.", "C64LIB=lib.c64",
            "C64EXROM=external.c64", "R1541IMAGE=" + drive_rom};
}

ProgramResult run_program(const ProgramRun& run) {
    ProgramResult result;
    std::string dir = make_temp_dir();
    std::string out_path = dir + "/out", err_path = dir + "/err", in_path = "/dev/null";
    if (!run.input.empty()) {
        in_path = dir + "/in";
        write_file(in_path, run.input);
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(127);
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<std::string> env = run.env;
        env.push_back(std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
        std::vector<char*> envp, argv;
        // The pointers refer into env's own strings, so PATH has to be appended before this loop:
        // a later push_back could move them.
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        std::string argv0 = run.argv0.empty() ? run.program : run.argv0;
        argv.push_back(const_cast<char*>(argv0.c_str()));
        for (auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (run.prepare && !run.prepare()) _exit(PROGRAM_NOT_PREPARED);
        execve(run.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    // One round is about 10 ms. A signal due after 250 ms goes out in round 25, and only once
    // because the test is for equality; a 60 s timeout ends in round 6000.
    for (int waited = 0;; waited++) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (run.signal != 0 && waited == run.signal_after_ms / 10) kill(pid, run.signal);
        if (waited >= run.timeout_seconds * 100) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    // A child ended by a signal, SIGKILL at the timeout included, has no exit code and keeps the
    // default -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    remove_tree(dir);
    return result;
}
