#include "transport/Channels/TransportEndpointFactoryBase.h"

#include "delegate/Signals.h"
#include "log/FullLog.h"
#include "threading/Posting.h"

#include <boost/asio/post.hpp>
#include <boost/exception/exception.hpp>

namespace sl {

TransportEndpointFactoryBase::TransportEndpointFactoryBase()
    : mIoService(new boost::asio::io_service),
      mWork(std::make_shared<boost::asio::io_service::work>(*mIoService))
{
    startNetworkThread();
    mListenerStopped.connect(this, &TransportEndpointFactoryBase::onStopTcpIpListener,
                             hx::threading::currentThreadInfo());
}

TransportEndpointFactoryBase::~TransportEndpointFactoryBase()
{
    mAlive.release();
    shutDown();
    mWork.reset();
    mIoService.reset(); // pending operations and handlers go without being called
    disconnect_all();   // as do deliveries still queued for the factory
}

void TransportEndpointFactoryBase::shutDown()
{
    if (!mNetworkThread)
        return;
    deleteTcpIpConnector(); // first: a connect pending now ends without a callback
    deleteTcpIpListener();
    mIoService->stop();
    mNetworkThread->FinishThread();
    mNetworkThread.reset();
}

void TransportEndpointFactoryBase::startNetworkThread()
{
    mNetworkThread = new hx::threading::ThreadObj("TransportEndpointFactoryBase",
                                                  hx::delegate::makeFunctorBox([this] { runAsio(this); }).get(), true);
    mNetworkThread->installPostEvent(
        [service = mIoService.get(), thread = mNetworkThread.get()] { triggerFuncQueueProcessing(*service, thread); });
}

// A network thread that could not be made (a process limit, perhaps met only for a moment when
// the factory was made) runs no socket work at all: it is made again at the next use, so that
// the factory works once threads can be made. None after the shutdown.
bool TransportEndpointFactoryBase::networkThreadRuns()
{
    if (!mNetworkThread)
        return false;
    if (mNetworkThread->GetState() == hx::threading::Thread::Finished)
        startNetworkThread();
    return mNetworkThread->GetState() != hx::threading::Thread::Finished;
}

bool TransportEndpointFactoryBase::networkThreadRunsOrFails(const StopCallback& failure)
{
    if (networkThreadRuns())
        return true;
    hx::FullLog(hx::LogError) << "no network thread for the connection: it could not be made\n";
    hx::AliveCheck alive(mAlive);
    hx::threading::post2current(hx::delegate::makeFunctorBox([alive, failure] {
        if (alive.isAlive() && !failure.empty())
            failure(hx::sl_InsufficientRessources);
    }));
    return false;
}

bool TransportEndpointFactoryBase::withinAsioThread() const
{
    return mNetworkThread && hx::threading::GetCurrentThreadId() == mNetworkThread->GetSystemId();
}

hx::threading::ThreadObj::PostResult
TransportEndpointFactoryBase::post2AsioContext(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call)
{
    if (!networkThreadRuns())
        return {0, false};
    return mNetworkThread->post(call);
}

SmartPtr<hx::threading::ThreadInfo> TransportEndpointFactoryBase::networkThreadInfo() const
{
    return mNetworkThread ? mNetworkThread->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

void TransportEndpointFactoryBase::runAsio(TransportEndpointFactoryBase* factory)
{
    boost::asio::io_service& service = *factory->mIoService;
    for (;;) {
        try {
            service.run();
            return;
        } catch (const boost::exception& failure) {
            // The failing handler is done with; the loop goes on with the remaining work, and
            // the log keeps what was lost.
            const auto* standard = dynamic_cast<const std::exception*>(&failure);
            hx::FullLog(hx::LogError) << "a call on the network thread failed: "
                                      << (standard ? standard->what() : "an exception of no standard type") << "\n";
        }
    }
}

void TransportEndpointFactoryBase::triggerFuncQueueProcessing(boost::asio::io_service& service,
                                                              hx::threading::ThreadObj* thread)
{
    boost::asio::post(service, [thread] { thread->WaitEx(0); });
}

void TransportEndpointFactoryBase::listen(const Url& local, const SocketCallback& accepted,
                                          const TcpIpListener::ListeningCallback& listening, const StopCallback& stopped)
{
    mListener->listen(local, accepted, listening, stopped);
}

void TransportEndpointFactoryBase::startListening(const Url& local, const SocketCallback& accepted,
                                                  const TcpIpListener::ListeningCallback& listening,
                                                  const StopCallback& stopped)
{
    if (!networkThreadRunsOrFails(stopped))
        return;
    createTcpIpListener();
    listen(local, accepted, listening, hx::delegate::makeABind(mListenerStopped, stopped, mListenerGeneration));
}

void TransportEndpointFactoryBase::createTcpIpListener()
{
    mListener.reset(new TcpIpListener(*mIoService));
    ++mListenerGeneration;
}

// The stop of a replaced listener comes from the owner thread's queue, where a later listen may
// have gone before it: the listener that listens now is not the one that stopped.
void TransportEndpointFactoryBase::onStopTcpIpListener(hx::ErrorID code, StopCallback completion, uint64_t generation)
{
    if (generation == mListenerGeneration)
        deleteTcpIpListener();
    if (!completion.empty())
        completion(code);
}

void TransportEndpointFactoryBase::stopListen()
{
    if (mListener)
        mListener->close();
}

void TransportEndpointFactoryBase::deleteTcpIpListener()
{
    mListener.reset();
}

TcpIpConnector& TransportEndpointFactoryBase::tryCreateTcpIpConnector()
{
    if (!mConnector)
        mConnector.reset(new TcpIpConnector(*mIoService));
    return *mConnector;
}

void TransportEndpointFactoryBase::deleteTcpIpConnector()
{
    mConnector.reset();
}

} // namespace sl
