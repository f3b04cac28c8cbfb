#pragma once
// The JSON-RPC endpoint over JSON channels. It follows a network connection service: each
// time that service's state changes it drops its channels and, while the network is up, asks
// its channel factory for one new channel (no other retries). With exactly one channel it
// sends calls (each a compact JSON text and one line feed) and matches the answers by call
// number; incoming calls go to the receiver and are answered on the channel they came from.
//
// Threads: everything runs on the creating thread; channel results, received texts and
// time-out ticks arrive there as queued calls. Reply callbacks of incoming calls may run on
// any thread and use only their own shared references, never the endpoint.
//
// Failures of calls: 100209 without a channel and 100212 with several (both posted, never
// inside rpc/res), 100001 for an rpc call older than the time-out at a tick (after t to about
// t + t/10 + 10 ms), 100200 when the last channel goes, 100125 at shutdown, and an error
// answer's code unchanged.
//
// Shutdown: the channels are closed gracefully; awaitCloses then waits, at most 2 s, until
// their ends are done, so that what was written before (a last answer) has left when it
// returns; a channel whose peer does not close ends after its layer's linger.

#include "middleware/common/JSON_ChannelFactory.h"
#include "middleware/common/MsgFactory.h"
#include "middleware/common/RpcEndpoint.h"
#include "service/NetworkConnectionService.h"
#include "time/PeriodicTimer.h"

#include <boost/scoped_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <map>
#include <vector>

namespace sl {
class JsonMessage;
}

namespace service::middleware {

class RpcEndpointOverTransportLayer : public RpcEndpoint {
public:
    using Adapter = sl::JSON2TransportLayerAdapter;
    using Channel = SmartPtr<Adapter>;
    // 0 while the endpoint lives, 1 once it shuts down; a tick queued before reads it.
    using LiveState = std::atomic<int32_t>;
    using ErrorCell = std::atomic<uint32_t>;
    // Reads a result from the parsed answer, whose result array is open for positional
    // reading; a throw counts the answer as undecodable.
    using ResultReader = boost::function<void(sl::JsonMessage& result)>;

    struct PendingCall {
        SuccessCallback onSuccess;
        FailureCallback onFailure;
        uint64_t startMs = 0; // the process clock when the call was made
        // Of lasting calls only, so that endRes can find them: the target's address text and
        // the params array text.
        std::string target;
        std::string params;
        // Set for a lasting call whose results are read parsed.
        ResultReader onResult;
        // A lasting call to the server's services that has had its first answer; until then it
        // ages out like any call. A lasting call to a peer's object waits for the peer's answer
        // (a question put to a person has its own time there), so it counts as answered.
        bool answered = false;
    };

    // Takes the factory out of the caller's pointer, follows the network service and sets
    // the time-out (4294967295: no time-out and no timer).
    RpcEndpointOverTransportLayer(const SmartPtr<NetworkConnectionService>& network,
                                  boost::scoped_ptr<JSON_ChannelFactory>& factory, unsigned int timeOutMs);
    ~RpcEndpointOverTransportLayer() override;

    void set(const SmartPtr<NetworkConnectionService>& network);

    void onCreationDone() override;
    void onShutdownBegin() override;
    void awaitCloses() const override;
    void rpc(const Addr& target, const std::string& params, const SuccessCallback& onSuccess,
             const FailureCallback& onFailure) override;
    void res(const Addr& target, const std::string& params, const SuccessCallback& onSuccess,
             const FailureCallback& onFailure) override;
    // A lasting call whose results are read from the parsed answer: a large result, such as a
    // process's output chunk, is neither written back into text nor parsed again.
    void resReading(const Addr& target, const std::string& params, const ResultReader& onResult,
                    const FailureCallback& onFailure);
    void endRes(const Addr& target, const std::string& subject) override;
    SessionChangeSignal& sessionChangeEvent() const override { return mSessionChange; }
    bool isConnecting() const override { return mConnectAttempt != mProcessedAttempt; }
    bool isConnected() const override { return !mConnections.empty(); }
    uint32_t connections() const override { return static_cast<uint32_t>(mConnections.size()); }
    const std::string& home() const override { return mMessages.home(); }
    void home(const std::string& name) override { mMessages.setHome(name); }
    uint32_t sentMsgs() const override { return mSent; }
    uint32_t recMsgs() const override { return mReceived; }
    hx::ErrorID lastError() const override { return static_cast<hx::ErrorID>(mLastError->load()); }
    void setTimeOutMs(unsigned int timeOutMs) override;

