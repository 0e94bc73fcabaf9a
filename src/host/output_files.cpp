// The files the host writes (PALOMIR_SCREENSHOT, PALOMIR_AUDIO_OUT): regular files only, and
// never one of the program's inputs. Each is written under a temporary name in the directory of
// its target and renamed into place once complete, so an existing file is replaced only by a
// whole one and a run that fails leaves it as it was. A failure makes the program's status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "pc/dos_files.h"
#include "pc/pc.h"

static bool output_failed;

static std::string output_message(const char* setting, const char* path, const std::string& reason) {
    return std::string(setting) + "=\"" + path + "\": cannot write the file: " + reason;
}

// The output that the last refused one would have written over (EEXIST from host_output_create).
static const char* clashing_setting;

std::string host_output_message(const char* setting, const char* path, int error) {
    if (error == EEXIST && clashing_setting)
        return output_message(setting, path, std::string("it is also the file of ") + clashing_setting);
    return output_message(setting, path, error == EINVAL ? "not a regular file" : strerror(error));
}

static void output_report(const std::string& message) {
    output_failed = true;
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
}

void host_output_failure(const char* setting, const char* path, int error) {
    output_report(host_output_message(setting, path, error));
}

// Registered before the output files' own exit handlers, so it runs after they have finished:
// a file that failed makes the program's status 1.
static void output_status() {
    if (!output_failed) return;
    fflush(nullptr);
    _exit(1);
}

void host_output_watch() {
    static bool watching;
    if (!watching) atexit(output_status);
    watching = true;
}

// ---- The target and the file beside it ----

constexpr int OUTPUT_MAX = 4;        // outputs in the making at once
constexpr int TEMPORARY_ATTEMPTS = 100;
static HostOutput* outputs[OUTPUT_MAX];
static size_t inputs_checked;        // inputs compared with every output so far

static void output_forget(HostOutput* out) {
    for (HostOutput*& slot : outputs)
        if (slot == out) slot = nullptr;
}

static void output_remember(HostOutput* out) {
    for (HostOutput*& slot : outputs)
        if (!slot) {
            slot = out;
            return;
        }
}

// Where a link leads, so that the link stays and names the new file; a link that leads nowhere
// is itself the target.
static std::string output_target(const char* path) {
    struct stat st;
    char resolved[PATH_MAX];
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, resolved)) return resolved;
    return path;
}

// The output in the making that would take the same place in the same directory (the one that
// took its place last would throw the other away), or whose file in the making is that place.
static const HostOutput* output_clash(int dir, const std::string& name) {
    struct stat here, there;
    if (fstat(dir, &here) != 0) return nullptr;
    for (const HostOutput* other : outputs)
        if (other && other->fd >= 0 && (other->name == name || other->temporary == name) &&
            fstat(other->dir, &there) == 0 &&
            there.st_dev == here.st_dev && there.st_ino == here.st_ino)
            return other;
    return nullptr;
}

// "<name>.part", then "<name>.1.part" and on, cut to fit a file name.
static int create_temporary(int dir, const std::string& name, std::string* temporary) {
    for (int n = 0; n < TEMPORARY_ATTEMPTS; n++) {
        char suffix[16];
        if (n == 0) snprintf(suffix, sizeof suffix, ".part");
        else snprintf(suffix, sizeof suffix, ".%d.part", n);
        *temporary = name.substr(0, size_t(NAME_MAX) - strlen(suffix));
        temporary->append(suffix);
        int fd = openat(dir, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool host_output_create(HostOutput* out, const char* setting, const char* path) {
    host_output_abandon(out);
    std::string target = output_target(path);
    size_t slash = target.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        errno = EISDIR;
        return false;
    }
    // A name that is there must be a regular file that may be written; a FIFO is never opened.
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (exists && access(target.c_str(), W_OK) != 0) return false;
    int dir = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    clashing_setting = nullptr;
    if (const HostOutput* other = output_clash(dir, name)) {
        clashing_setting = other->setting;
        close(dir);
        errno = EEXIST;
        return false;
    }
    int fd = create_temporary(dir, name, &out->temporary);
    if (fd < 0) {
        int error = errno;
        close(dir);
        errno = error;
        return false;
    }
    // The new file keeps the permissions of the one it replaces (when it may set them).
    if (exists) fchmod(fd, st.st_mode & 07777);
    out->setting = setting;
    out->path = path;
    out->dir = dir;
    out->name = name;
    out->fd = fd;
    if (setting) output_remember(out);
    return true;
}

void host_output_abandon(HostOutput* out) {
    output_forget(out);
    if (out->fd >= 0) {
        close(out->fd);
        unlinkat(out->dir, out->temporary.c_str(), 0);
    }
    if (out->dir >= 0) close(out->dir);
    out->fd = -1;
    out->dir = -1;
}

// The input the target is, by device and inode (a link or another name counts), or nullptr.
static const char* output_input(const HostOutput& out) {
    struct stat st;
    if (fstatat(out.dir, out.name.c_str(), &st, 0) != 0) return nullptr;
    return dos_input_named(st.st_dev, st.st_ino);
}

static void report_input(const HostOutput& out, const char* input) {
    output_report(output_message(out.setting ? out.setting : "output", out.path.c_str(),
                                 std::string("it is the input file \"") + input + "\""));
}

bool host_output_commit(HostOutput* out) {
    if (out->fd < 0) return false;
    int error = 0;
    if (close(out->fd) != 0) error = errno;
    out->fd = -1;
    const char* input = error ? nullptr : output_input(*out);
    if (!error && !input && renameat(out->dir, out->temporary.c_str(), out->dir, out->name.c_str()) != 0)
        error = errno;
    if (error || input) {
        unlinkat(out->dir, out->temporary.c_str(), 0);
        if (input) report_input(*out, input);
        else if (out->setting) host_output_failure(out->setting, out->path.c_str(), error);
    }
    output_forget(out);
    close(out->dir);
    out->dir = -1;
    if (error) errno = error;
    return !error && !input;
}

void host_outputs_check() {
    if (dos_input_count() == inputs_checked) return;
    inputs_checked = dos_input_count();
    bool refused = false;
    for (HostOutput* out : outputs) {
        const char* input = out ? output_input(*out) : nullptr;
        if (input) report_input(*out, input);
        refused |= input != nullptr;
    }
    if (!refused) return;
    host_outputs_abandon();
    pc_request_exit(1);
}

// The run changes nothing: no output is written, the other ones included.
void host_outputs_abandon() {
    for (HostOutput* out : outputs)
        if (out) host_output_abandon(out);
}

long host_write_all(int fd, const void* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, static_cast<const char*>(bytes) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            break;
        }
        done += size_t(n);
    }
    return long(done);
}
