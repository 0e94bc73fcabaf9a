/*
 * Starts the host first, then runs the program, whose result becomes the exit status.
 */
#include "app/app.h"
#include "host/host.h"

int main(int argc, char** argv) {
    host_start();
    return app_main(argc, argv);
}
