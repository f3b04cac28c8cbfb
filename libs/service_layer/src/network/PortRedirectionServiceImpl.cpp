#include "network/PortRedirectionServiceImpl.h"

#include "delegate/Signals.h"
#include "presentation/ArgCoder.h"
#include "threading/Posting.h"
#include "tools/StringTools.h"

#include <algorithm>

namespace service {

namespace {

// The characters the server's answer may be wrapped in, also several times over (quotes with
// a line end after them).
const std::string cAddressWrapping = std::string(" '\"\n\t");

std::string forwardingKey(const sl::Url& url, const std::string& serverAddress)
{
    return url.getServer() + ":" + url.getPort() + "#" + serverAddress;
}

template <class Callback> bool sameCallback(const Callback& a, const Callback& b)
{
    return (a.empty() && b.empty()) || hx::delegate::sameCallee(a, b);
}

// The same requester asking again: callbacks made alike for the same receiver's members, also
// when bound to the numbers of its requests. Lambdas carry no such identity, so each of their
// requests counts as a new requester.
bool sameRequester(const PortRedirectionServiceImpl::Sponsor& a, const PortRedirectionServiceImpl::Sponsor& b)
{
    return sameCallback(a.success, b.success) && sameCallback(a.failure, b.failure);
}

} // namespace

PortRedirectionServiceImpl::PortRedirectionServiceImpl() : mOwner(hx::threading::currentThreadInfo()) {}

void PortRedirectionServiceImpl::onCreationDone()
{
    Service::onCreationDone();
    mRpc = instance<RpcService>();
    mConnection = instance<NetworkConnectionService>();
    for (hx::delegate::Observable* watched : {static_cast<hx::delegate::Observable*>(mRpc.get()),
                                              static_cast<hx::delegate::Observable*>(mConnection.get())}) {
        if (!watched)
            continue;
        watched->getChangeEvent().connect(this, &PortRedirectionServiceImpl::verifyServerIP, mOwner);
        watched->notifyChange();
    }
}

void PortRedirectionServiceImpl::onShutdownBegin()
{
    Service::onShutdownBegin();
    mAddressRetry.stop();
    disconnect_all();
    finishAllRedirects();
}

void PortRedirectionServiceImpl::addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                                        const FailureCallback& onFailure)
{
    if (mConnection)
        mConnection->addLocalPortForwarding(url, onSuccess, onFailure);
}

void PortRedirectionServiceImpl::addRemotePortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                                         const FailureCallback& onFailure)
{
    const Sponsor sponsor{onSuccess, onFailure};
    // Without a server address there is nothing to forward to: a forwarding to "" would
    // bind on every address of the server.
    if (!hasServerIP() || !mConnection)
        return signalizeFailure(std::string(), sponsor, hx::sl_NotConnectedToServer);
    const std::string key = forwardingKey(url, mServerAddress);
    if (mPending.count(key) != 0) {
        mPending.emplace(key, sponsor);
        return;
    }
    const auto established = mForwardings.find(key);
    if (established != mForwardings.end()) {
        return signalizeSuccess(key, sponsor, established->second);
    }
    mPending.emplace(key, sponsor);
    const auto succeeded = hx::delegate::guardedCall(this, &PortRedirectionServiceImpl::onAddRemotePortForwardingSuccess);
    const auto failed = hx::delegate::guardedCall(this, &PortRedirectionServiceImpl::onAddRemotePortForwardingFailed);
    const unsigned round = mRound;
    mConnection->addRemotePortForwarding(
        url, mServerAddress,
        [succeeded, key, round](const sl::Url& serverUrl) { succeeded(serverUrl, key, round); },
        [failed, key, round](hx::ErrorID error) { failed(error, key, round); });
}

bool PortRedirectionServiceImpl::isWorking() const
{
    return isConnected() && hasServerIP();
}

bool PortRedirectionServiceImpl::isConnected() const
{
    return mConnection && mRpc && mConnection->isConnected() && mRpc->isConnected();
}

void PortRedirectionServiceImpl::verifyServerIP()
{
    // A change asks anew, or ends the connection the pending retry was for.
    mAddressRetry.stop();
    if (isConnected())
        return gatherServerIP();
    mAddressRetry.resetPause();
    // The remote forwardings live on the connection and end with it, but the connection
    // reports the end to the one started last only: every requester hears of it here, and the
    // next request after a reconnect makes its forwarding anew. While only the RPC session is
    // down, the connection and its forwardings stand. A connection may end without an error.
    if (mConnection && !mConnection->isConnected()) {
        const hx::ErrorID error = mConnection->lastError();
        failAllRedirects(error != hx::NoError ? error : hx::sl_ConnectionClosed);
    }
    resetServerIP();
}

