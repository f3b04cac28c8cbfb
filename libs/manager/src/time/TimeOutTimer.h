#pragma once
// One process-wide list of one-shot time-outs, driven by a single timer entry that exists
// while the list is not empty. Time-outs fire on the timer thread, in deadline order (equal
// deadlines in start order), at the first tick at or after their deadline.

#include <boost/function.hpp>

#include <cstddef>
#include <string>

namespace hx::time {

class TimeOutTimer {
public:
    // The new time-out's id (from 1 on); 0, and nothing started, for an empty callback. A
    // negative time-out counts as 0.
    static long start(int timeoutMs, const boost::function<void()>& callback, const std::string& name);
    // True when a waiting time-out was removed; false when it never existed, already fired or
    // was stopped. A time-out that is firing on the timer thread meanwhile has returned when
    // this answers false, so its owner may go away afterwards.
    static bool stop(long id);
    static size_t waiting();

    // The driving entry's callback; calls the due time-outs while holding the list's
    // (recursive) lock, so a callback may start and stop time-outs.
    static void timeOutCallback(void* context, const unsigned long& nowQs);

private:
    static void tryAddTimer();
    static void tryRemoveTimer();
};

} // namespace hx::time
