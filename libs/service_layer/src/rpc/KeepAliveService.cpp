#include "rpc/KeepAliveService.h"

#include "rpc/LoopbackService.h"
#include "threading/Posting.h"

#include <boost/make_shared.hpp>

namespace service {

void KeepAliveService::onCreationDone()
{
    Service::onCreationDone();
    mEnabled = false;
    mTimer = boost::make_shared<hx::time::PeriodicTimer>();
    mTimer->start(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &KeepAliveService::onTimer),
                                               hx::threading::currentThreadInfo()),
                  cIdlePeriodMs, "KeepAliveService::onCreationDone", hx::time::LayerTimer::QUEUE_MIDDLE);
}

void KeepAliveService::onShutdownBegin()
{
    Service::onShutdownBegin();
    disconnect_all();
    if (mTimer)
        mTimer->stopTimer();
    mTimer.reset();
}

void KeepAliveService::enable(unsigned int periodMs)
{
    mEnabled = true;
    if (mTimer)
        mTimer->changePeriod(periodMs);
}

void KeepAliveService::disable()
{
    mEnabled = false;
    if (mTimer)
        mTimer->changePeriod(cIdlePeriodMs);
}

void KeepAliveService::onTimer()
{
    if (!mEnabled)
        return;
    SmartPtr<LoopbackService> loopback = instance<LoopbackService>();
    if (loopback)
        loopback->echo(hx::delegate::guardedCall(this, &KeepAliveService::onEchoSuccess),
                       hx::delegate::guardedCall(this, &KeepAliveService::onEchoFailed));
}

} // namespace service
