#pragma once
// A listener that counts a bus's events by type.
#include "startup/Applet/EventBusEndpoint.h"

#include <QEvent>

#include <map>

namespace test_support {

class BusCounter : public application::EventBusEndpoint {
public:
    explicit BusCounter(application::EventBus* bus) : EventBusEndpoint(bus, 50) {}
    int heard(application::AppEventName name) const { return mHeard.count(name) ? mHeard.at(name) : 0; }
    int all() const
    {
        int sum = 0;
        for (const auto& [type, count] : mHeard)
            sum += count;
        return sum;
    }

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override { ++mHeard[event->type()]; }

private:
    std::map<int, int> mHeard;
};

} // namespace test_support
