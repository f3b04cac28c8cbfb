#include "transport/Channels/TransportLayerContext.h"

#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"

namespace sl {

TransportLayerContext::TransportLayerContext() : mThreadInfo(new hx::threading::ThreadInfo()) {}

TransportLayerContext::~TransportLayerContext() = default;

bool TransportLayerContext::post(const boost::function<void()>& call)
{
    if (mThreadInfo->isAlive())
        hx::threading::post2thread(mThreadInfo, hx::delegate::makeFunctorBox(call));
    return true;
}

bool TransportLayerContext::isWorkerThread() const
{
    return hx::threading::GetCurrentThreadId() == mThreadInfo->GetSystemId();
}

} // namespace sl
