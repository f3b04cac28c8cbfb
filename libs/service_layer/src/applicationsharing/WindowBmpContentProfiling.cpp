/*
 * Turns timing logs into profile lines and latency histograms. Each report gets a last stage for
 * its arrival, is checked against the previous report to see whether a new sequence begins, and
 * then becomes the previous report itself. A second probe holds the report printed last and
 * decides whether the new one is worth printing; its count tells how many were passed over. Both
 * histograms receive every latency, printed or not.
 */
#include "applicationsharing/WindowBmpContentProfiling.h"

#include "log/FullLog.h"
#include "log/PrintableText.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace service {

namespace {

constexpr const char* kSourcePath = "libs/service_layer/src/applicationsharing/WindowBmpContentPainting";

int64_t profilingTotalMs(const hx::time::DateTime& time)
{
    // A plain millisecond count, so that stages can be subtracted: 12 s and 345 ms give 12345.
    return time.seconds * 1000 + static_cast<int64_t>(time.milliseconds);
}

std::string profilingTime(const hx::time::DateTime& time) { return time.ToISO8601_w_MS(true); }

void profilingTake(WindowBmpContentProfiling::TimingProbe& probe, std::pair<float, float> cpu, const TimingLog& log)
{
    probe.userCpu = cpu.first;
    probe.kernelCpu = cpu.second;
    probe.log = log;
    ++probe.count;
}

} // namespace

WindowBmpContentProfiling::WindowBmpContentProfiling()
    : mLatency1000ms(0, 1000, 100, 10, "desktopsharing - latency, from 0 - 1000 ms , in 10 steps",
                     "desktopsharing_1000ms"),
      mLatency50000ms(0, 50000, 5000, 10, "desktopsharing - latency, from 0 - 50000 ms , in 10 steps",
                      "desktopsharing_50000ms")
{
    mLatency1000ms.reset();
    mLatency50000ms.reset();
    mLatency1000ms.registerSelf();
    mLatency50000ms.registerSelf();
}

WindowBmpContentProfiling::~WindowBmpContentProfiling()
{
    // Taken off the list in the body, while both histograms still exist.
    mLatency50000ms.unregisterSelf();
    mLatency1000ms.unregisterSelf();
}

void WindowBmpContentProfiling::evaluate(const std::string& window, std::pair<float, float> cpu,
                                         const TimingLog& received)
{
    // The sender's stages stay on the sender's clock: the latency is measured from its first
    // stage to this arrival.
    TimingLog log = received;
    log.add("WindowBmpContentPainting", "");
    const int64_t latency = log.durationMs();
    // Must run before mLastProbe is overwritten: the gap is judged by the age of the previous
    // report.
    const bool opened = followSequence(window, cpu, log);
    profilingTake(mLastProbe, cpu, log);
    const TimingLog& shown = mSelectedProbe.log;
    // With a 400 ms report on show, one of 350 ms is merely counted and one of 450 ms is printed
    // at once.
    if (opened || shown.entries().empty() || latency > shown.durationMs() || shown.olderThan(kReprintMs)) {
        profilingTake(mSelectedProbe, cpu, log);
        hx::FullLog(hx::LogProfile) << printTimings(window, mSelectedProbe) << "\n";
        // The next print counts itself: after three reports passed over it says selected from 4.
        mSelectedProbe.count = 0;
    } else {
        ++mSelectedProbe.count;
    }
    mLatency1000ms.addprobe(static_cast<float>(latency));
    mLatency50000ms.addprobe(static_cast<float>(latency));
}

bool WindowBmpContentProfiling::followSequence(const std::string& window, std::pair<float, float> cpu,
                                               const TimingLog& log)
{
    // An empty log means nothing was received before, which also opens a sequence.
    if (!mLastProbe.log.entries().empty() && !mLastProbe.log.olderThan(kSequenceGapMs))
        return false;
    const std::string name = hx::printableText(window);
    // Zero only before the first sequence, which has no predecessor to finish.
    if (mSequenceStartProbe.count != 0) {
        const hx::time::DateTime start = mSequenceStartProbe.log.startTime();
        const hx::time::DateTime stop = mLastProbe.log.stopTime();
        // The start is on the sender's clock; a sender ahead of this one must not print as a
        // wrapped-around duration.
        const int64_t duration = std::max<int64_t>(0, profilingTotalMs(stop) - profilingTotalMs(start));
        hx::FullLog(hx::LogProfile) << "== finish sequence == (start: " << profilingTime(start)
                                    << ", stop: " << profilingTime(stop) << ", duration: " << duration
                                    << "ms, window: " << name << ")\n";
    }
    profilingTake(mSequenceStartProbe, cpu, log);
    hx::FullLog(hx::LogProfile) << "== start sequence == (start: " << profilingTime(log.startTime())
                                << ", window: " << name << ")\n";
    return true;
}

std::string WindowBmpContentProfiling::printTimings(const std::string& window, const TimingProbe& probe)
{
    std::ostringstream text;
    // A fixed line: the statistic's head names the same place whatever this file's layout.
    constexpr int kTimingsLine = 488;
    hx::logSite(text, kSourcePath, kTimingsLine);
    text << "\n"
         << "screenshare stat for '" << hx::printableText(window) << "', duration: " << probe.log.durationMs()
         << "ms, cpu usage:  " << (probe.userCpu + probe.kernelCpu) << " (user: " << probe.userCpu
         << ", kernel: " << probe.kernelCpu << ")(probe selected from " << probe.count
         << ", start date: " << profilingTime(probe.log.startTime()) << " )\n";
    // Each line shows the time since the stage before: stages 0, 40 and 65 ms after the start
    // print 0, 40 and 25.
    int64_t previous = profilingTotalMs(probe.log.startTime());
    for (const TimingLogEntry& entry : probe.log.entries()) {
        const int64_t at = profilingTotalMs(entry.time);
        // The width applies to the opening quote alone, so the names begin in the same column.
        text << std::setw(30) << "'" << hx::printableText(entry.name) << "' : " << (at - previous)
             << " ms, comment: '" << hx::printableText(entry.comment) << "'\n";
        previous = at;
    }
    return text.str();
}

} // namespace service
