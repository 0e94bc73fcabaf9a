// Replacing files on a disk that fills up: every replace writes the new file beside the old one
// and puts it in place only when complete, so a failure keeps the old file byte for byte. The
// full disk is a small tmpfs mounted in a private mount namespace of a child process (root only).
#include "drive_fixture.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <functional>

namespace {

constexpr int SKIPPED = 77;
constexpr int TIME_LIMIT_TENTHS = 100;

// Runs `check` in a child whose working directory is an empty tmpfs of `bytes` and whose drive
// serves it; the child's findings (empty when all is well) come back through a pipe.
// Returns false when a small file system cannot be made here.
bool on_small_disk(size_t bytes, const std::function<std::string()>& check, std::string* findings) {
    if (geteuid() != 0) return false;
    char templ[] = "/tmp/palomir-full-XXXXXX";
    if (!mkdtemp(templ)) return false;
    std::string point = templ;
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string options = "size=" + std::to_string(bytes);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("palomir", point.c_str(), "tmpfs", 0, options.c_str()) != 0 || chdir(point.c_str()) != 0)
            _exit(SKIPPED);
        cbm_set_served_root(".");
        cbm_reset();
        bus_error();
        std::string found = check();
        if (write(fds[1], found.data(), found.size()) != ssize_t(found.size())) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) != pid; waited++) {
        if (waited == TIME_LIMIT_TENTHS) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(100000);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) findings->append(buffer, size_t(n));
    close(fds[0]);
    rmdir(point.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == SKIPPED) return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) *findings += "the child did not finish";
    return true;
}

std::string expect_equal(const std::string& what, const Bytes& got, const Bytes& want) {
    return got == want ? "" : what + " changed (" + std::to_string(got.size()) + " bytes); ";
}

std::string expect_reply(const std::string& what, const std::string& got, const std::string& want) {
    return got == want ? "" : what + " answered " + got + "; ";
}

// The names in the working directory, dot files included: nothing partial is left behind.
std::string names_here() {
    std::string names;
    DIR* d = opendir(".");
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names += name + " ";
    }
    closedir(d);
    return names;
}

constexpr size_t DISK_BYTES = 64 * 1024;

TEST(DriveFullDisk, FailedReplaceKeepsTheOldFileByteForByte) {
    std::string findings;
    bool ran = on_small_disk(DISK_BYTES, [] {
        Bytes small(100, 0x11), big(40 * 1024, 0x22);
        write_file("small", small);
        write_file("big", big);
        cbm_dir_rebuild();
        std::string found;
        bus_command("C:@SMALL=BIG");
        found += expect_reply("C:@SMALL=BIG", bus_error(), "72,DISK FULL,00,00\r");
        found += expect_equal("small after C:@", read_file("small"), small);

        // "@" SAVE and a write OPEN with "@" of a plain file: the header file beside it fails.
        bus_save("@:SMALL", big);
        found += expect_reply("@ SAVE", bus_error(), "72,DISK FULL,00,00\r");
        found += expect_equal("small after @ SAVE", read_file("small"), small);
        bus_open(2, "@:SMALL,S,W");
        bus_write(2, big);
        bus_close(2);
        found += expect_reply("@ OPEN", bus_error(), "72,DISK FULL,00,00\r");
        found += expect_equal("small after @ OPEN", read_file("small"), small);

        // A new file that does not fit is not left half written.
        bus_save("NEW", big);
        found += expect_reply("SAVE", bus_error(), "72,DISK FULL,00,00\r");
        std::string names = names_here();
        if (names != "big small ") found += "left behind: " + names;
        found += expect_equal("big", read_file("big"), big);

        // With room the same replace goes through.
        unlink("big");
        write_file("big", Bytes(1000, 0x33));
        cbm_dir_rebuild();
        bus_command("C:@SMALL=BIG");
        found += expect_reply("C:@ with room", bus_error(), "00,OK,00,00\r");
        found += expect_equal("small replaced", read_file("small"), Bytes(1000, 0x33));
        return found;
    }, &findings);
    if (!ran) GTEST_SKIP() << "a small tmpfs in a private mount namespace needs root";
    EXPECT_EQ(findings, "");
}

}  // namespace
