#include "middleware/common/RpcEndpointOverTransportLayer.h"

#include "log/FullLog.h"
#include "log/LogCleaner.h"
#include "log/PrintableText.h"
#include "middleware/common/RpcJsonText.h"
#include "presentation/JsonMessage.h"
#include "threading/Posting.h"
#include "threading/unix/ProcessTools_unix.h"
#include "time/Clock.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <thread>

namespace service::middleware {

namespace {

constexpr unsigned int cNoTimeOut = 0xFFFFFFFF;
constexpr size_t cLoggedBytes = 256;
constexpr uint64_t cClosingWaitMs = 2000;

// Calls whose arguments may hold a password: the login, and the program starts ("runAs",
// "runAsAttached") whose options an older peer sends with the account's password.
constexpr const char* cCallsWithSecrets[] = {"loginViaUserCredentials", "::runAs"};

// The record of a received text that could not be handled: cleaned of known secrets, cut to
// its first 256 bytes and escaped (no line breaks, controls or invalid text from the peer); a
// call with secrets that the cleaner does not recognise shows only its length. A fixed line: a
// log reader finds the record at the same place whatever this file's layout.
void logUndecodable(const std::string& text)
{
    constexpr int kUndecodableLine = 146;
    std::string shown = hx::LogCleaner().cleanLogLine(text);
    const auto named = [&text](const char* call) { return text.find(call) != std::string::npos; };
    if (shown == text && std::any_of(std::begin(cCallsWithSecrets), std::end(cCallsWithSecrets), named))
        shown = "<" + std::to_string(text.size()) + " bytes>";
    if (shown.size() > cLoggedBytes)
        shown = hx::printableText(std::string_view(shown).substr(0, cLoggedBytes)) + "...";
    else
        shown = hx::printableText(shown);
    hx::FullLog(hx::LogError).site("libs/service_layer/src/middleware/common/RpcEndpointOverTransportLayer",
                                   kUndecodableLine)
        << "could not decode '" << shown << "'";
}

// Writes one answer text (its line feed added here) on the channel the call came from while it
// is connected; the cell keeps the outcome for handlers that answer many times.
void writeAnswer(std::string text, const SmartPtr<sl::JSON2TransportLayerAdapter>& adapter,
                 const boost::shared_ptr<RpcEndpointOverTransportLayer::ErrorCell>& lastError)
{
    if (adapter->state() != sl::CONNECTED) {
        lastError->store(hx::sl_ConnectionClosed);
        return;
    }
    text.push_back('\n');
    adapter->writeJson(boost::make_shared<std::string>(std::move(text)));
    lastError->store(0);
}

// The result goes into the answer's text straight away: a large result, such as a process's
// output chunk, is copied once on its way to the channel.
void forewardRpcSuccess(const SmartPtr<RpcSuccessMsg>& answer, const SmartPtr<sl::JSON2TransportLayerAdapter>& adapter,
                        const boost::shared_ptr<RpcEndpointOverTransportLayer::ErrorCell>& lastError,
                        const std::string& result)
{
    writeAnswer(json_text::success(result, answer->sender, answer->id), adapter, lastError);
}

void forewardRpcFailure(const SmartPtr<RpcErrorMsg>& answer, const SmartPtr<sl::JSON2TransportLayerAdapter>& adapter,
                        const boost::shared_ptr<RpcEndpointOverTransportLayer::ErrorCell>& lastError,
                        hx::ErrorID code)
{
    SmartPtr<RpcErrorMsg> filled(new RpcErrorMsg(*answer));
    filled->value = code;
    writeAnswer(*filled->asCompactJson(), adapter, lastError);
}

void postFailure(const RpcEndpoint::FailureCallback& onFailure, hx::ErrorID code)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure, code] {
        if (onFailure)
            onFailure(code);
    }));
}

// Only the server's services can take a lasting call and leave it without any answer for good.
bool waitsForPeer(const Addr& target)
{
    return target.location() != Addr::cServerLocation;
}

} // namespace

RpcEndpointOverTransportLayer::RpcEndpointOverTransportLayer(const SmartPtr<NetworkConnectionService>& network,
                                                             boost::scoped_ptr<JSON_ChannelFactory>& factory,
                                                             unsigned int timeOutMs)
    : mLive(boost::make_shared<LiveState>(0)), mParser(new sl::JsonMessage),
      mLastError(boost::make_shared<ErrorCell>(0)), mOwner(hx::threading::currentThreadInfo())
{
    mFactory.swap(factory);
    set(network);
    setTimeOutMs(timeOutMs);
}