void PortRedirectionServiceImpl::gatherServerIP()
{
    hx::delegate::signal<void(const std::vector<std::string>&)> answered;
    answered.connect(this, &PortRedirectionServiceImpl::setServerIPifStillConnected);
    hx::delegate::signal<void(hx::ErrorID)> failed;
    failed.connect(this, &PortRedirectionServiceImpl::onServerIPUnanswered);
    mRpc->rpc2server("utils::getServerAddress", "[]", sl::OnRpcSuccess(answered), FailureCallback(failed));
}

// A refused call changes nothing: the next change of either service asks again. A timed-out one
// for a missing address is asked again by itself, as nothing may change for the rest of the
// connection, which would then forward nothing; a server that keeps timing out is likely
// overloaded, so each further time-out waits twice as long, up to a cap.
void PortRedirectionServiceImpl::onServerIPUnanswered(hx::ErrorID error)
{
    if (error != hx::sl_TimeOut || !isConnected() || hasServerIP())
        return;
    mAddressRetry.stop();
    hx::delegate::signal<void()> fire;
    fire.connect(this, &PortRedirectionServiceImpl::retryServerIP, mOwner);
    mAddressRetry.arm(fire);
}

void PortRedirectionServiceImpl::retryServerIP()
{
    mAddressRetry.fired();
    if (isConnected())
        gatherServerIP();
}

void PortRedirectionServiceImpl::setServerIPifStillConnected(const std::vector<std::string>& addresses)
{
    if (!isConnected())
        return;
    mAddressRetry.resetPause();
    // An empty list tells nothing new: the address known so far stays.
    if (addresses.empty())
        return;
    const std::string address = std::str_trim_all(addresses.front(), cAddressWrapping);
    if (address == mServerAddress)
        return;
    mServerAddress = address;
    notifyChange();
}

void PortRedirectionServiceImpl::resetServerIP()
{
    if (mServerAddress.empty())
        return;
    mServerAddress.clear();
    notifyChange();
}

// The tunnel may answer a request of an ended connection late, after the same forwarding was
// asked for anew: that answer concerns a forwarding that is gone.
void PortRedirectionServiceImpl::onAddRemotePortForwardingSuccess(const sl::Url& url, const std::string& key,
                                                                  unsigned round)
{
    if (round != mRound)
        return;
    mForwardings[key] = url;
    const auto range = mPending.equal_range(key);
    for (auto sponsor = range.first; sponsor != range.second; ++sponsor)
        signalizeSuccess(key, sponsor->second, url);
    mPending.erase(key);
}

void PortRedirectionServiceImpl::onAddRemotePortForwardingFailed(hx::ErrorID error, const std::string& key,
                                                                 unsigned round)
{
    if (round != mRound)
        return;
    for (auto* table : {&mPending, &mEstablished}) {
        const auto range = table->equal_range(key);
        for (auto sponsor = range.first; sponsor != range.second; ++sponsor)
            signalizeFailure(key, sponsor->second, error);
    }
    mPending.erase(key);
    mEstablished.erase(key);
    mForwardings.erase(key);
}

void PortRedirectionServiceImpl::signalizeSuccess(const std::string& key, const Sponsor& sponsor, const sl::Url& url)
{
    keepEstablished(key, sponsor);
    const UrlCallback success = sponsor.success;
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([success, url] {
                                   if (success)
                                       success(url);
                               }));
}

void PortRedirectionServiceImpl::keepEstablished(const std::string& key, const Sponsor& sponsor)
{
    // A requester that asks again is answered again but kept once: it hears of a loss once,
    // and a long connection of repeated requests does not grow the table. Its latest callbacks
    // replace the kept ones, as a requester that numbers its requests heeds only the latest.
    const auto range = mEstablished.equal_range(key);
    const auto kept = std::find_if(range.first, range.second,
                                   [&sponsor](const auto& known) { return sameRequester(known.second, sponsor); });
    if (kept != range.second)
        kept->second = sponsor;
    else
        mEstablished.emplace(key, sponsor);
}

void PortRedirectionServiceImpl::signalizeFailure(const std::string&, const Sponsor& sponsor, hx::ErrorID error)
{
    const FailureCallback failure = sponsor.failure;
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([failure, error] {
                                   if (failure)
                                       failure(error);
                               }));
}

void PortRedirectionServiceImpl::finishAllRedirects()
{
    failAllRedirects(hx::hx_UserCanceldAction);
}

void PortRedirectionServiceImpl::failAllRedirects(hx::ErrorID error)
{
    for (auto* table : {&mPending, &mEstablished})
        for (const auto& sponsor : *table)
            signalizeFailure(sponsor.first, sponsor.second, error);
    mPending.clear();
    mEstablished.clear();
    mForwardings.clear();
    ++mRound;
}

} // namespace service
