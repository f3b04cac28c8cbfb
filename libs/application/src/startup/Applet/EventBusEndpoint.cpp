#include "startup/Applet/EventBusEndpoint.h"

#include "threading/Posting.h"

namespace application {

EventBusEndpoint::EventBusEndpoint(EventBus* bus, uint32_t capacity) : mHistory(capacity)
{
    setup(bus);
}

EventBusEndpoint::EventBusEndpoint(uint32_t capacity) : mHistory(capacity) {}

EventBusEndpoint::~EventBusEndpoint()
{
    disconnect_all();
}

void EventBusEndpoint::setup(EventBus* bus)
{
    mBus = bus;
    if (mBus)
        mBus->eventSignal().connect(this, &EventBusEndpoint::receive);
}

void EventBusEndpoint::receive(const boost::shared_ptr<QEvent>& event)
{
    if (!event || !isAppEventType(event->type()))
        return;
    add(boost::static_pointer_cast<AbstractAppEvent>(event));
    onEventBus(event);
}

void EventBusEndpoint::post2EventBus(const AppEventPtr& event)
{
    if (!event || !mBus)
        return;
    ++mSent;
    mLastSent = event->name();
    std::weak_ptr<EventBus::Signal> bus = mBus->lifetime();
    hx::threading::post2current(hx::delegate::makeFunctorBox([bus, event] {
        if (std::shared_ptr<EventBus::Signal> signal = bus.lock())
            internalPost2EventBus(*signal, event);
    }));
}

void EventBusEndpoint::post2EventBusIfVeryFirstEvent(const AppEventPtr& event)
{
    if (mSent == 0)
        post2EventBus(event);
}

void EventBusEndpoint::post2EventBusIfLastEventNotOfType(const AppEventPtr& event)
{
    if (event && event->name() != mLastSent)
        post2EventBus(event);
}

void EventBusEndpoint::resetSentEventCounter()
{
    mSent = 0;
    mLastSent = NO_APP_EVENT;
}

} // namespace application
