#pragma once
// What the tests of the client's views share: the runtime with a Qt application and an isolated
// repository, a desired connection whose state the test sets, turns of the main thread's call
// queue, and a listener that counts a bus's events by type.
#include "LibraryLifetime.h"
#include "app_elements/SharedAppElements.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/online/DesiredConnection.h"
#include "private/MelkoApplication.h"
#include "private/PerformSleep.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QEvent>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace test_support {

// The runtime, a Qt application and an empty isolated repository for one test.
class ViewWorld : public testing::Test {
protected:
    explicit ViewWorld(const char* application)
    {
        hx::MelkoApplication::GetDynamicSingletonPtr(application);
        hx::InitializeManager();
        app_elements::InitializeSharedAppElements();
        objects.reset(application::service::DO_Repository::createIsolated_Repository(nullptr));
    }
    ~ViewWorld() override
    {
        objects.reset();
        app_elements::ReleaseSharedAppElements();
        hx::ReleaseManager();
        hx::MelkoApplication::ReleaseSingleton();
    }

    template <class T> void put(const SmartPtr<T>& object)
    {
        object->bind(nullptr, objects.get(), object->getType());
        objects->localRepository().add(object);
    }

    void setRole(melko::COMPONENT_ROLE role)
    {
        objects->localRepository().creator().registerType<application::dm::ProductRole>();
        objects->localRepository().add(objects->createLocalSingleton<application::dm::ProductRole>(role));
    }

    std::unique_ptr<application::service::DO_Repository> objects;
};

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