    void replyRpcSuccess(const std::string& result, uint32_t id);
    void replyResSuccess(const std::string& result, uint32_t id);
    void replyRpcFailure(hx::ErrorID code, uint32_t id);
    void replyResFailure(hx::ErrorID code, uint32_t id);
    void replyFailureToAllPendingRpcCalls(hx::ErrorID code);
    void replyFailureToAllPendingResCalls(hx::ErrorID code);
    void replyFailureToAllPendingCalls(hx::ErrorID code);
    // Also the lasting calls still waiting for their first answer: a server that takes a
    // subscription and never answers it would otherwise keep its caller waiting for ever.
    void replyFailureToPendingRpcCallsOlderAs(unsigned int ms);
    void eraseRpc(uint32_t id) { mPendingRpc.erase(id); }
    void eraseRes(uint32_t id) { mPendingRes.erase(id); }
    void closeAllConnections();
    void resetConnections();
    // Whether a channel it closed has not reported its end yet.
    bool closesUnderWay() const;
    void resetConnection(Adapter* adapter);
    void tryCloseConnection(Adapter* adapter);
    void updateConnectAttempt() { ++mConnectAttempt; }
    void updateProcessedConnectAttempt(uint32_t attempt) { mProcessedAttempt = attempt; }
    void lastError(hx::ErrorID code) { mLastError->store(code); }
    // Where the call numbering goes on (tests drive it to its wrap).
    void setNextCallNumber(uint32_t id) { mMessages.setNextId(id); }
    uint32_t pendingRpcCalls() const { return static_cast<uint32_t>(mPendingRpc.size()); }
    uint32_t pendingResCalls() const { return static_cast<uint32_t>(mPendingRes.size()); }

    // One received text, as a channel delivers it (the fuzzing entry).
    void processReceivedMsg(const std::string& text, const Channel& adapter);

    // The time-out tick, queued by the timer on the endpoint's thread.
    static void invokeReplyFailureToPendingRpcCallsOlderAs(RpcEndpointOverTransportLayer* endpoint,
                                                           unsigned int ms,
                                                           const boost::shared_ptr<LiveState>& live);

private:
    using PendingCalls = std::map<uint32_t, PendingCall>;

    // The time-out tick's look: fails the calls older than ms after the answers already queued.
    void lookForTimedOutCalls(unsigned int ms);
    void failCallsStillOlderAs(unsigned int ms);
    bool hasCallsOlderAs(unsigned int ms) const;
    void onNetworkConnectionChanged();
    void onJSONChannelEtablished(const Channel& adapter, uint32_t attempt);
    void onJSONChannelFailed(hx::ErrorID code, uint32_t attempt);
    void addConnection(const Channel& adapter);
    void updateSessionState();
    void postSessionChange();
    void emitSessionChange();
    // Sends the call and keeps entry (its start time set) under the call's number.
    void placeCall(PendingCalls& calls, const Addr& target, const std::string& params, PendingCall entry);
    void writeJson(const boost::shared_ptr<const std::string>& text);
    void onJSON_Msg(hx::ErrorID code, boost::shared_ptr<std::string> text, Adapter* adapter);
    void processRpcSuccess();
    // The reader is a copy: it may end its own call.
    void readResult(ResultReader reader);
    void processRpcFailure();
    void processReceivedRpc(const Channel& adapter);
    // Closes one channel without a state update: receiver cleared, closed with 100203. The
    // channel is kept until its stack has let go of it.
    void closeChannel(const Channel& adapter);
    // Waits (bounded) until the closed channels' stacks have let go of them, so that the
    // channel factory, whose thread runs those closes, may go.
    void awaitClosedChannels();
    // The factory ends its network thread and waits for it. A call on that thread that held
    // the endpoint's last reference must not do so itself: off the owner's thread the factory
    // ends on a thread of its own.
    void releaseFactory();
    void shutDown();

    MsgFactory mMessages;
    PendingCalls mPendingRpc;
    PendingCalls mPendingRes;
    hx::time::PeriodicTimer mTimeOutCheck;
    unsigned int mTimeOutMs = 0xFFFFFFFF;
    uint32_t mSent = 0;
    uint32_t mReceived = 0;
    boost::shared_ptr<LiveState> mLive;
    mutable SessionChangeSignal mSessionChange;
    SmartPtr<NetworkConnectionService> mNetwork;
    bool mLastNetworkState = false;
    uint32_t mConnectAttempt = 0;
    uint32_t mProcessedAttempt = 0;
    boost::scoped_ptr<JSON_ChannelFactory> mFactory;
    std::map<Adapter*, Channel> mConnections;
    std::vector<Channel> mClosed;
    SmartPtr<sl::JsonMessage> mParser;
    boost::shared_ptr<ErrorCell> mLastError;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
};

} // namespace service::middleware
