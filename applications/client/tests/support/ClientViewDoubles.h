#pragma once
// What the tests of the client's views share: a desired connection whose state the test sets,
// turns of the main thread's call queue, and a listener that counts a bus's events by type.
#include "domainmodel/online/DesiredConnection.h"
#include "private/PerformSleep.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QEvent>

#include <map>

namespace test_support {

class ConnectionDouble : public application::dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override {}
    void disconnect() override {}
    void set(application::dm::CurrentOnlineState state, hx::ErrorID error) { setCurrentConnectionState(state, error); }
};

inline void serveTurns(int turns = 20)
{
    for (int turn = 0; turn < turns; ++turn)
        hx::performSleepEx(1);
}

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
