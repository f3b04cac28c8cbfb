#include "transport/Channels/TransportEndpointFactoryBase.h"

#include "delegate/Signals.h"
#include "threading/Posting.h"

#include <boost/asio/post.hpp>
#include <boost/exception/exception.hpp>

namespace sl {

TransportEndpointFactoryBase::TransportEndpointFactoryBase()
    : mIoService(new boost::asio::io_service),
      mWork(std::make_shared<boost::asio::io_service::work>(*mIoService))
{
    mNetworkThread = new hx::threading::ThreadObj("TransportEndpointFactoryBase",
                                                  hx::delegate::makeFunctorBox([this] { runAsio(this); }).get(), true);
    mNetworkThread->installPostEvent(
        [service = mIoService.get(), thread = mNetworkThread.get()] { triggerFuncQueueProcessing(*service, thread); });
    mListenerStopped.connect(this, &TransportEndpointFactoryBase::onStopTcpIpListener,
                             hx::threading::currentThreadInfo());
}

TransportEndpointFactoryBase::~TransportEndpointFactoryBase()
{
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

bool TransportEndpointFactoryBase::withinAsioThread() const
{
    return mNetworkThread && hx::threading::GetCurrentThreadId() == mNetworkThread->GetSystemId();
}

hx::threading::ThreadObj::PostResult
TransportEndpointFactoryBase::post2AsioContext(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call)
{
    if (!mNetworkThread)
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
        } catch (const boost::exception&) {
            // The failing handler is done with; the loop goes on with the remaining work.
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
    createTcpIpListener();
    listen(local, accepted, listening, hx::delegate::makeABind(mListenerStopped, stopped));
}

void TransportEndpointFactoryBase::createTcpIpListener()
{
    mListener.reset(new TcpIpListener(*mIoService));
}

void TransportEndpointFactoryBase::onStopTcpIpListener(hx::ErrorID code, StopCallback completion)
{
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
