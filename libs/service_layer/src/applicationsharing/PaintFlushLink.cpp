#include "applicationsharing/PaintFlushLink.h"

#include "delegate/QueuedCalls.h"
#include "threading/Threads.h"

// Last: the Qt headers it reads define keywords that the headers above use as names.
#include "private/MelkoApplicationBase.h"

namespace service {

PaintFlushLink::PaintFlushLink(const boost::function<void()>& flush)
    : mFlush(flush), mPending(new hx::threading::CountableEvent(1))
{
}

bool PaintFlushLink::post()
{
    hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance();
    if (!application)
        return false;
    // The call holds the link, not the layer: the link outlives a layer that died meanwhile.
    const SmartPtr<PaintFlushLink> link(this);
    const boost::function<void()> call = [link] { link->run(); };
    return application->post(hx::delegate::makeFunctorBox(call, {}, mPending)).second;
}

bool PaintFlushLink::drain(unsigned int ms)
{
    if (!isPending())
        return true;
    hx::threading::WaitForObjectEx(mPending, ms);
    return !isPending();
}

void PaintFlushLink::cut()
{
    std::lock_guard<std::mutex> guard(mLock);
    mFlush.clear();
}

bool PaintFlushLink::onMainThread()
{
    return hx::MelkoApplicationBase::isMainThread();
}

void PaintFlushLink::run()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mFlush)
        mFlush();
}

} // namespace service
