#include "delegate/Observable.h"

namespace hx::delegate {

Observable::Observable() : mLifeToken(new bool(true)) {}

Observable::~Observable()
{
    mLifeToken.reset();
}

void Observable::notifyChange()
{
    if (mChangeEvent.GetNumberConnectedSlots() == 0)
        return;
    threading::ThreadObj* thread = threading::ThreadObj::currentThreadObj();
    if (!thread)
        return; // no queue to announce the change in
    const auto executed = static_cast<int64_t>(thread->getExecutedCommands());
    if (thread == mLastNotifyingThread && mLastQueuePosition != -1 && executed <= mLastQueuePosition)
        return; // the notification posted last has not run yet and covers this change
    const threading::ThreadObj::PostResult posted = thread->post(makeFunctorBox(mChangeEvent));
    if (!posted.second)
        return;
    mLastQueuePosition = static_cast<int64_t>(posted.first);
    mLastNotifyingThread = thread;
}

void Observable::postNotifyChange()
{
    using Deferred = signal<void(Observable*, const boost::weak_ptr<bool>&)>;
    const Deferred::Slot slot(&deliverNotifyChange);
    threading::post2current(
        SmartPtr<Foo_w_ArgsBase>(Deferred::bind(slot, this, boost::weak_ptr<bool>(mLifeToken), {}, {})));
}

void deliverNotifyChange(Observable* object, const boost::weak_ptr<bool>& lifeToken)
{
    if (lifeToken.lock())
        object->notifyChange();
}

} // namespace hx::delegate
