/*
 * Keeps client connections alive by a loop that re-arms itself: connect starts a watch,
 * tryReConnect compares the published address with the one seen before, replaces the endpoint if
 * needed and starts a timer, and the timer's signal leads through onRecheck back to tryReConnect.
 * The endpoint, timer and watch maps share the privilege as their key and are touched on the owner
 * thread, while the timer callback merely emits the signal. Calls look up the endpoint at the
 * moment they are made and fail by a posted callback if there is none.
 */
#include "process/IPC_ClientService.h"

#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "process/IPC_Addresses.h"
#include "process/IPC_Factories.h"
#include "service/LocalConnectionService.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "time/TimeOutTimer.h"

#include <boost/scoped_ptr.hpp>

namespace service {

IPC_ClientService::IPC_ClientService()
{
    // Naming the current thread here binds the slot to it, so the object has to be constructed on
    // the thread that will own it.
    mRecheck.connect(this, &IPC_ClientService::onRecheck, hx::threading::currentThreadInfo());
}

IPC_ClientService::~IPC_ClientService()
{
    // The timer callbacks hold a raw pointer to mRecheck, so they are stopped before that member
    // is destroyed.
    for (auto& timer : mRecheckTimers)
        hx::time::TimeOutTimer::stop(timer.second);
}

void IPC_ClientService::onShutdownBegin()
{
    disconnect_all();
    // The loop relies on the enumerators between these two being contiguous; values without an
    // endpoint or timer pass through harmlessly.
    for (int privilege = quvenal::STARTED_AS_SERVICE; privilege <= quvenal::UNDEFINED_PRIVILEGE_MODE; ++privilege)
        tryShutdownEndpoint(static_cast<quvenal::PrivilegeOfProcess>(privilege));
    Service::onShutdownBegin();
}

bool IPC_ClientService::readsAddressOf(quvenal::PrivilegeOfProcess privilege)
{
    return privilege == quvenal::SHUTDOWN_ALL_INSTANCES || privilege == quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE ||
           privilege == quvenal::STARTED_BY_USER_AS_INTERACTIVE;
}

void IPC_ClientService::connect(quvenal::PrivilegeOfProcess privilege)
{
    // Counted before tryReConnect, which hands the new number to its timer. If the count goes from
    // 1 to 2, a queued re-check that still carries 1 is ignored by onRecheck.
    ++mWatches[privilege];
    // An empty previous address differs from any published one, so even a working connection is
    // dropped and built anew.
    tryReConnect(std::string(), privilege);
}

void IPC_ClientService::onRecheck(std::string previous, quvenal::PrivilegeOfProcess privilege, unsigned long watch)
{
    if (watch == mWatches[privilege])
        tryReConnect(std::move(previous), privilege);
}

void IPC_ClientService::tryReConnect(std::string previous, quvenal::PrivilegeOfProcess privilege)
{
    // Returning before the timer is started also ends the re-check loop.
    if (shutdownBegun())
        return;
    // For a privilege whose address is not read this stays empty: no endpoint is built, yet the
    // re-checks go on.
    const std::string address = readsAddressOf(privilege) ? IPC_Addresses::publishedFor(privilege) : std::string();
    // The second condition covers a server that is gone while its address still stands, and an
    // endpoint that has not connected by the next re-check.
    if (address != previous || !isConnected(privilege)) {
        tryShutdownEndpoint(privilege);
        if (!address.empty()) {
            boost::scoped_ptr<middleware::JSON_ChannelFactory> factory(new IPC_ClientFactory(address));
            SmartPtr<middleware::RpcEndpointOverTransportLayer> endpoint(
                new middleware::RpcEndpointOverTransportLayer(new LocalConnectionService, factory, cCallTimeOutMs));
            // Stored before the signal is connected, so that observers told of a change already
            // find this endpoint through isConnected and endpoint.
            mEndpoints[privilege] = endpoint;
            endpoint->onCreationDone();
            endpoint->sessionChangeEvent().connect(this, &IPC_ClientService::onEndpointChanged);
            endpoint->home("local_client_" + std::to_string(hx::threading::GetCurrentProcessID()));
        }
    }
    // When the connection was kept, tryShutdownEndpoint did not run and the map still holds the
    // earlier timer. Stopping it before the entry is overwritten leaves one timer per privilege.
    const auto found = mRecheckTimers.find(privilege);
    if (found != mRecheckTimers.end())
        hx::time::TimeOutTimer::stop(found->second);
    // The callback gets the signal's address and copies of the values instead of this, so it reads
    // none of the maps from the timer thread. The address travels along as the previous one of the
    // next check.
    hx::delegate::signal3<std::string, quvenal::PrivilegeOfProcess, unsigned long>* recheck = &mRecheck;
    const unsigned long watch = mWatches[privilege];
    mRecheckTimers[privilege] = hx::time::TimeOutTimer::start(
        cRecheckMs, [recheck, address, privilege, watch] { (*recheck)(address, privilege, watch); },
        "IPC_ClientService re-check");
}

void IPC_ClientService::tryShutdownEndpoint(quvenal::PrivilegeOfProcess privilege)
{
    const auto timer = mRecheckTimers.find(privilege);
    if (timer != mRecheckTimers.end()) {
        hx::time::TimeOutTimer::stop(timer->second);
        mRecheckTimers.erase(timer);
    }
    const auto found = mEndpoints.find(privilege);
    if (found == mEndpoints.end())
        return;
    // This copy keeps the endpoint alive once its map entry is erased.
    const Endpoint endpoint = found->second;
    // Erased before the shutdown, so that callbacks run by it see no endpoint and a new call gets
    // notConnected instead of reaching a closing one.
    mEndpoints.erase(found);
    endpoint->onShutdownBegin();
    endpoint->sessionChangeEvent().disconnect(this);
    // Sent here because the endpoint's own signal has just been disconnected.
    notifyChange();
}

void IPC_ClientService::onEndpointChanged()
{
    notifyChange();
}

bool IPC_ClientService::isConnected(quvenal::PrivilegeOfProcess privilege) const
{
    const auto found = mEndpoints.find(privilege);
    // An endpoint may exist without being connected, in which case hasEndpoint is true and this is
    // false.
    return found != mEndpoints.end() && found->second->isConnected();
}

bool IPC_ClientService::hasEndpoint(quvenal::PrivilegeOfProcess privilege) const
{
    return mEndpoints.count(privilege) != 0;
}

IPC_ClientService::Endpoint IPC_ClientService::endpoint(quvenal::PrivilegeOfProcess privilege) const
{
    const auto found = mEndpoints.find(privilege);
    return found == mEndpoints.end() ? Endpoint() : found->second;
}

void IPC_ClientService::notConnected(const FailureCallback& onFailure)
{
    // The callback is captured by value, since the caller's reference may be gone when the posted
    // call runs.
    hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure] {
        if (onFailure)
            onFailure(hx::sl_NotConnectedToServer);
    }));
}

