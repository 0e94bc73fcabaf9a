// The files the host writes (PALOMIR_SCREENSHOT, PALOMIR_AUDIO_OUT): regular files only, opened
// without ever blocking on a FIFO, and a failure to write one makes the program's status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

static bool output_failed;

std::string host_output_message(const char* setting, const char* path, int error) {
    const char* reason = error == EINVAL ? "not a regular file" : strerror(error);
    return std::string(setting) + "=\"" + path + "\": cannot write the file: " + reason;
}

void host_output_failure(const char* setting, const char* path, int error) {
    output_failed = true;
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, host_output_message(setting, path, error).c_str());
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

int host_open_output(const char* path) {
    // Without a reader a FIFO refuses a non-blocking open for writing (ENXIO); with one it opens
    // and is refused here, as is anything else that is no regular file.
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ENXIO) errno = EINVAL;
        return -1;
    }
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (error == 0 && ftruncate(fd, 0) != 0) error = errno;
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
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

void host_output_discard(int fd) {
    // Emptying a file needs no room; should it fail anyway, the failure is already reported.
    if (ftruncate(fd, 0) != 0) return;
}
