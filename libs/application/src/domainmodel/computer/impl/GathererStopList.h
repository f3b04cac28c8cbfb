#pragma once
// The stop functions of the system-information gatherings still running, in the order they
// began. A gathering's entry leaves as soon as it has answered, so peers that ask again and
// again do not make the list grow; stopAll ends every gathering left (at shutdown). Owner
// thread only.

#include <boost/function.hpp>

#include <cstdint>
#include <map>

namespace application::dm {

class GathererStopList {
public:
    using Stop = boost::function<void()>;

    // The key under which the next gathering is entered.
    uint64_t nextKey() const { return mNextKey; }
    // Enters the stop function of the gathering under nextKey(); an empty one is kept too.
    void add(const Stop& stop);
    // Removes the entry of a gathering that has answered; an unknown key changes nothing.
    void finished(uint64_t key);
    // Calls every non-empty stop function, first to last, then empties the list.
    void stopAll();
    size_t size() const { return mStops.size(); }

private:
    std::map<uint64_t, Stop> mStops;
    uint64_t mNextKey = 0;
};

} // namespace application::dm
