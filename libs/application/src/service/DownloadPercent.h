#pragma once
// The whole percent a download's progress report shows, as every download display of the
// program counts it.

#include <algorithm>

namespace application::service {

// For a total above 0. The share is narrowed to a float before it is cut to whole percent: half
// of 194 bytes is 49.99999999999999 in double precision and 50 as a float. It is held to the
// bar's range before the cut, as a report far above its total (a server naming too small a
// length) would not fit an int and come out below zero.
inline int wholePercentOf(long long done, long long total)
{
    const float share = static_cast<float>(100.0 / static_cast<double>(total) * static_cast<double>(done));
    return static_cast<int>(std::clamp(share, 0.0f, 100.0f));
}

} // namespace application::service
