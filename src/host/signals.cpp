// SIGINT, SIGTERM, SIGHUP and SIGPIPE end the program as the run's time limit does: through its
// exit path, so the devices are given back and the output files written. The handler only notes
// the signal; the host's next service point ends the program with status 128 + the signal's
// number. Each of the first three handlers is taken back by its first signal, so a second one
// ends a program that no longer reaches a service point at once. SIGPIPE (the reader of standard
// output has gone) keeps its handler: every later write to the pipe raises it again, also on the
// way out, and fails instead.
#include <signal.h>

#include "host/host.h"

static volatile sig_atomic_t pending_signal;

static void note_signal(int number) { pending_signal = number; }

void host_signals_install() {
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

int host_signal_pending() { return pending_signal; }
