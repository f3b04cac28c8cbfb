#pragma once
// Watches an X display for the first top-level window that a program maps on it. The display
// is the benchmark's own and has no window manager, so every window mapped there is a child of
// the root window and belongs to the program under test.

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string>

namespace bench_support {

class FirstWindowWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit FirstWindowWatch(const std::string& display);
    ~FirstWindowWatch();
    FirstWindowWatch(const FirstWindowWatch&) = delete;
    FirstWindowWatch& operator=(const FirstWindowWatch&) = delete;

    bool connected() const { return mConnection && !xcb_connection_has_error(mConnection); }
    // Forgets the events of windows mapped, unmapped or destroyed so far.
    void forgetEarlierEvents();
    // When the next window was mapped; empty when none was mapped before the deadline.
    std::optional<Clock::time_point> nextMap(Clock::time_point deadline);

private:
    xcb_connection_t* mConnection = nullptr;
};

} // namespace bench_support
