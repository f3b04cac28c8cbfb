#include "policies/LastErrorPolicy.h"

#include "delegate/QueuedCalls.h"

#include <boost/bind/bind.hpp>

namespace hx {

LastErrorPolicy::LastErrorPolicy() : mState(new State), mOwner(threading::ThreadObj::currentThreadObj()) {}

LastErrorPolicy::~LastErrorPolicy() = default;

void LastErrorPolicy::lastError(ErrorID error)
{
    if (mState->lastError.exchange(error) != error)
        notifyError();
}

ErrorID LastErrorPolicy::lastError() const
{
    return mState->lastError.load();
}

void LastErrorPolicy::notifyError()
{
    if (!mErrorSignal.hasConnectedSlots() || mState->noticeQueued.exchange(true))
        return;
    const boost::function<void()> notice = boost::bind(&LastErrorPolicy::deliverNotice, mState, mErrorSignal);
    threading::ThreadObj* self = threading::ThreadObj::currentThreadObj();
    if (!self || !self->post(delegate::makeFunctorBox(notice)).second)
        notice();
}

void LastErrorPolicy::deliverNotice(const SmartPtr<State>& state, const ErrorSignal& signal)
{
    // cleared first: a change made while the slots run posts the next notice
    state->noticeQueued.store(false);
    signal(state->lastError.load());
}

} // namespace hx
