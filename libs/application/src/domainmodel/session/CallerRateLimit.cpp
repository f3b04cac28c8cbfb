#include "domainmodel/session/CallerRateLimit.h"

#include "time/Clock.h"

#include <iterator>

namespace application::dm {

namespace {
constexpr uint64_t cWindowMs = 1000;
}

bool CallerRateLimit::admit(const std::string& caller)
{
    const uint64_t now = hx::time::time_ms();
    // Forget the callers whose calls all left the window, so the table stays small.
    for (auto it = mAdmitted.begin(); it != mAdmitted.end();) {
        std::deque<uint64_t>& times = it->second;
        while (!times.empty() && now - times.front() >= cWindowMs)
            times.pop_front();
        it = times.empty() ? mAdmitted.erase(it) : std::next(it);
    }
    std::deque<uint64_t>& times = mAdmitted[caller];
    if (times.size() >= mCallsPerSecond)
        return false;
    times.push_back(now);
    return true;
}

} // namespace application::dm