void IPC_ClientService::call(Placing place, quvenal::PrivilegeOfProcess privilege, const middleware::Addr& address,
                             const std::string& params, const SuccessCallback& onSuccess,
                             const FailureCallback& onFailure)
{
    // The local smart pointer holds the endpoint during the call, even if a callback removes it
    // from the map. Existence alone is tested: an endpoint not yet connected receives the call and
    // deals with it itself.
    const Endpoint target = endpoint(privilege);
    if (target)
        ((*target).*place)(address, params, onSuccess, onFailure);
    else
        notConnected(onFailure);
}

void IPC_ClientService::rpc(quvenal::PrivilegeOfProcess privilege, const middleware::Addr& address,
                            const std::string& params, const SuccessCallback& onSuccess,
                            const FailureCallback& onFailure)
{
    call(&middleware::RpcEndpoint::rpc, privilege, address, params, onSuccess, onFailure);
}

void IPC_ClientService::res(quvenal::PrivilegeOfProcess privilege, const middleware::Addr& address,
                            const std::string& params, const SuccessCallback& onSuccess,
                            const FailureCallback& onFailure)
{
    call(&middleware::RpcEndpoint::res, privilege, address, params, onSuccess, onFailure);
}

void IPC_ClientService::rpc2Service(const middleware::Addr& address, const std::string& params,
                                    const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    rpc(quvenal::STARTED_AS_SERVICE, address, params, onSuccess, onFailure);
}

} // namespace service
