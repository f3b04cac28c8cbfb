#pragma once
// What the Rareri-Doza's tests share: a session whose presenter, controller, recording and
// minimise flag the test sets, and a listener that keeps every event of a bus whole, in order.
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QEvent>

#include <boost/shared_ptr.hpp>

#include <vector>

namespace test_support {

class HostSessionDouble : public application::dm::Session {
public:
    void serialize(sl::Message&) const override {}
    SmartPtr<application::dm::LastingUserDescription> currentPresentingParticipant() const override
    {
        return presenter;
    }
    SmartPtr<application::dm::LastingUserDescription> currentControlingParticipant() const override
    {
        return controller;
    }
    bool isRecording() const override { return recording; }
    bool isPauseRecording() const override { return paused; }
    bool isRecordingHidden() const override { return hidden; }
    bool hasToMinimizeRH_Module() const override { return minimize; }

    SmartPtr<application::dm::LastingUserDescription> presenter;
    SmartPtr<application::dm::LastingUserDescription> controller;
    bool recording = false;
    bool paused = false;
    bool hidden = false;
    bool minimize = false;
};

class BusRecorder : public application::EventBusEndpoint {
public:
    using EventBusEndpoint::EventBusEndpoint;
    std::vector<boost::shared_ptr<QEvent>> events;

    int count(application::AppEventName name, size_t from = 0) const
    {
        int found = 0;
        for (size_t i = from; i < events.size(); ++i)
            found += events[i]->type() == static_cast<QEvent::Type>(name);
        return found;
    }
    std::vector<int> names() const
    {
        std::vector<int> found;
        for (const auto& event : events)
            found.push_back(event->type());
        return found;
    }
    // The newest event of that class; null when there is none.
    template <class Event> const Event* last() const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (auto* typed = dynamic_cast<const Event*>(it->get()))
                return typed;
        return nullptr;
    }

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override { events.push_back(event); }
};

} // namespace test_support
