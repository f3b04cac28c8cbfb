#pragma once
// Lets the process clock pass the time-outs a test's code has started and waits until the timer
// thread has fired them. A marker time-out started now with the same delay is due no earlier,
// and time-outs fire one after another in deadline order (equal deadlines in start order): once
// the marker has fired, every one started before it with that delay or less has fired, and what
// its callback posted to another thread waits in that thread's queue.

namespace test_support {

// False when the marker has not fired within 10 s.
bool passTimeOutsStartedBefore(unsigned delayMs);

} // namespace test_support
