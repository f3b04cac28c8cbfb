#pragma once
// A short sleep that keeps the calling thread serving its work: on the main thread it first
// lets Qt process the pending events (and with them the main thread's queued calls), on any
// other thread it first waits alertably for ms. Answers the result of the final sleep of at
// most 1 ms.

#include "threading/Threads.h"

namespace hx {

threading::EVENT performSleepEx(unsigned int ms);

} // namespace hx
