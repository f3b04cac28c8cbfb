#pragma once
// Screen-sharing latency as a viewer sees it. The sender measures how long its updates take on
// their way and reports each measurement as a timing log; the painting layer of the bitmap
// content hands every log here. The evaluation groups the reports into sequences (a gap of more
// than five seconds starts a new one), prints the slowest report of every stretch of two and
// a half seconds at profile level, and counts every latency in two histograms that anyone may
// look up by name in the process-wide list.
//
// Window names, stage names and comments come from the peer: they reach the log lines escaped.
// One thread at a time (the content's event thread).

#include "time/Statistic.h"
#include "timing/TimingLog.h"

#include <cstdint>
#include <string>
#include <utility>

namespace service {

class WindowBmpContentProfiling {
public:
    // One evaluated report.
    struct TimingProbe {
        uint32_t count = 0;
        float userCpu = 0;
        float kernelCpu = 0;
        TimingLog log;
    };

    // A report older than this, when the next arrives, closes its sequence.
    static constexpr int kSequenceGapMs = 5000;
    // A printed report stands for this long unless a slower one arrives.
    static constexpr int kReprintMs = 2500;

    WindowBmpContentProfiling();
    ~WindowBmpContentProfiling();
    WindowBmpContentProfiling(const WindowBmpContentProfiling&) = delete;
    WindowBmpContentProfiling& operator=(const WindowBmpContentProfiling&) = delete;

    // Adds this viewer's own stage to the received log and evaluates the report.
    void evaluate(const std::string& window, std::pair<float, float> cpu, const TimingLog& received);
    // The statistics text of one report: a line head, the summary line and one line per stage.
    static std::string printTimings(const std::string& window, const TimingProbe& probe);

    // The report printed last (count: reports seen since), the first report of the current
    // sequence (count: sequences begun) and the latest report (count: reports received).
    const TimingProbe& selectedProbe() const { return mSelectedProbe; }
    const TimingProbe& sequenceStartProbe() const { return mSequenceStartProbe; }
    const TimingProbe& lastProbe() const { return mLastProbe; }
    const hx::time::UniformDistribution& latency1000ms() const { return mLatency1000ms; }
    const hx::time::UniformDistribution& latency50000ms() const { return mLatency50000ms; }

private:
    // Answers whether the report opened a new sequence.
    bool followSequence(const std::string& window, std::pair<float, float> cpu, const TimingLog& log);

    TimingProbe mSelectedProbe;
    TimingProbe mSequenceStartProbe;
    TimingProbe mLastProbe;
    hx::time::UniformDistribution mLatency1000ms;
    hx::time::UniformDistribution mLatency50000ms;
};

} // namespace service
