#include "remote_process/RpcPsEndpoint.h"

#include "log/FullLog.h"
#include "middleware/common/Addr.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/JsonParams.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "service/LocalConnectionService.h"
#include "threading/GuardedPost.h"

#include <boost/scoped_ptr.hpp>

#include <utility>

namespace service {

namespace {

middleware::Addr method(const std::string& name)
{
    return middleware::Addr("", name);
}

std::function<void(hx::ErrorID)> loggingUnder(const std::string& name)
{
    return [name](hx::ErrorID error) { RpcPsEndpoint::logError(error, name); };
}

} // namespace

RpcPsEndpoint::RpcPsEndpoint(const std::string& psUid, const SmartPtr<NetworkConnectionService>& network,
                             const std::string& subscriber)
    : PsEndpoint(psUid), mNetwork(network), mSubscriber(subscriber), mSelf(std::make_shared<RpcPsEndpoint*>(this))
{
}

RpcPsEndpoint::~RpcPsEndpoint()
{
    mSelf.reset();
    close();
}

void RpcPsEndpoint::open(const sl::Url& url)
{
    SmartPtr<NetworkConnectionService> network = mNetwork;
    boost::scoped_ptr<middleware::JSON_ChannelFactory> factory;
    if (sl::Url::isLocal(url)) {
        // A connection service of its own that never changes: one connection attempt per address.
        network = new LocalConnectionService;
        factory.reset(new middleware::LocalConnectionFactory(sl::Url::withLoopbackNumber(url), network));
    } else if (network) {
        factory.reset(new middleware::ConnectionOverSocks5Factory(url, network));
    } else {
        hx::FullLog(hx::LogError) << "the process " << psUid() << " is not reached: no server connection";
        return;
    }
    const SmartPtr<middleware::RpcEndpointOverTransportLayer> endpoint(
        new middleware::RpcEndpointOverTransportLayer(network, factory, cCallTimeOutMs));
    mEndpoint = endpoint;
    endpoint->onCreationDone();
    endpoint->sessionChangeEvent().connect(this, &RpcPsEndpoint::updateRemoteSubscription,
                                           hx::threading::currentThreadInfo());
    endpoint->home(mSubscriber);
}

// Also for an address that opens nothing: the state of the connection dropped here must not
// stay reported.
void RpcPsEndpoint::close()
{
    mConnectionState = NoConnection;
    if (!mEndpoint)
        return;
    const SmartPtr<middleware::RpcEndpointOverTransportLayer> endpoint = mEndpoint;
    mEndpoint.reset();
    endpoint->sessionChangeEvent().disconnect(this);
    endpoint->onShutdownBegin();
}

bool RpcPsEndpoint::channelIsOpen() const
{
    return mEndpoint && mEndpoint->isConnected();
}

void RpcPsEndpoint::updateRemoteSubscription()
{
    if (!mEndpoint)
        return;
    if (mEndpoint->isConnected()) {
        if (mConnectionState != Connected)
            subscribeRemoteApi();
        mConnectionState = Connected;
    } else {
        mConnectionState = mEndpoint->isConnecting() ? Connecting : Lost;
    }
    notifyChange();
}

void RpcPsEndpoint::subscribeRemoteApi()
{
    // From the chunk after the highest held; on an empty copy last() is all ones and the sum
    // wraps to 0, asking for every chunk the process still keeps.
    const uint32_t from = last() + 1;
    const std::weak_ptr<RpcPsEndpoint*> self(mSelf);
    // Read from the parsed answer at once, taken in on a later turn: the change they announce
    // may replace the connection, which must not go while it delivers the answer.
    const std::function<void(Output)> output =
        hx::threading::laterOnThisThread(self, std::function<void(Output)>([this](Output log) { receiveOutput(log); }));
    const std::function<void(PsState)> state = hx::threading::laterOnThisThread(
        self, std::function<void(PsState)>([this](PsState snapshot) { receiveState(snapshot); }));
    mEndpoint->resReading(
        method("QProcess::subscribeOutputChannels"), middleware::jsonParams(from, mSubscriber),
        [output](sl::JsonMessage& result) {
            Output log;
            if (!readHeldValue(result, log))
                return logError(hx::hx_WrongParameter, "QProcess::onPsOutput");
            output(std::move(log));
        },
        loggingUnder("QProcess::onPsOutput"));
    mEndpoint->resReading(
        method("QProcess::subscribeProcessState"), middleware::jsonParams(mSubscriber),
        [state](sl::JsonMessage& result) {
            PsState snapshot;
            if (!readHeldValue(result, snapshot))
                return logError(hx::hx_WrongParameter, "QProcess::onPsStateChange");
            state(snapshot);
        },
        loggingUnder("QProcess::onPsStateChange"));
}

void RpcPsEndpoint::command(const std::string& name, const std::string& params)
{
    if (mEndpoint)
        mEndpoint->rpc(method(name), params, [](const std::string&) {}, loggingUnder(name));
}

void RpcPsEndpoint::writeChannel(const std::string& text)
{
    command("QProcess::writeChannel", middleware::jsonParams(text));
}

void RpcPsEndpoint::terminate()
{
    command("QProcess::terminate", "[]");
}

void RpcPsEndpoint::kill()
{
    command("QProcess::kill", "[]");
}

void RpcPsEndpoint::setTextCodec(const std::string& codecName, const Done& success, const Failure& failure)
{
    if (!mEndpoint)
        return;
    mEndpoint->rpc(
        method("QProcess::setTextCodec"), middleware::jsonParams(codecName),
        [success](const std::string&) {
            if (!success.empty())
            success();
        },
        [failure](hx::ErrorID error) {
            if (!failure.empty())
            failure(error);
        });
}

void RpcPsEndpoint::logError(hx::ErrorID error, const std::string& name)
{
    if (error == hx::sl_ObjectIsFinishing || error == hx::sl_ConnectionClosed)
        return;
    hx::FullLog(hx::LogError) << "problem while " << name << " due to: " << error;
}

} // namespace service
