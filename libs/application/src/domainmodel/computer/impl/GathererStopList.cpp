#include "domainmodel/computer/impl/GathererStopList.h"

namespace application::dm {

void GathererStopList::add(const Stop& stop)
{
    mStops[mNextKey++] = stop;
}

void GathererStopList::finished(uint64_t key)
{
    mStops.erase(key);
}

void GathererStopList::stopAll()
{
    std::map<uint64_t, Stop> stops;
    stops.swap(mStops); // a stop function that answers at once finds its entry gone already
    for (const auto& entry : stops)
        if (!entry.second.empty())
            entry.second();
}

} // namespace application::dm