RpcEndpointOverTransportLayer::~RpcEndpointOverTransportLayer()
{
    shutDown();
    awaitClosedChannels();
    releaseFactory();
}

void RpcEndpointOverTransportLayer::releaseFactory()
{
    if (!mFactory || !mOwner || hx::threading::GetCurrentThreadId() == mOwner->GetSystemId()) {
        mFactory.reset();
        return;
    }
    auto factory = std::make_shared<boost::scoped_ptr<JSON_ChannelFactory>>();
    factory->swap(mFactory);
    hx::threading::runDetached([factory] { factory->reset(); });
}

void RpcEndpointOverTransportLayer::awaitClosedChannels()
{
    // Real time: the closes run on the factory's thread whatever the process clock does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cClosingWaitMs);
    for (const Channel& channel : mClosed)
        while (channel->refCount() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mClosed.clear();
}

void RpcEndpointOverTransportLayer::set(const SmartPtr<NetworkConnectionService>& network)
{
    mNetwork = network;
    if (!mNetwork)
        return;
    mNetwork->getChangeEvent().connect(this, &RpcEndpointOverTransportLayer::onNetworkConnectionChanged, mOwner);
    mNetwork->notifyChange();
}

void RpcEndpointOverTransportLayer::onCreationDone()
{
    RpcEndpoint::onCreationDone();
}

void RpcEndpointOverTransportLayer::onShutdownBegin()
{
    RpcEndpoint::onShutdownBegin();
    shutDown();
}

// What was answered or sent just before, such as the refusal a client gives as it ends, leaves
// from the network thread with the channel's graceful end; the connection under it may go
// right after the shutdown.
void RpcEndpointOverTransportLayer::awaitCloses() const
{
    // Real time: the closes run on the factory's thread whatever the process clock does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cClosingWaitMs);
    while (closesUnderWay() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RpcEndpointOverTransportLayer::shutDown()
{
    closeAllConnections();
    mLive->store(1);
    mTimeOutCheck.awaitLastCallAndStop();
    disconnect_all();
    replyFailureToAllPendingRpcCalls(hx::sl_ObjectIsFinishing);
    replyFailureToAllPendingResCalls(hx::sl_ObjectIsFinishing);
}

// Connection life ---------------------------------------------------------------------------

void RpcEndpointOverTransportLayer::onNetworkConnectionChanged()
{
    if (!mNetwork || mNetwork->isConnected() == mLastNetworkState)
        return;
    closeAllConnections();
    updateSessionState();
    const uint32_t attempt = ++mConnectAttempt;
    if (!mNetwork->isConnected())
        return;
    hx::delegate::signal<void(const Channel&, uint32_t)> established;
    established.connect(this, &RpcEndpointOverTransportLayer::onJSONChannelEtablished, mOwner);
    hx::delegate::signal<void(hx::ErrorID, uint32_t)> failed;
    failed.connect(this, &RpcEndpointOverTransportLayer::onJSONChannelFailed, mOwner);
    (*mFactory)(hx::delegate::makeABind(established, attempt), hx::delegate::makeABind(failed, attempt));
}

void RpcEndpointOverTransportLayer::onJSONChannelEtablished(const Channel& adapter, uint32_t attempt)
{
    if (attempt != mConnectAttempt) {
        closeChannel(adapter);
        return;
    }
    addConnection(adapter);
    mProcessedAttempt = attempt;
}

void RpcEndpointOverTransportLayer::onJSONChannelFailed(hx::ErrorID, uint32_t attempt)
{
    if (attempt != mConnectAttempt)
        return;
    updateSessionState();
    mProcessedAttempt = attempt;
}

void RpcEndpointOverTransportLayer::addConnection(const Channel& adapter)
{
    hx::delegate::signal<void(hx::ErrorID, boost::shared_ptr<std::string>, Adapter*)> received;
    received.connect(this, &RpcEndpointOverTransportLayer::onJSON_Msg, mOwner);
    adapter->registerReceiver(hx::delegate::makeABind(received, adapter.get()));
    mConnections[adapter.get()] = adapter;
    postSessionChange();
}

void RpcEndpointOverTransportLayer::updateSessionState()
{
    mLastNetworkState = mNetwork && mNetwork->isConnected();
    if (mConnections.empty()) {
        replyFailureToAllPendingRpcCalls(hx::sl_ConnectionClosed);
        replyFailureToAllPendingResCalls(hx::sl_ConnectionClosed);
    }
    postSessionChange();
}

void RpcEndpointOverTransportLayer::postSessionChange()
{
    hx::threading::post2thread(
        mOwner, hx::delegate::makeFunctorBox(
                    hx::delegate::guardedCall(this, &RpcEndpointOverTransportLayer::emitSessionChange)));
}

void RpcEndpointOverTransportLayer::emitSessionChange()
{
    mSessionChange();
}

void RpcEndpointOverTransportLayer::closeChannel(const Channel& adapter)
{
    mClosed.erase(std::remove_if(mClosed.begin(), mClosed.end(),
                                 [](const Channel& closed) { return closed->refCount() == 1; }),
                  mClosed.end());
    adapter->resetReceiver();
    adapter->close(hx::sl_DisconnectByUser);
    mClosed.push_back(adapter);
}

void RpcEndpointOverTransportLayer::closeAllConnections()
{
    std::map<Adapter*, Channel> closing;
    closing.swap(mConnections);
    for (auto& connection : closing)
        closeChannel(connection.second);
}

bool RpcEndpointOverTransportLayer::closesUnderWay() const
{
    return std::any_of(mClosed.begin(), mClosed.end(), [](const Channel& closed) { return closed->isClosing(); });
}

void RpcEndpointOverTransportLayer::resetConnections()
{
    closeAllConnections();
    updateSessionState();
}

void RpcEndpointOverTransportLayer::tryCloseConnection(Adapter* adapter)
{
    auto found = mConnections.find(adapter);
    if (found == mConnections.end())
        return;
    Channel channel = found->second;
    mConnections.erase(found);
    closeChannel(channel);
}

void RpcEndpointOverTransportLayer::resetConnection(Adapter* adapter)
{
    tryCloseConnection(adapter);
    updateSessionState();
}

// Outgoing calls ----------------------------------------------------------------------------

void RpcEndpointOverTransportLayer::rpc(const Addr& target, const std::string& params,
                                        const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    placeCall(mPendingRpc, target, params, PendingCall{onSuccess, onFailure, 0, {}, {}, {}});
}

void RpcEndpointOverTransportLayer::res(const Addr& target, const std::string& params,
                                        const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    placeCall(mPendingRes, target, params,
              PendingCall{onSuccess, onFailure, 0, target.addr(), params, {}, waitsForPeer(target)});
}

void RpcEndpointOverTransportLayer::resReading(const Addr& target, const std::string& params,
                                               const ResultReader& onResult, const FailureCallback& onFailure)
{
    placeCall(mPendingRes, target, params,
              PendingCall{{}, onFailure, 0, target.addr(), params, onResult, waitsForPeer(target)});
}

void RpcEndpointOverTransportLayer::endRes(const Addr& target, const std::string& subject)
{
    const std::string address = target.addr();
    for (auto call = mPendingRes.begin(); call != mPendingRes.end();) {
        const bool ended = call->second.target == address && json_text::firstParam(call->second.params) == subject;
        call = ended ? mPendingRes.erase(call) : std::next(call);
    }
}

void RpcEndpointOverTransportLayer::placeCall(PendingCalls& calls, const Addr& target, const std::string& params,
                                              PendingCall entry)
{
    if (mConnections.size() != 1) {
        postFailure(entry.onFailure,
                    mConnections.empty() ? hx::sl_NotConnectedToServer : hx::sl_ToManyConcurrentConnections);
        return;
    }
    SmartPtr<RpcMsg> call = mMessages.createOutgoingRpcMsg(
        target, params, [this](uint32_t id) { return mPendingRpc.count(id) != 0 || mPendingRes.count(id) != 0; });
    entry.startMs = hx::time::time_ms();
    calls[call->id] = std::move(entry);
    writeJson(call->asCompactJson());
}

void RpcEndpointOverTransportLayer::writeJson(const boost::shared_ptr<const std::string>& text)
{
    mConnections.begin()->second->writeJson(boost::make_shared<std::string>(*text + "\n"));
    ++mSent;
}

// Receiving ---------------------------------------------------------------------------------

void RpcEndpointOverTransportLayer::onJSON_Msg(hx::ErrorID code, boost::shared_ptr<std::string> text,
                                               Adapter* adapter)
{
    auto found = mConnections.find(adapter);
    if (found == mConnections.end())
        return;
    if (code != 0 || !text) {
        resetConnection(adapter);
        return;
    }
    processReceivedMsg(*text, found->second);
}

void RpcEndpointOverTransportLayer::processReceivedMsg(const std::string& text, const Channel& adapter)
{
    try {
        mParser->reset(text);
        // A server of the older JSON-RPC form writes an "error" of null beside every result.
        if (mParser->hasRdNonNullValue("error"))
            processRpcFailure();
        else if (mParser->hasRdValue("method"))
            processReceivedRpc(adapter);
        else if (mParser->hasRdValue("result"))
            processRpcSuccess();
        // An error of null with no result beside it is neither answer: it cannot be read.
        else if (mParser->hasRdValue("error"))
            logUndecodable(text);
    } catch (...) {
        logUndecodable(text);
    }
    ++mReceived;
}

void RpcEndpointOverTransportLayer::processRpcSuccess()
{
    std::string sender;
    uint32_t id = 0;
    json_text::readId(*mParser, sender, id);
    const auto lasting = mPendingRes.find(id);
    if (lasting != mPendingRes.end() && lasting->second.onResult && !mPendingRpc.count(id)) {
        lasting->second.answered = true;
        readResult(lasting->second.onResult);
        return;
    }
    RpcSuccessMsg answer;
    answer.fromJson(*mParser);
    if (mPendingRpc.count(answer.id))
        replyRpcSuccess(answer.value, answer.id);
    else
        replyResSuccess(answer.value, answer.id);
}

void RpcEndpointOverTransportLayer::readResult(ResultReader reader)
{
    mParser->StartReadVariantArrayFromObj("result");
    try {
        reader(*mParser);
    } catch (...) {
        mParser->StopReadVariantArrayFromObj();
        throw;
    }
    mParser->StopReadVariantArrayFromObj();
}

// Code 0 is success to every caller: a failure callback handed it would report a refused call
// as done (a login would go on as if accepted). Such an answer still fails its call, with the
// code of an unusable answer; every other code reaches the caller unchanged.
void RpcEndpointOverTransportLayer::processRpcFailure()
{
    RpcErrorMsg answer;
    answer.fromJson(*mParser);
    const hx::ErrorID code = answer.value != hx::NoError ? answer.value : hx::sl_DataContentError;
    if (mPendingRpc.count(answer.id))
        replyRpcFailure(code, answer.id);
    else
        replyResFailure(code, answer.id);
}

void RpcEndpointOverTransportLayer::processReceivedRpc(const Channel& adapter)
{
    RpcMsg call;
    call.fromJson(*mParser);
    const std::string name = call.target.memberMethod();
    // The method and the sender are the peer's texts.
    hx::FullLog(hx::LogVerbose) << "incoming call " << hx::printableText(name) << " from '"
                                << hx::printableText(call.sender) << "' #" << call.id;
    SmartPtr<RpcSuccessMsg> success = mMessages.createRpcSuccessMsg(call.sender, call.id);
    SmartPtr<RpcErrorMsg> failure = mMessages.createRpcFailureMsg(call.sender, call.id, hx::ErrorID(0));
    const boost::shared_ptr<ErrorCell> lastError = mLastError;
    Channel channel = adapter;
    SuccessCallback onSuccess = [success, channel, lastError](const std::string& result) {
        forewardRpcSuccess(success, channel, lastError, result);
    };
    FailureCallback onFailure = [failure, channel, lastError](hx::ErrorID code) {
        forewardRpcFailure(failure, channel, lastError, code);
    };
    receiver().invoke(name, call.params, onSuccess, onFailure, call.sender);
}

// Answers and failures of pending calls -----------------------------------------------------

void RpcEndpointOverTransportLayer::replyRpcSuccess(const std::string& result, uint32_t id)
{
    auto found = mPendingRpc.find(id);
    if (found == mPendingRpc.end())
        return;
    SuccessCallback onSuccess = found->second.onSuccess;
    mPendingRpc.erase(found);
    if (onSuccess)
        onSuccess(result);
}

void RpcEndpointOverTransportLayer::replyResSuccess(const std::string& result, uint32_t id)
{
    auto found = mPendingRes.find(id);
    if (found == mPendingRes.end())
        return;
    found->second.answered = true;
    SuccessCallback onSuccess = found->second.onSuccess;
    if (onSuccess)
        onSuccess(result);
}

void RpcEndpointOverTransportLayer::replyRpcFailure(hx::ErrorID code, uint32_t id)
{
    auto found = mPendingRpc.find(id);
    if (found == mPendingRpc.end())
        return;
    FailureCallback onFailure = found->second.onFailure;
    mPendingRpc.erase(found);
    if (onFailure)
        onFailure(code);
}

void RpcEndpointOverTransportLayer::replyResFailure(hx::ErrorID code, uint32_t id)
{
    auto found = mPendingRes.find(id);
    if (found == mPendingRes.end())
        return;
    FailureCallback onFailure = found->second.onFailure;
    mPendingRes.erase(found);
    if (onFailure)
        onFailure(code);
}

void RpcEndpointOverTransportLayer::replyFailureToAllPendingRpcCalls(hx::ErrorID code)
{
    PendingCalls failing;
    failing.swap(mPendingRpc);
    for (auto& call : failing)
        if (call.second.onFailure)
            call.second.onFailure(code);
}

void RpcEndpointOverTransportLayer::replyFailureToAllPendingResCalls(hx::ErrorID code)
{
    PendingCalls failing;
    failing.swap(mPendingRes);
    for (auto& call : failing)
        if (call.second.onFailure)
            call.second.onFailure(code);
}

void RpcEndpointOverTransportLayer::replyFailureToAllPendingCalls(hx::ErrorID code)
{
    replyFailureToAllPendingRpcCalls(code);
    replyFailureToAllPendingResCalls(code);
}

void RpcEndpointOverTransportLayer::replyFailureToPendingRpcCallsOlderAs(unsigned int ms)
{
    const uint64_t now = hx::time::time_ms();
    while (!mPendingRpc.empty()) {
        auto oldest = mPendingRpc.begin();
        if (oldest->second.startMs + ms >= now)
            break;
        replyRpcFailure(hx::sl_TimeOut, oldest->first);
    }
    // A failure callback may place or end lasting calls: the ids are taken first.
    std::vector<uint32_t> unanswered;
    for (const auto& [id, call] : mPendingRes)
        if (!call.answered && call.startMs + ms < now)
            unanswered.push_back(id);
    for (const uint32_t id : unanswered)
        replyResFailure(hx::sl_TimeOut, id);
}

// Time-out ----------------------------------------------------------------------------------

void RpcEndpointOverTransportLayer::setTimeOutMs(unsigned int timeOutMs)
{
    if (timeOutMs == mTimeOutMs)
        return;
    mTimeOutMs = timeOutMs;
    mTimeOutCheck.awaitLastCallAndStop();
    if (timeOutMs == cNoTimeOut)
        return;
    const boost::shared_ptr<LiveState> live = mLive;
    RpcEndpointOverTransportLayer* endpoint = this;
    mTimeOutCheck.start(hx::delegate::makeFunctorBox(
                            [endpoint, timeOutMs, live] {
                                invokeReplyFailureToPendingRpcCallsOlderAs(endpoint, timeOutMs, live);
                            },
                            mOwner),
                        timeOutMs / 10 + 10, "RpcEndpointOverTransportLayer time-out check");
}

void RpcEndpointOverTransportLayer::invokeReplyFailureToPendingRpcCallsOlderAs(RpcEndpointOverTransportLayer* endpoint,
                                                                               unsigned int ms,
                                                                               const boost::shared_ptr<LiveState>& live)
{
    if (live->load() != 0)
        return;
    endpoint->lookForTimedOutCalls(ms);
}

// Answers that came while this thread was held (by a write to a slow disk, say) wait in its queue
// ahead of the look's second step, so a call answered in time is not failed as timed out because
// the thread ran its look late.
void RpcEndpointOverTransportLayer::lookForTimedOutCalls(unsigned int ms)
{
    if (!hasCallsOlderAs(ms))
        return;
    const boost::function<void(unsigned int)> fail =
        hx::delegate::guardedCall(this, &RpcEndpointOverTransportLayer::failCallsStillOlderAs);
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([fail, ms] { fail(ms); }));
}

void RpcEndpointOverTransportLayer::failCallsStillOlderAs(unsigned int ms)
{
    if (mLive->load() == 0 && ms == mTimeOutMs)
        replyFailureToPendingRpcCallsOlderAs(ms);
}

bool RpcEndpointOverTransportLayer::hasCallsOlderAs(unsigned int ms) const
{
    const uint64_t now = hx::time::time_ms();
    const auto older = [&](const PendingCalls::value_type& call) { return call.second.startMs + ms < now; };
    return (!mPendingRpc.empty() && older(*mPendingRpc.begin())) ||
           std::any_of(mPendingRes.begin(), mPendingRes.end(),
                       [&](const PendingCalls::value_type& call) { return !call.second.answered && older(call); });
}

} // namespace service::middleware
