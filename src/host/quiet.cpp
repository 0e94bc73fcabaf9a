// Calls into SDL with the error stream silenced: the video and audio libraries SDL loads print
// their own diagnostics there when no display or sound device answers, and the host says in one
// line of its own what that means for the run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host/host.h"

bool host_quietly(bool (*call)()) {
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    const bool ok = call();
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    return ok;
}
