// The monitor is not built yet: a request to enter it is ignored.
#include "monitor/mon.h"
uint32_t mon_slot_time = EVENT_OFF;
EventHandler mon_slot_handler;
void mon_request_entry() {}
