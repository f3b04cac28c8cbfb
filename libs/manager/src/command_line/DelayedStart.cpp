/*
 * Holds the calling thread at a numbered wait-point when the command line asks for it.
 * Construction fetches or creates the global command line and hands it to wait4Index, which
 * registers the option, looks up the time-out for the index and then repeats the pause function.
 * An endless wait ends through the static flag mLeaveWait4Ever, a timed one through the clock.
 */
#include "command_line/DelayedStart.h"

#include "command_line/CommandLine.h"
#include "threading/Threads.h"
#include "time/Clock.h"

#include <algorithm>
#include <optional>

namespace hx {
namespace {

constexpr char kOption[] = "delayedStart";
constexpr char kHelp[] = "Specifies wait-points during application start. The first\n"
                         "parameter specifys the index , the second, optional, an time-out in ms.\n"
                         "The default value of the second argument is UNDEFINED, means waiting forever.";

void sleepTwoMs()
{
    threading::Sleep(1);
    threading::Sleep(1);
}

// The time-out of the first occurrence that names the index, read under the interface's lock: a
// registration on another thread re-parses and frees the occurrences.
std::optional<int32_t> timeOutFor(commandLineInterface& commandLine, int index)
{
    threading::LockableGuard guard(&commandLine);
    // Occurrences are tried in order until getArgumentList answers null, and the first match wins.
    // With "--delayedStart 1 100 --delayedStart 2", index 2 skips n = 0 and matches n = 1, which
    // gives no time and so waits for ever.
    for (int n = 0;; ++n) {
        const CL_CLUSTER* occurrence = commandLine.getArgumentList(kOption, n);
        if (!occurrence)
            return std::nullopt;
        const auto& values = occurrence->values;
        if (values.empty() || !values[0] || values[0]->getIntValue() != static_cast<int64_t>(index))
            continue;
        if (values.size() < 2 || !values[1])
            return DelayedStart::kWaitForEver;
        return static_cast<int32_t>(values[1]->getIntValue());
    }
}

void waitForEver(const DelayedStart::Pause& pause)
{
    do
        pause();
    while (!DelayedStart::passWait4Ever(DelayedStart::mLeaveWait4Ever));
    // Clearing the flag arms the next endless wait; left set, it would end that one after a single
    // pause.
    DelayedStart::mLeaveWait4Ever = false;
}

// At least one cycle, so even a time-out of 0 (or a negative one) pauses once.
void waitFor(int32_t timeOutMs, const DelayedStart::Pause& pause)
{
    // The clock is compared only after a pause, so the wait can overrun the time-out by part of a
    // pause.
    const uint64_t end = time::time_ms() + static_cast<uint64_t>(std::max(timeOutMs, 0));
    do
        pause();
    while (time::time_ms() < end);
}

} // namespace

std::atomic<bool> DelayedStart::mLeaveWait4Ever{false};

DelayedStart::DelayedStart(int index) : DelayedStart(index, false) {}

DelayedStart::DelayedStart(int index, bool waitIfMissing)
{
    commandLineInterface* commandLine = commandLineInterface::globalInstance();
    if (!commandLine)
        commandLine = commandLineInterface::globalInstancePtr(nullptr, "", 0, nullptr);
    wait4Index(*commandLine, index, waitIfMissing);
}

void DelayedStart::wait4Index(commandLineInterface& commandLine, int index, bool waitIfMissing)
{
    wait4Index(commandLine, index, waitIfMissing, &sleepTwoMs);
}

void DelayedStart::wait4Index(commandLineInterface& commandLine, int index, bool waitIfMissing, const Pause& pause)
{
    setupCommandLine(commandLine);
    std::optional<int32_t> timeOut = timeOutFor(commandLine, index);
    if (!timeOut && !waitIfMissing)
        return;
    // Without a time-out this point is reached only when waitIfMissing is set.
    const int32_t ms = timeOut.value_or(kWaitForEver);
    if (ms == kWaitForEver)
        waitForEver(pause);
    else
        waitFor(ms, pause);
}

void DelayedStart::setupCommandLine(commandLineInterface& commandLine)
{
    if (!commandLine.hasArgument(kOption))
        commandLine.addArgument(kOption, kHelp, CL_CARRIED, cLArgInteger(), cLArgInteger(kWaitForEver));
}

} // namespace hx
