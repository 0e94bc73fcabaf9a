#include "app/app.h"
#include "host/host.h"
#include "vic/vic.h"

int main(int argc, char** argv) {
    host_start();
    // The host's default pace, as -v 100 would set it; -v itself turns speed sync on anyway.
    if (host_speed_sync()) SyncSpeed = 100;
    return app_main(argc, argv);
}
