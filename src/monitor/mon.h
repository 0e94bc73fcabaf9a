// Machine-language monitor.
#pragma once
#include <cstdint>
#include "core/sched.h"

extern uint32_t mon_slot_time;          // slot SLOT_MONITOR
extern EventHandler mon_slot_handler;   // none when off

void mon_request_entry();
