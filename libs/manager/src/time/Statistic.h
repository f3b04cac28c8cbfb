#pragma once
// Measuring tools of the runtime, all in qs (microseconds of the process clock): stop watches
// that add intervals into a counter, a monitor that notices calls lasting too long, and
// histograms of float samples with a process-wide registry.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace hx::time {

// Zero-initialised by its owner.
struct StopWatchCounter {
    uint32_t count = 0;
    uint64_t total = 0;
    uint64_t longest = 0;
    // 0 until an interval was measured
    uint64_t shortest = 0;
};

// Adds every measured interval to its counter. One clock reading at each end, no allocation.
class StopWatch {
public:
    StopWatch(StopWatchCounter& counter, bool start);
    // The other watch's start time on this counter (for a copied holder of counter and watch).
    StopWatch(StopWatchCounter& counter, const StopWatch& other);
    ~StopWatch() { Stop(); }
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    uint64_t Start();
    // Does nothing when the watch is not running.
    void Stop();
    bool isRunning() const { return mStartQs != 0; }
    // The running interval, modulo 2^32, without stopping the watch.
    uint32_t intermediateQs() const;
    uint32_t intermediateMs() const { return intermediateQs() / 1000; }

private:
    uint64_t mStartQs = 0; // 0: not running

    StopWatchCounter& mCounter;
};

// Watches one call by scope. The name's characters are not copied: they must outlive the
// monitor.
class MonitorCallDuration {
public:
    MonitorCallDuration(const char* name, unsigned int limitQs);
    MonitorCallDuration(const std::string& name, unsigned int limitQs);
    // Writes the overdue notice as a profile record when the call took longer than the limit.
    ~MonitorCallDuration();
    MonitorCallDuration(const MonitorCallDuration&) = delete;
    MonitorCallDuration& operator=(const MonitorCallDuration&) = delete;

    // elapsed - limit when the call took longer than the limit, else 0.
    uint64_t isOverdueQs() const;
    // "call too '<name>' lasts for more than <ms>ms, …" when overdue, else empty (at most
    // 255 characters).
    std::string overdueNotice() const;

private:
    // The whole time, also for a call held for hours.
    uint64_t elapsedQs() const;

    const char* mName;
    uint32_t mLimitQs;
    uint64_t mStartQs;
};

// A histogram over equal-width segments. Bounds, width, count, description and name are set
// by the owner, who then calls reset(). Description and name are not copied.
class UniformDistribution {
public:
    UniformDistribution() = default;
    UniformDistribution(float lowerBound, float upperBound, float segmentWidth, int segmentCount,
                        const char* description, const char* name);
    // A copy is not registered.
    UniformDistribution(const UniformDistribution& other);
    UniformDistribution& operator=(const UniformDistribution& other);
    virtual ~UniformDistribution();

    void reset();
    void addprobe(float x);
    std::vector<int> range() const { return mSegments; }
    uint32_t lower_range() const { return mBelow; }
    uint32_t upper_range() const { return mAbove; }
    const char* name() const { return mName; }

    void registerSelf();
    void unregisterSelf();

    std::ostream& operator<<(std::ostream& os) const;

    // Appends a copy of every registered histogram whose name matches the pattern ('*' any
    // sequence, '?' any one character), in registry order; nothing when out is null.
    static void find(std::vector<UniformDistribution>* out, const char* pattern);
    // The first element's settings with the counts of all elements added up (each element
    // counted once); empty for an empty vector.
    static UniformDistribution sum_up(const std::vector<UniformDistribution>& distributions);

private:
    std::vector<int> mSegments;
    uint32_t mBelow = 0;
    uint32_t mAbove = 0;
    float mLowerBound = 0;
    float mUpperBound = 0;
    float mSegmentWidth = 0;
    int mSegmentCount = 0;
    const char* mDescription = "";
    const char* mName = "";
};

// "<description>, exeeds lower bound (<…), N probe segments, exeeds upper bound (>= …)",
// a line break, then below, each segment's count and above, separated by ", ".
std::ostream& operator<<(std::ostream& os, const UniformDistribution& distribution);

} // namespace hx::time
