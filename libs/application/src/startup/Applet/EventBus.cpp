#include "startup/Applet/EventBus.h"

namespace application {

void EventHistory::add(const AppEventPtr& event)
{
    mEvents.push_back(event);
    if (mEvents.size() > mCapacity)
        mEvents.pop_front();
}

AbstractAppEvent* EventHistory::newest() const
{
    return mEvents.empty() ? nullptr : mEvents.back().get();
}

AbstractAppEvent* EventHistory::findNewestOf(AppEventName name) const
{
    for (auto event = mEvents.rbegin(); event != mEvents.rend(); ++event)
        if ((*event)->type() == static_cast<QEvent::Type>(name))
            return event->get();
    return nullptr;
}

std::vector<AbstractAppEvent*> EventHistory::findAllOf(AppEventName name) const
{
    std::vector<AbstractAppEvent*> found;
    for (const AppEventPtr& event : mEvents)
        if (event->type() == static_cast<QEvent::Type>(name))
            found.push_back(event.get());
    return found;
}

EventBus::EventBus(uint32_t capacity) : mHistory(capacity), mAlive(&mSignal, [](Signal*) {})
{
}

void EventBus::operator()(const AppEventPtr& event)
{
    add(event);
    mSignal(event);
}

void internalPost2EventBus(EventBus::Signal& signal, const boost::shared_ptr<QEvent>& event)
{
    signal(event);
}

} // namespace application
