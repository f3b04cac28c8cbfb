#pragma once
// The applet's event bus: recording an event in the bus's own bounded history and handing it
// synchronously to every subscriber of its signal. Owned by the applet's state machine (or by
// a component for a private group of views); main thread, no lock of its own.

#include "delegate/Signals.h"
#include "startup/Applet/AppEvent.h"

#include <list>
#include <memory>
#include <vector>

namespace application {

// The bounded history of a bus or an endpoint, oldest first.
class EventHistory {
public:
    explicit EventHistory(uint32_t capacity) : mCapacity(capacity) {}
    // Appends; past the capacity the single oldest entry goes.
    void add(const AppEventPtr& event);
    size_t size() const { return mEvents.size(); }
    AbstractAppEvent* newest() const;
    AbstractAppEvent* findNewestOf(AppEventName name) const;
    std::vector<AbstractAppEvent*> findAllOf(AppEventName name) const;

private:
    std::list<AppEventPtr> mEvents;
    uint32_t mCapacity;
};

class EventBus {
public:
    using Signal = hx::delegate::signal1<const boost::shared_ptr<QEvent>&>;

    explicit EventBus(uint32_t capacity);

    // Records the event, then hands it to every subscriber before returning.
    void operator()(const AppEventPtr& event);
    void add(const AppEventPtr& event) { mHistory.add(event); }
    Signal& eventSignal() { return mSignal; }

    size_t eventHistorySize() const { return mHistory.size(); }
    AbstractAppEvent* newestEvent() const { return mHistory.newest(); }
    AbstractAppEvent* findNewestOf(AppEventName name) const { return mHistory.findNewestOf(name); }
    std::vector<AbstractAppEvent*> findAllOf(AppEventName name) const { return mHistory.findAllOf(name); }

    // Expires with the bus: a deferred post that finds it expired is dropped.
    std::weak_ptr<Signal> lifetime() const { return mAlive; }

private:
    Signal mSignal;
    EventHistory mHistory;
    // Shares the signal without owning it: only tells whether the bus still exists.
    std::shared_ptr<Signal> mAlive;
};

// The delivery half of a deferred post.
void internalPost2EventBus(EventBus::Signal& signal, const boost::shared_ptr<QEvent>& event);

} // namespace application
