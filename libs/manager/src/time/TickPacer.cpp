#include "time/TickPacer.h"

#include <algorithm>

namespace hx::time {
namespace {

constexpr int64_t kMostTicksPerStep = 10;
constexpr int64_t kShortestRestQs = 4096;
constexpr unsigned int kShortestSleepMs = 4;

} // namespace

TickPacer::TickPacer(uint32_t tickQs, uint64_t nowQs) : mTickQs(tickQs), mNotedQs(nowQs) {}

unsigned int TickPacer::nextSleepMs(uint64_t nowQs)
{
    const int64_t elapsed =
        nowQs > mNotedQs ? std::min<int64_t>(static_cast<int64_t>(nowQs - mNotedQs), kMostTicksPerStep * mTickQs) : 0;
    mNotedQs = nowQs;
    mCorrectionQs = std::max(mCorrectionQs + elapsed - mTickQs, -(mTickQs / 2));
    if (mCorrectionQs > mTickQs) {
        mCorrectionQs -= mTickQs;
        return 0;
    }
    const int64_t rest = mTickQs - mCorrectionQs;
    // 1024 qs to the ms: slightly short sleeps, which the next correction evens out
    return rest < kShortestRestQs ? kShortestSleepMs : static_cast<unsigned int>(rest / 1024);
}

} // namespace hx::time
