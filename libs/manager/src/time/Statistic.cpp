#include "time/Statistic.h"

#include "log/FullLog.h"
#include "threading/Locks.h"
#include "time/Clock.h"
#include "tools/Wildcard.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>

namespace hx::time {

// ---------------------------------------------------------------------------------------
// StopWatch

StopWatch::StopWatch(StopWatchCounter& counter, bool start) : mCounter(counter)
{
    if (start)
        Start();
}

StopWatch::StopWatch(StopWatchCounter& counter, const StopWatch& other) : mStartQs(other.mStartQs), mCounter(counter) {}

uint64_t StopWatch::Start()
{
    mStartQs = time_qs();
    return mStartQs;
}

void StopWatch::Stop()
{
    if (!isRunning())
        return;
    const uint64_t elapsed = time_qs() - mStartQs;
    if (mCounter.shortest == 0 || elapsed < mCounter.shortest)
        mCounter.shortest = elapsed;
    if (elapsed > mCounter.longest)
        mCounter.longest = elapsed;
    mCounter.total += elapsed;
    mStartQs = 0;
    ++mCounter.count;
}

uint32_t StopWatch::intermediateQs() const
{
    return static_cast<uint32_t>(time_qs() - mStartQs);
}

// ---------------------------------------------------------------------------------------
// MonitorCallDuration

MonitorCallDuration::MonitorCallDuration(const char* name, unsigned int limitQs)
    : mName(name ? name : ""), mLimitQs(limitQs), mStartQs(time_qs())
{
}

MonitorCallDuration::MonitorCallDuration(const std::string& name, unsigned int limitQs)
    : MonitorCallDuration(name.c_str(), limitQs)
{
}

MonitorCallDuration::~MonitorCallDuration()
{
    const std::string notice = overdueNotice();
    if (!notice.empty())
        FullLog(LogProfile).site("libs/manager/src/time/Statistic", 118) << notice << "\n";
}

uint64_t MonitorCallDuration::elapsedQs() const
{
    return time_qs() - mStartQs;
}

uint64_t MonitorCallDuration::isOverdueQs() const
{
    const uint64_t elapsed = elapsedQs();
    return elapsed > mLimitQs ? elapsed - mLimitQs : 0;
}

std::string MonitorCallDuration::overdueNotice() const
{
    const uint64_t elapsed = elapsedQs();
    if (elapsed <= mLimitQs)
        return {};
    char text[256];
    std::snprintf(text, sizeof text,
                  "call too '%s' lasts for more than %llums, (cpu usage %u%%, (kernel: %u%%, user: %u%%))", mName,
                  static_cast<unsigned long long>(elapsed / 1000), 0u, 0u, 0u);
    return text;
}

// ---------------------------------------------------------------------------------------
// UniformDistribution and its registry

namespace {

using Registry = threading::CreateLockableType<std::set<UniformDistribution*>>;

Registry& gUniformDistributionSet()
{
    static Registry* instance = new Registry; // histograms with static lifetime may outlive exit
    return *instance;
}

} // namespace

UniformDistribution::UniformDistribution(float lowerBound, float upperBound, float segmentWidth, int segmentCount,
                                         const char* description, const char* name)
    : mLowerBound(lowerBound), mUpperBound(upperBound), mSegmentWidth(segmentWidth), mSegmentCount(segmentCount),
      mDescription(description), mName(name)
{
}

UniformDistribution::UniformDistribution(const UniformDistribution& other)
    : mSegments(other.mSegments), mBelow(other.mBelow), mAbove(other.mAbove), mLowerBound(other.mLowerBound),
      mUpperBound(other.mUpperBound), mSegmentWidth(other.mSegmentWidth), mSegmentCount(other.mSegmentCount),
      mDescription(other.mDescription), mName(other.mName)
{
}

UniformDistribution& UniformDistribution::operator=(const UniformDistribution& other)
{
    mSegments = other.mSegments;
    mBelow = other.mBelow;
    mAbove = other.mAbove;
    mLowerBound = other.mLowerBound;
    mUpperBound = other.mUpperBound;
    mSegmentWidth = other.mSegmentWidth;
    mSegmentCount = other.mSegmentCount;
    mDescription = other.mDescription;
    mName = other.mName;
    return *this;
}

UniformDistribution::~UniformDistribution()
{
    unregisterSelf();
}

void UniformDistribution::reset()
{
    mSegments.assign(static_cast<size_t>(std::max(mSegmentCount, 0)), 0);
    mBelow = 0;
    mAbove = 0;
}

void UniformDistribution::addprobe(float x)
{
    // The index truncates toward zero, so a sample less than one width below the lower bound
    // lands in segment 0. Compared as float first: a huge or undefined quotient has no int.
    const float index = (x - mLowerBound) / mSegmentWidth;
    if (!(index > -1))
        ++mBelow;
    else if (index < static_cast<float>(mSegments.size()))
        ++mSegments[static_cast<size_t>(index)];
    else
        ++mAbove;
}

void UniformDistribution::registerSelf()
{
    Registry& registry = gUniformDistributionSet();
    threading::LockableGuard guard(&registry);
    registry.insert(this);
}

void UniformDistribution::unregisterSelf()
{
    Registry& registry = gUniformDistributionSet();
    threading::LockableGuard guard(&registry);
    registry.erase(this);
}

void UniformDistribution::find(std::vector<UniformDistribution>* out, const char* pattern)
{
    if (!out)
        return;
    Registry& registry = gUniformDistributionSet();
    threading::LockableGuard guard(&registry);
    for (const UniformDistribution* distribution : registry)
        if (basic_service::EqualsWildcard(distribution->mName, pattern ? pattern : ""))
            out->push_back(*distribution);
}

UniformDistribution UniformDistribution::sum_up(const std::vector<UniformDistribution>& distributions)
{
    UniformDistribution sum;
    if (distributions.empty())
        return sum;
    sum = distributions.front();
    sum.reset();
    for (const UniformDistribution& distribution : distributions) {
        if (distribution.mSegments.size() > sum.mSegments.size())
            sum.mSegments.resize(distribution.mSegments.size(), 0);
        for (size_t i = 0; i < distribution.mSegments.size(); ++i)
            sum.mSegments[i] += distribution.mSegments[i];
        sum.mBelow += distribution.mBelow;
        sum.mAbove += distribution.mAbove;
    }
    return sum;
}

std::ostream& UniformDistribution::operator<<(std::ostream& os) const
{
    os << mDescription << ", exeeds lower bound (<" << mLowerBound << ")," << mSegmentCount
       << " probe segments, exeeds upper bound (>= " << mUpperBound << ")" << std::endl;
    os << mBelow << ", ";
    for (int count : mSegments)
        os << count << ", ";
    os << mAbove;
    return os;
}

std::ostream& operator<<(std::ostream& os, const UniformDistribution& distribution)
{
    return distribution.operator<<(os);
}

} // namespace hx::time
