#pragma once
// Counts the calls of each caller over the last second of the process clock and admits at
// most a fixed number of them, so that one participant's process cannot flood a session's log.
// Callers are told apart by their home name. Owner thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace application::dm {

class CallerRateLimit {
public:
    explicit CallerRateLimit(std::size_t callsPerSecond) : mCallsPerSecond(callsPerSecond) {}

    // True, and the call counted, while the caller made fewer than the limit within the last
    // 1000 ms; a refused call is not counted, so a caller that keeps trying gets through again
    // one second after its oldest admitted call.
    bool admit(const std::string& caller);

private:
    std::size_t mCallsPerSecond;
    // Per caller, the process-clock times (ms) of its admitted calls within the window.
    std::map<std::string, std::deque<uint64_t>> mAdmitted;
};

} // namespace application::dm
