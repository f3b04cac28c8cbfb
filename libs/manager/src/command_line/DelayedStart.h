#pragma once
// Numbered wait-points of the start-up: with "--delayedStart <index> [<ms>]" on the command
// line the process pauses at that wait-point for the time given, or for ever, so that a person
// can attach a debugger before it goes on.

#include <atomic>
#include <cstdint>
#include <functional>

namespace hx {

class commandLineInterface;

class DelayedStart {
public:
    // The time-out of an option given without one: wait for ever.
    static constexpr int32_t kWaitForEver = -1;
    // One cycle of a wait; the default sleeps 1 ms twice.
    using Pause = std::function<void()>;

    // Passes the wait-point on the process's command line; returns at once when no
    // "delayedStart" names this index (or, with waitIfMissing, waits for ever then).
    explicit DelayedStart(int index);
    DelayedStart(int index, bool waitIfMissing);

    static void wait4Index(commandLineInterface& commandLine, int index, bool waitIfMissing);
    static void wait4Index(commandLineInterface& commandLine, int index, bool waitIfMissing, const Pause& pause);
    // Registers "delayedStart" unless the command line knows it already.
    static void setupCommandLine(commandLineInterface& commandLine);

    static bool passWait4Ever(const std::atomic<bool>& flag) { return flag.load(); }
    // Set from a debugger to leave an endless wait; cleared again when that wait ends.
    static std::atomic<bool> mLeaveWait4Ever;
};

} // namespace hx
