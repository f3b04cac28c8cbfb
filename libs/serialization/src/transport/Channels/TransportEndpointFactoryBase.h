#pragma once
// The common base of the endpoint factories: one io service and one network thread,
// "TransportEndpointFactoryBase", that runs the service's loop for the factory's whole life,
// plus the factory's one connector and one listener.
//
// Threads: constructed, used and destroyed on the owner thread (never on the network thread).
// Every socket completion and every call posted to the network thread (`post2AsioContext`,
// `hx::threading::post` to its ThreadInfo, slots bound to it, `TransportLayer::post2worker`
// of stacks built there) runs on the network thread, one at a time, in the order they reached
// the loop. Stacks built on the network thread have it as their worker thread.
//
// Lifetime: destruction (or `shutDown`) drops the connector (a connect still pending ends
// without a callback), closes the listener, stops the loop, waits for the network thread to
// end and drops all pending socket work without calling its callbacks. A derived factory whose callbacks touch its own members calls `shutDown`
// first in its destructor. Release every stack built on the factory's sockets before the
// factory: their sockets live on its io service.

#include "ErrorID.h"
#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/AliveCheck.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Threads.h"
#include "transport/Channels/TcpIpConnector.h"

#include <boost/asio/io_service.hpp>
#include <boost/function.hpp>

#include <memory>

namespace sl {

class TransportEndpointFactoryBase : public hx::smart_ptr::Obj,
                                     public hx::SingleThreadPolicy,
                                     public hx::delegate::CallBack {
public:
    using StopCallback = boost::function<void(hx::ErrorID)>;

    TransportEndpointFactoryBase();
    ~TransportEndpointFactoryBase() override;

    // True on the network thread.
    bool withinAsioThread() const;
    // Queues the call on the network thread; the result tells whether the thread took it. A
    // network thread that could not be made is made again first.
    hx::threading::ThreadObj::PostResult post2AsioContext(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call);
    SmartPtr<hx::threading::ThreadInfo> networkThreadInfo() const;
    // Runs fn on the network thread and waits for it (inline when called there).
    void runOnNetworkThread(const boost::function<void()>& fn) { sl::runOnNetworkThread(ioService(), fn); }

    // Body of the network thread: runs the loop until it is stopped; an exception of the
    // boost::exception family thrown by a handler is swallowed and the loop goes on.
    static void runAsio(TransportEndpointFactoryBase* factory);
    // The post hook: lets the loop drain the network thread's call queue.
    static void triggerFuncQueueProcessing(boost::asio::io_service& service, hx::threading::ThreadObj* thread);
    // The first half of destruction: connector deleted, listener closed and deleted, loop
    // stopped, network thread ended. Idempotent; the destructor calls it too. An owner may
    // call it ahead, while stacks built on the factory's sockets are still being let go
    // elsewhere: the socket service lives on until the factory is deleted.
    void shutDown();

protected:
    // The factory's listener and connector; used on the owner thread only.

    // Hands everything to the current listener's `listen` (see TcpIpListener); it must exist.
    void listen(const Url& local, const SocketCallback& accepted, const TcpIpListener::ListeningCallback& listening,
                const StopCallback& stopped);
    // createTcpIpListener, then listen with `onStopTcpIpListener` delivered on the owner
    // thread as the stop callback: the listener is deleted there, then `stopped` is called.
    // A stop that arrives after a later listen made a new listener leaves that one alone.
    // Without a network thread `stopped` follows with sl_InsufficientRessources.
    void startListening(const Url& local, const SocketCallback& accepted,
                        const TcpIpListener::ListeningCallback& listening, const StopCallback& stopped);
    // A new listener. An existing one is deleted: its accepting ends without a stop report
    // (listen again after the stop).
    void createTcpIpListener();
    // Deletes the listener when it is still the one that stopped (the given generation), then
    // calls the completion with the stop code.
    void onStopTcpIpListener(hx::ErrorID code, StopCallback completion, uint64_t generation);
    // Asks the listener to close; its stop callback follows.
    void stopListen();
    void deleteTcpIpListener();
    // The one connector, created by the first call and kept.
    TcpIpConnector& tryCreateTcpIpConnector();
    void deleteTcpIpConnector();
    TcpIpListener* listener() const { return mListener.get(); }
    // The socket service of all the factory's sockets.
    boost::asio::io_service& ioService() const { return *mIoService; }
    TcpIpConnector* connector() const { return mConnector.get(); }

    // Makes the network thread when it could not be made before; whether it runs now.
    bool networkThreadRuns();
    // The same; while there is none, failure(sl_InsufficientRessources) is queued on the
    // calling thread (never called once the factory is gone) and the answer is false.
    bool networkThreadRunsOrFails(const StopCallback& failure);

private:
    void startNetworkThread();

    hx::AliveCheck mAlive;
    std::unique_ptr<boost::asio::io_service> mIoService;
    SmartPtr<hx::threading::ThreadObj> mNetworkThread;
    std::shared_ptr<boost::asio::io_service::work> mWork;
    std::unique_ptr<TcpIpListener> mListener;
    // Counts the listeners made, so that a late stop knows whether its listener is still there.
    uint64_t mListenerGeneration = 0;
    std::unique_ptr<TcpIpConnector> mConnector;
    hx::delegate::signal<void(hx::ErrorID, StopCallback, uint64_t)> mListenerStopped;
};

} // namespace sl
