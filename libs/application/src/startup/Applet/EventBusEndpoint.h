#pragma once
// A subscriber of an event bus: hears every application event emitted on it (its own posts
// too), keeps a bounded history of them and hands each to onEventBus; posts its own events
// deferred, on a later turn of the posting thread's queue. Disconnects itself on destruction.
// Main thread.

#include "delegate/CallBack.h"
#include "startup/Applet/EventBus.h"

namespace application {

class EventBusEndpoint : public hx::delegate::CallBack {
public:
    EventBusEndpoint(EventBus* bus, uint32_t capacity);
    explicit EventBusEndpoint(uint32_t capacity);
    ~EventBusEndpoint() override;

    // Attaches to the bus (once) for owners that learn it after construction.
    void setup(EventBus* bus);
    EventBus* eventBus() const { return mBus; }
    EventBus::Signal& eventSignal() { return mBus->eventSignal(); }

    size_t eventHistorySize() const { return mHistory.size(); }
    AbstractAppEvent* newestEvent() const { return mHistory.newest(); }
    AbstractAppEvent* findNewestOf(AppEventName name) const { return mHistory.findNewestOf(name); }
    void add(const AppEventPtr& event) { mHistory.add(event); }

    // Counts the post at once and emits the event on a later turn of this thread's queue.
    void post2EventBus(const AppEventPtr& event);
    // Posts only when nothing was posted since construction or the last reset.
    void post2EventBusIfVeryFirstEvent(const AppEventPtr& event);
    // Posts only when the last post (delivered or not) was of another type.
    void post2EventBusIfLastEventNotOfType(const AppEventPtr& event);
    void resetSentEventCounter();

    int32_t sentEventCounter() const { return mSent; }
    AppEventName lastSentType() const { return mLastSent; }

protected:
    virtual void onEventBus(const boost::shared_ptr<QEvent>& event) {}

private:
    void receive(const boost::shared_ptr<QEvent>& event);

    EventBus* mBus = nullptr;
    EventHistory mHistory;
    int32_t mSent = 0;
    AppEventName mLastSent = NO_APP_EVENT;
};

} // namespace application
