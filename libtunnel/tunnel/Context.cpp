#include "tunnel/Context.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <vector>

namespace tx {
namespace {

// Shared with the deadline handler of run(ms): a deadline that fires after its run has
// returned must neither write to that run's frame nor stop a later run.
struct RunDeadline {
    bool active = true;
    bool timedOut = false;
};

void stopIoService(const boost::system::error_code& error, const boost::shared_ptr<RunDeadline>& deadline,
                   boost::asio::io_context* ioService)
{
    if (error || !deadline->active)
        return;
    deadline->timedOut = true;
    ioService->stop();
}

void executePost(const boost::system::error_code& error, const boost::function<void()>& fn,
                 const boost::shared_ptr<Timer>& /*keeps the timer alive until now*/)
{
    if (!error)
        fn();
}

} // namespace

Context::Context() : updateTimer_(ioService_) {}

Context::~Context() = default;

boost::asio::io_context& Context::ioService()
{
    return ioService_;
}

void Context::run()
{
    ioService_.restart();
    ioService_.run();
}

bool Context::run(int ms)
{
    ioService_.restart();
    auto deadline = boost::make_shared<RunDeadline>();
    Timer timer(ioService_);
    timer.expires_after(std::chrono::milliseconds(ms));
    timer.async_wait(boost::bind(&stopIoService, boost::placeholders::_1, deadline, &ioService_));
    ioService_.run();
    deadline->active = false;
    return deadline->timedOut;
}

boost::shared_ptr<Timer> Context::postTimed(const boost::function<void()>& fn, int ms)
{
    auto timer = boost::make_shared<Timer>(ioService_);
    timer->expires_after(std::chrono::milliseconds(ms));
    timer->async_wait(boost::bind(&executePost, boost::placeholders::_1, fn, timer));
    return timer;
}

void Context::registerHttpContext(PolledTransfers* transfers)
{
    httpContexts_.insert(transfers);
    prepareNextUpdateCallback();
}

void Context::unregisterHttpContext(PolledTransfers* transfers)
{
    httpContexts_.erase(transfers);
}

void Context::prepareNextUpdateCallback()
{
    // Re-arming cancels a pending wait, so only one polling chain ever runs.
    updateTimer_.expires_after(std::chrono::milliseconds(updatePeriodMs_));
    updateTimer_.async_wait(boost::bind(&Context::checkUpdatesCallback, this, boost::placeholders::_1));
}

void Context::checkUpdatesCallback(const boost::system::error_code& error)
{
    if (error || httpContexts_.empty())
        return;
    // A polled context may unregister itself, or another one, while it is polled.
    const std::vector<PolledTransfers*> polled(httpContexts_.begin(), httpContexts_.end());
    for (PolledTransfers* transfers : polled) {
        if (httpContexts_.count(transfers) != 0)
            transfers->checkForHandledTransfers();
    }
    prepareNextUpdateCallback();
}

long long Context::registerCallableBase(CallableBase& object)
{
    const long long id = nextCallableId_++;
    callables_[id] = &object;
    return id;
}

void Context::unregisterCallableBase(CallableBase& object)
{
    callables_.erase(object.id_);
}

bool Context::lockCallableBase(long long id, CallableBase* object)
{
    if (callables_.count(id) == 0)
        return false;
    ++object->lockCount_;
    return true;
}

void Context::unlockCallableBase(long long id, CallableBase* object)
{
    if (callables_.count(id) != 0)
        --object->lockCount_;
}

CallableBase::CallableBase(Context& context) : context_(&context), id_(context.registerCallableBase(*this)) {}

CallableBase::~CallableBase()
{
    context_->unregisterCallableBase(*this);
}

} // namespace tx

