/*
 * Turns an endpoint's request for channels into a listen or a connect on the JSON endpoint
 * builder. On the server side startListen routes the outcome either to onStartListen, which
 * records the address and tells the observer, or to onListenFailed, which passes the error on or
 * schedules another startListen through a timer. Callbacks that may outlive the server factory
 * hold a weak pointer to it and do its work on the owner thread.
 */
#include "process/IPC_Factories.h"

#include "log/FullLog.h"
#include "process/IPC_Addresses.h"
#include "threading/Posting.h"
#include "time/TimeOutTimer.h"

#include <boost/bind/bind.hpp>

#include <algorithm>

namespace service {

using namespace boost::placeholders;

// mSelf holds a heap copy of this; the callbacks take weak pointers to it, so its lifetime stands
// for the factory's without the callbacks owning the factory.
IPC_ServerFactory::IPC_ServerFactory(const std::string& socketPath)
    : mBuilder(new sl::JSON_EndpointFactory), mRequested(socketPath), mOwner(hx::threading::currentThreadInfo()),
      mSelf(std::make_shared<IPC_ServerFactory*>(this))
{
}

IPC_ServerFactory* IPC_ServerFactory::loopback(const std::string& token)
{
    // The path can stay empty because startListen looks at the token first; the token therefore
    // has to be set before the factory is asked for channels.
    auto* factory = new IPC_ServerFactory(std::string());
    factory->mToken = token;
    return factory;
}

IPC_ServerFactory::~IPC_ServerFactory()
{
    // From here on, locking a weak pointer fails, so reports and retries still queued no longer
    // touch the factory.
    mSelf.reset();
    stopRetrying();
}

void IPC_ServerFactory::operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    // Counts requests by the endpoint; retries go straight to startListen and are not counted.
    ++mAttempts;
    // A new request replaces a waiting retry and begins again with the shortest wait, so two
    // listens are not scheduled side by side.
    stopRetrying();
    mRetryWaitMs = cFirstRetryWaitMs;
    startListen(onChannel, onFailure);
}

void IPC_ServerFactory::stopRetrying()
{
    if (mRetry != 0)
        hx::time::TimeOutTimer::stop(mRetry);
    mRetry = 0;
}

void IPC_ServerFactory::startListen(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    const std::weak_ptr<IPC_ServerFactory*> self = mSelf;
    // Both the listener's reports and its failures come on the owner thread.
    const FailureCallback failed = [self, onChannel, onFailure](hx::ErrorID error) {
        // With the factory gone nobody could retry, so the error goes directly to the endpoint's
        // callback, even a shortage.
        if (const auto factory = self.lock())
            (*factory)->onListenFailed(error, onChannel, onFailure);
        else
            onFailure(error);
    };
    // Port 0 lets the system choose a free port; the real one is known once the listener reports
    // its address.
    if (!mToken.empty()) {
        mBuilder->listen(
            sl::Url("127.0.0.1", 0), boost::bind(&sl::JSON_EndpointFactory::createTcpIpStackWithToken, _1, _2, mToken),
            onChannel,
            [self](const sl::Url& address) {
                if (const auto factory = self.lock())
                    (*factory)->onStartListen(address.toStringAsIP());
            },
            failed);
        return;
    }
    mBuilder->listenLocal(
        mRequested, onChannel,
        [self](const std::string& path) {
            if (const auto factory = self.lock())
                (*factory)->onStartListen(path);
        },
        failed);
}

void IPC_ServerFactory::onListenFailed(hx::ErrorID error, const ChannelCallback& onChannel,
                                       const FailureCallback& onFailure)
{
    // During a shortage onFailure is not called, so the endpoint simply keeps waiting for its
    // channel.
    if (error == hx::sl_InsufficientRessources)
        retryLater(onChannel, onFailure);
    else
        onFailure(error);
}

void IPC_ServerFactory::retryLater(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    if (!mShortageSaid)
        hx::FullLog(hx::LogError) << "the IPC server cannot listen for want of threads or descriptors: it tries again "
                                     "every few seconds until it can";
    mShortageSaid = true;
    const std::weak_ptr<IPC_ServerFactory*> self = mSelf;
    // This timer has already fired when the retry runs, so its id is cleared before startListen
    // may store a new one.
    const auto retry = hx::delegate::makeFunctorBox([self, onChannel, onFailure] {
        if (const auto factory = self.lock()) {
            (*factory)->mRetry = 0;
            (*factory)->startListen(onChannel, onFailure);
        }
    });
    // The timer callback only posts to the owner thread, using a copy of mOwner so that it need
    // not read the factory.
    mRetry = hx::time::TimeOutTimer::start(
        mRetryWaitMs, [owner = mOwner, retry] { hx::threading::post2thread(owner, retry); }, "IPC server listen");
    // Raised after the timer has taken the current value: the waits are 1000, 2000, 4000 and 8000
    // ms, then min(16000, 8000) keeps them at 8000.
    mRetryWaitMs = std::min(2 * mRetryWaitMs, cLongestRetryWaitMs);
}

void IPC_ServerFactory::onStartListen(const std::string& path)
{
    if (mShortageSaid)
        hx::FullLog(hx::LogWarning) << "the IPC server listens now";
    // Cleared on success, so that a later shortage is logged again.
    mShortageSaid = false;
    if (path == mListening)
        return;
    // Stored before the observer is called, because the observer reads it back through
    // listeningAddress.
    mListening = path;
    if (mChanged)
        mChanged();
}

IPC_ClientFactory::IPC_ClientFactory(const std::string& socketPath)
    : mBuilder(new sl::JSON_EndpointFactory), mAddress(socketPath)
{
}

void IPC_ClientFactory::operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    ++mAttempts;
    // Checked before the builder is used, so no connection is attempted to a path outside the
    // folder; the refused request still counts as an attempt.
    if (!IPC_Addresses::isInsideFolder(mAddress)) {
        hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure] { onFailure(hx::sl_InvalidServerAddress); }));
        return;
    }
    mBuilder->connectLocal(mAddress, onChannel, onFailure);
}

} // namespace service
