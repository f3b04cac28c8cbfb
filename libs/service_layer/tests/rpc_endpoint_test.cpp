// The JSON-RPC endpoint over loopback TCP against a peer that shows the exact wire texts:
// calls and answers, incoming calls, bad input, connection loss, network changes, shutdown
// and the time-out on the stepped test clock.
#include "middleware/common/JSON_ChannelFactory.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "presentation/JsonMessage.h"

#include "log/FullLog.h"
#include "support/CallRecorder.h"
#include "support/Eventually.h"
#include "support/ConsoleLog.h"
#include "support/JsonPeer.h"
#include "support/SteppedTimer.h"
#include "support/TestNetwork.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"
#include "transport/Channels/JSON_EndpointFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <boost/scoped_ptr.hpp>

#include <optional>

using service::middleware::Addr;
using service::middleware::JSON_ChannelFactory;
using service::middleware::LocalConnectionFactory;
using service::middleware::RpcEndpointOverTransportLayer;
using test_support::CallRecorder;
using test_support::TestNetwork;

namespace {

// A factory that opens a channel only when the test says so, as many as the test asks for,
// so that results can come late, twice, or for an attempt that is no longer current.
class ManualFactory : public JSON_ChannelFactory {
public:
    explicit ManualFactory(unsigned short port) : mBuilder(new sl::JSON_EndpointFactory), mPort(port) {}

    void operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure) override
    {
        requests.push_back({onChannel, onFailure});
    }
    uint32_t connectAttempts() const override { return static_cast<uint32_t>(requests.size()); }

    // Opens one channel to the peer and hands it to request `index` (owner thread).
    void open(size_t index)
    {
        mBuilder->connect(sl::Url("127.0.0.1", mPort), &sl::JSON_EndpointFactory::createTcpIpStack,
                          requests.at(index).first, requests.at(index).second);
    }

    std::vector<std::pair<ChannelCallback, FailureCallback>> requests;

private:
    SmartPtr<sl::JSON_EndpointFactory> mBuilder;
    unsigned short mPort;
};

using test_support::eventually;

class RpcEndpointTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        worker.run([this] {
            if (endpoint)
                endpoint->onShutdownBegin();
            endpoint.reset();
            network.reset();
        });
    }

    void makeEndpoint(bool connected = true, unsigned int timeOutMs = 15000)
    {
        worker.run([&] {
            network = new TestNetwork(connected);
            boost::scoped_ptr<JSON_ChannelFactory> factory(
                new LocalConnectionFactory(sl::Url("127.0.0.1", peer.port()), network));
            endpoint = new RpcEndpointOverTransportLayer(network, factory, timeOutMs);
            EXPECT_FALSE(factory);
        });
    }
    ManualFactory* makeManualEndpoint()
    {
        ManualFactory* manual = nullptr;
        worker.run([&] {
            network = new TestNetwork(false);
            manual = new ManualFactory(peer.port());
            boost::scoped_ptr<JSON_ChannelFactory> factory(manual);
            endpoint = new RpcEndpointOverTransportLayer(network, factory, 15000);
        });
        return manual;
    }
    // The endpoint's side stands once the handshake is done; the peer accepts a moment later.
    bool connected()
    {
        return eventually(worker, [this] { return endpoint->isConnected(); }) && peer.waitForConnections(1);
    }

    void rpc(const std::string& method, const std::string& params, CallRecorder& recorder)
    {
        worker.run([&] { endpoint->rpc(Addr("server", method), params, recorder.onResult(), recorder.onFailure()); });
    }
    void res(const std::string& method, const std::string& params, CallRecorder& recorder)
    {
        worker.run([&] { endpoint->res(Addr("server", method), params, recorder.onResult(), recorder.onFailure()); });
    }

    // First, so that it ends last: the endpoint's network thread may still log while it ends.
    std::optional<test_support::ConsoleLog> log;
    test_support::JsonPeer peer;
    test_support::Worker worker{"endpoint"};
    SmartPtr<TestNetwork> network;
    SmartPtr<RpcEndpointOverTransportLayer> endpoint;
};

TEST_F(RpcEndpointTest, ACallWithoutConnectionFailsOnlyAfterRpcReturned)
{
    makeEndpoint(false);
    CallRecorder recorder;
    size_t failuresInsideRpc = 99;
    worker.run([&] {
        endpoint->rpc(Addr("server", "kvs::get"), "[]", recorder.onResult(), recorder.onFailure());
        endpoint->res(Addr("server", "kvs::subscribe"), "[]", recorder.onResult(), recorder.onFailure());
        failuresInsideRpc = recorder.failures().size();
    });
    EXPECT_EQ(failuresInsideRpc, 0u);
    ASSERT_TRUE(recorder.waitForOutcomes(2));
    EXPECT_EQ(recorder.failures(), (std::vector<hx::ErrorID>{hx::sl_NotConnectedToServer, hx::sl_NotConnectedToServer}));
    worker.run([&] { EXPECT_EQ(endpoint->sentMsgs(), 0u); });
}

TEST_F(RpcEndpointTest, CallsAreWrittenAsLinesAndAnswersMatchedByNumber)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    ASSERT_TRUE(peer.waitForConnections(1));
    CallRecorder first, second;
    rpc("utils::getServerTime", "[]", first);
    worker.run([&] { endpoint->home("host.$3e8"); });
    rpc("kvs::get", R"(["k"])", second);
    ASSERT_TRUE(peer.waitForLines(0, 2));
    EXPECT_EQ(peer.lines(0), (std::vector<std::string>{
                                  R"({"method":"server/utils::getServerTime","params":[],"id":["",0]})",
                                  R"({"method":"server/kvs::get","params":["k"],"id":["host.$3e8",1]})"}));

    // Answers in the other order, one split byte by byte, two in one write; the sender of an
    // answer is not compared.
    const std::string answer = R"({"result":["v"],"id":["whoever",1]})";
    for (char c : answer)
        peer.send(0, std::string(1, c));
    peer.send(0, "\n" R"({"error":[100001,"x"],"id":["",0]})" "\n" R"({"result":[],"id":["",1]})" "\n");
    ASSERT_TRUE(second.waitForOutcomes(1));
    ASSERT_TRUE(first.waitForOutcomes(1));
    EXPECT_EQ(second.results(), (std::vector<std::string>{R"(["v"])"}));
    EXPECT_EQ(first.failures(), (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
    EXPECT_TRUE(eventually(worker, [this] { return endpoint->recMsgs() == 3; }));
    worker.run([&] {
        EXPECT_EQ(endpoint->sentMsgs(), 2u);
        EXPECT_EQ(endpoint->pendingRpcCalls(), 0u);
    });
    EXPECT_EQ(second.results().size(), 1u); // the late duplicate was dropped
}

// A server of the older JSON-RPC form writes an "error" of null beside every result and a
// "result" of null beside every error. A null error with no result beside it answers nothing:
// it is logged as undecodable, as any answer that cannot be read, and the call waits on.
TEST_F(RpcEndpointTest, ANullErrorBesideAResultIsNoErrorAndANullResultBesideAnErrorChangesNothing)
{
    log.emplace(hx::LogError);
    makeEndpoint();
    ASSERT_TRUE(connected());
    CallRecorder answered, refused, unanswered;
    rpc("kvs::get", R"(["k"])", answered);
    rpc("kvs::get", R"(["m"])", refused);
    rpc("kvs::get", R"(["n"])", unanswered);
    ASSERT_TRUE(peer.waitForLines(0, 3));
    peer.send(0, R"({"result":["v"],"error":null,"id":["",0]})" "\n"
                 R"({"result":null,"error":[100417,"dl_KeyNotFound"],"id":["",1]})" "\n"
                 R"({"error":null,"id":["",2]})" "\n");
    ASSERT_TRUE(answered.waitForOutcomes(1));
    ASSERT_TRUE(refused.waitForOutcomes(1));
    EXPECT_EQ(answered.results(), (std::vector<std::string>{R"(["v"])"}));
    EXPECT_EQ(refused.failures(), (std::vector<hx::ErrorID>{hx::ErrorID(100417)}));
    ASSERT_TRUE(eventually(worker, [this] { return endpoint->recMsgs() == 3; }));
    worker.run([&] { EXPECT_EQ(endpoint->pendingRpcCalls(), 1u); });
    EXPECT_TRUE(unanswered.results().empty() && unanswered.failures().empty());
    EXPECT_NE(log->take().find(R"(could not decode '{"error":null,"id":["",2]}')"), std::string::npos);
}

// Code 0 means success to every caller: an error answer that carries it still fails its call,
// one-shot and lasting alike, with a code that says the answer was unusable.
TEST_F(RpcEndpointTest, AnErrorAnswerWithCodeZeroFailsItsCallWithANonZeroCode)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    CallRecorder oneShot, lasting;
    rpc("kvs::remove", R"([["k"]])", oneShot);
    res("kvs::subscribe", R"(["k"])", lasting);
    ASSERT_TRUE(peer.waitForLines(0, 2));
    peer.send(0, R"({"error":[0,"NoError"],"id":["",0]})" "\n" R"({"error":[0,""],"id":["",1]})" "\n");
    ASSERT_TRUE(oneShot.waitForOutcomes(1));
    ASSERT_TRUE(lasting.waitForOutcomes(1));
    EXPECT_EQ(oneShot.failures(), (std::vector<hx::ErrorID>{hx::sl_DataContentError}));
    EXPECT_EQ(lasting.failures(), (std::vector<hx::ErrorID>{hx::sl_DataContentError}));
    worker.run([&] { EXPECT_EQ(endpoint->pendingResCalls(), 0u); });
}

TEST_F(RpcEndpointTest, ALastingCallTakesManyResultsUntilItsErrorAnswer)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    CallRecorder recorder;
    res("loopback::echoMultiple", R"(["x",3])", recorder);
    ASSERT_TRUE(peer.waitForLines(0, 1));
    for (int i = 0; i < 3; ++i)
        peer.send(0, R"({"result":["x"],"id":["",0]})" "\n");
    peer.send(0, R"({"error":[100208,"sl_EndOfStream"],"id":["",0]})" "\n");
    peer.send(0, R"({"result":["late"],"id":["",0]})" "\n");
    ASSERT_TRUE(eventually(worker, [this] { return endpoint->recMsgs() == 5; }));
    EXPECT_EQ(recorder.results(), (std::vector<std::string>(3, R"(["x"])")));
    EXPECT_EQ(recorder.failures(), (std::vector<hx::ErrorID>{hx::sl_EndOfStream}));
}

// Call numbers wrap after 4294967295. A lasting call made at the start of a connection may
// still wait then: the numbering passes by every number still waiting, so that a new call
// never takes answers meant for an older one.
TEST_F(RpcEndpointTest, CallNumbersPassByTheCallsStillWaitingWhenTheyWrap)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    CallRecorder lasting, waiting, last, wrapped;
    res("kvs::subscribe", R"(["k"])", lasting);
    rpc("kvs::get", R"(["a"])", waiting);
    worker.run([&] { endpoint->setNextCallNumber(4294967295u); });
    rpc("kvs::get", R"(["b"])", last);
    rpc("kvs::get", R"(["c"])", wrapped);
    ASSERT_TRUE(peer.waitForLines(0, 4));
    EXPECT_EQ(peer.lines(0)[2], R"({"method":"server/kvs::get","params":["b"],"id":["",4294967295]})");
    EXPECT_EQ(peer.lines(0)[3], R"({"method":"server/kvs::get","params":["c"],"id":["",2]})");

    peer.send(0, R"({"result":["k1"],"id":["",0]})" "\n" R"({"result":["c"],"id":["",2]})" "\n");
    ASSERT_TRUE(lasting.waitForOutcomes(1));
    ASSERT_TRUE(wrapped.waitForOutcomes(1));
    EXPECT_EQ(lasting.results(), (std::vector<std::string>{R"(["k1"])"}));
    EXPECT_EQ(wrapped.results(), (std::vector<std::string>{R"(["c"])"}));
    worker.run([&] {
        EXPECT_EQ(endpoint->pendingResCalls(), 1u);
        EXPECT_EQ(endpoint->pendingRpcCalls(), 2u);
    });
}

// A lasting call that reads its results from the parsed answer gets each result array open at
// its first element, escapes decoded and NUL bytes kept; a result its reader refuses is logged
// as undecodable and the call stays until its error answer.
TEST_F(RpcEndpointTest, ALastingCallThatReadsItsResultsTakesThemFromTheParsedAnswer)
{
    log.emplace(hx::LogError);
    makeEndpoint();
    ASSERT_TRUE(connected());
    std::vector<std::string> read;
    CallRecorder recorder;
    worker.run([&] {
        endpoint->resReading(
            Addr("server", "QProcess::subscribeOutputChannels"), R"([0,"s"])",
            [&read](sl::JsonMessage& result) {
                std::string text;
                result.ReadString(text);
                read.push_back(text);
            },
            recorder.onFailure());
    });
    ASSERT_TRUE(peer.waitForLines(0, 1));
    const std::string longText = "\xc3\xa4" + std::string(40000, 'z');
    peer.send(0, R"({"result":["x\u0000y\u00ff\n"],"id":["",0]})" "\n");
    peer.send(0, R"({"result":[7],"id":["",0]})" "\n");
    peer.send(0, R"({"result":[")" + longText + R"("],"id":["",0]})" "\n");
    peer.send(0, R"({"error":[100208,"sl_EndOfStream"],"id":["",0]})" "\n");
    peer.send(0, R"({"result":["late"],"id":["",0]})" "\n");
    ASSERT_TRUE(eventually(worker, [this] { return endpoint->recMsgs() == 5; }));
    worker.run([&] {
        EXPECT_EQ(read, (std::vector<std::string>{std::string("x\0y\xc3\xbf\n", 6), longText}));
        EXPECT_EQ(endpoint->pendingResCalls(), 0u);
    });
    EXPECT_EQ(recorder.failures(), (std::vector<hx::ErrorID>{hx::sl_EndOfStream}));
    EXPECT_NE(log->take().find(R"(could not decode '{"result":[7],)"), std::string::npos);
}

// An unsubscription tells the peer to end lasting calls without an answer: ending them here
// removes exactly those of the target whose first parameter is the subject, calls nothing,
// and leaves later answers with their numbers to be dropped.
TEST_F(RpcEndpointTest, EndedLastingCallsLeaveSilentlyUntilNoneIsPending)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    CallRecorder ended, kept, oneShot;
    res("kvs::subscribe", R"(["k"])", ended);                  // 0
    res("kvs::subscribe", R"(["k"])", ended);                  // 1: the same subscription again
    res("kvs::subscribe_w_lockCode", R"(["k","L"])", ended);   // 2
    res("kvs::subscribe", R"(["k2"])", kept);                  // 3: another subject
    res("kvs::subscribe_w_lockCode", R"(["k2","k"])", kept);   // 4: the subject not in first place
    res("loopback::echoMultiple", R"(["k",3])", kept);         // 5: another target
    res("kvs::subscribe", "[]", kept);                         // 6: no subject at all
    res("kvs::subscribe", R"([5,"k"])", kept);                 // 7: a number in first place
    rpc("kvs::subscribe", R"(["k"])", oneShot);                // 8: not a lasting call
    ASSERT_TRUE(peer.waitForLines(0, 9));
    worker.run([&] {
        endpoint->endRes(Addr("server", "kvs::subscribe"), "k");
        endpoint->endRes(Addr("server", "kvs::subscribe_w_lockCode"), "k");
        EXPECT_EQ(endpoint->pendingResCalls(), 5u);
        EXPECT_EQ(endpoint->pendingRpcCalls(), 1u);
    });
    for (int id = 0; id < 8; ++id)
        peer.send(0, R"({"result":[[]],"id":["",)" + std::to_string(id) + "]}\n");
    ASSERT_TRUE(eventually(worker, [this] { return endpoint->recMsgs() == 8; }));
    EXPECT_EQ(kept.results().size(), 5u);
    worker.run([&] {
        endpoint->endRes(Addr("server", "kvs::subscribe"), "k2");
        endpoint->endRes(Addr("server", "kvs::subscribe_w_lockCode"), "k2");
        endpoint->endRes(Addr("server", "loopback::echoMultiple"), "k");
        endpoint->endRes(Addr("server", "kvs::subscribe"), "");
        EXPECT_EQ(endpoint->pendingResCalls(), 2u); // "[]" and [5,"k"] have no subject to match
        endpoint->onShutdownBegin();
    });
    EXPECT_TRUE(ended.results().empty());
    EXPECT_TRUE(ended.failures().empty());
    EXPECT_EQ(kept.failures(), (std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing, hx::sl_ObjectIsFinishing}));
    EXPECT_EQ(oneShot.failures(), (std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing}));
}

TEST_F(RpcEndpointTest, IncomingCallsAreAnsweredOnTheirConnectionWithEscapedSenders)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    worker.run([&] {
        endpoint->receiver().registerHandler(
            "loopback::echo", [](const std::string& params, const auto& onSuccess, const auto&) { onSuccess(params); });
    });
    peer.send(0, R"({"method":"/nobody::here","params":[],"id":["abc",7]})" "\n");
    peer.send(0, R"({"method":"server/Loopback::echo","params":[],"id":["abc",8]})" "\n");
    peer.send(0, R"({"method":"x/ loopback :: echo","params":["a\"b"],"id":["q\"},{\"",9]})" "\n");
    ASSERT_TRUE(peer.waitForLines(0, 3));
    EXPECT_EQ(peer.lines(0), (std::vector<std::string>{
                                  R"({"error":[100121,"sl_UnknownMethod"],"id":["abc",7]})",
                                  R"({"error":[100121,"sl_UnknownMethod"],"id":["abc",8]})",
                                  R"({"result":["a\"b"],"id":["q\"},{\"",9]})"}));
    worker.run([&] {
        EXPECT_EQ(endpoint->lastError(), hx::ErrorID(0));
        EXPECT_EQ(endpoint->sentMsgs(), 0u); // answers are not counted
    });
}

TEST_F(RpcEndpointTest, UnreadableTextsAreCountedLoggedAndChangeNothingElse)
{
    log.emplace(hx::LogError);
    makeEndpoint();
    ASSERT_TRUE(connected());
    CallRecorder recorder;
    rpc("kvs::get", "[]", recorder);
    ASSERT_TRUE(peer.waitForLines(0, 1));
    const std::string secret = "hunter2-" + std::string(400, 'p');
    const std::string texts[] = {
        "[1,2]",
        R"({"nothing":1})",
        R"({"result":[1]})",                       // no id
        R"({"result":[1],"id":[""]})",             // short id
        R"({"error":[],"id":["",0]})",             // short error
        R"({"result":{},"id":["",0]})",            // result not an array
        R"({"method":"m::n","params":{},"id":["a",1]})", // params not an array: no answer
        R"({"method":"server/auth::loginViaUserCredentials","params":["u",")" + secret + R"("],"id":"bad"})",
        R"({"method":"P/WindowsSessionResource~1::runAs","params":["/bin/x","","",1,"u","",")" + secret +
            R"(",-2,1,0],"id":"bad"})",
        "[\"\xff\"]",                         // not UTF-8
        "[1,\r\x1b" "2]",                      // a line break and a terminal control
    };
    for (const std::string& text : texts)
        peer.send(0, text + "\n");
    peer.send(0, R"({"method":"m::n","params":[],"id":["a",2]})" "\n");
    ASSERT_TRUE(peer.waitForLines(0, 2));
    EXPECT_EQ(peer.lines(0).at(1), R"({"error":[100121,"sl_UnknownMethod"],"id":["a",2]})"); // not 1
    ASSERT_TRUE(eventually(worker, [&] { return endpoint->recMsgs() == std::size(texts) + 1; }));
    worker.run([&] {
        EXPECT_TRUE(endpoint->isConnected());
        EXPECT_EQ(endpoint->pendingRpcCalls(), 1u);
    });
    const std::string logged = log->take();
    EXPECT_EQ(test_support::recordAt(
                  logged, "libs/service_layer/src/middleware/common/RpcEndpointOverTransportLayer(146)"),
              "could not decode '[1,2]'")
        << logged;
    // The peer's bytes are escaped: no invalid text, line break or terminal control of its own.
    EXPECT_NE(logged.find("could not decode '[\"\\xff\"]'"), std::string::npos) << logged;
    EXPECT_NE(logged.find("could not decode '[1,\\r\\x1b2]'"), std::string::npos) << logged;
    EXPECT_EQ(logged.find('\xff'), std::string::npos);
    EXPECT_EQ(logged.find('\x1b'), std::string::npos);
    EXPECT_EQ(logged.find("hunter2"), std::string::npos);
    EXPECT_EQ(logged.find(std::string(300, 'p')), std::string::npos);
    EXPECT_EQ(recorder.results().size() + recorder.failures().size(), 0u);
    worker.run([&] { endpoint->onShutdownBegin(); });
}

TEST_F(RpcEndpointTest, LosingTheLastConnectionFailsEveryPendingCall)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    CallRecorder recorder;
    rpc("kvs::get", "[]", recorder);
    res("kvs::subscribe", "[]", recorder);
    ASSERT_TRUE(peer.waitForLines(0, 2));
    peer.close(0);
    ASSERT_TRUE(recorder.waitForOutcomes(2));
    EXPECT_EQ(recorder.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed, hx::sl_ConnectionClosed}));
    worker.run([&] {
        EXPECT_FALSE(endpoint->isConnected());
        EXPECT_FALSE(endpoint->isConnecting());
    });
}

TEST_F(RpcEndpointTest, NetworkChangesReopenTheChannelAndShutdownEndsEverything)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    CallRecorder lost;
    rpc("kvs::get", "[]", lost);
    ASSERT_TRUE(peer.waitForLines(0, 1));
    worker.run([&] {
        network->setConnected(false);
    });
    ASSERT_TRUE(lost.waitForOutcomes(1));
    EXPECT_EQ(lost.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
    worker.run([&] {
        EXPECT_FALSE(endpoint->isConnected());
        EXPECT_TRUE(endpoint->isConnecting()); // until the network is back and its attempt ended
    });
    ASSERT_TRUE(peer.waitForPeerClose(0));
    worker.run([&] { network->setConnected(true); });
    ASSERT_TRUE(connected());
    ASSERT_TRUE(peer.waitForConnections(2));
    worker.run([&] { EXPECT_FALSE(endpoint->isConnecting()); });

    CallRecorder pending;
    rpc("kvs::get", "[]", pending);
    res("kvs::subscribe", "[]", pending);
    worker.run([&] {
        endpoint->onShutdownBegin();
        EXPECT_EQ(pending.failures(), (std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing, hx::sl_ObjectIsFinishing}));
        EXPECT_FALSE(endpoint->isConnected());
        network->setConnected(false);
    });
    worker.run([&] {
        network->setConnected(true);
    });
    worker.run([&] { EXPECT_FALSE(endpoint->isConnecting()); }); // the changes no longer arrive
}

// An endpoint let go while the channel it asked for waits in its thread's queue, as when a
// session ends right as its connection comes up: the queued answer holds the endpoint, and
// when it is dropped the channel goes before the endpoint and the channel factory with it.
TEST_F(RpcEndpointTest, GoesWhileItsNewChannelStillWaitsInTheQueue)
{
    worker.run([&] {
        network = new TestNetwork(true);
        boost::scoped_ptr<JSON_ChannelFactory> factory(
            new LocalConnectionFactory(sl::Url("127.0.0.1", peer.port()), network));
        endpoint = new RpcEndpointOverTransportLayer(network, factory, 15000);
        ASSERT_TRUE(test_support::runQueueUntil([&] { return endpoint->isConnecting(); }));
        // Waits without turning the queue, so that the channel stays in it.
        const hx::threading::ThreadObj& self = *hx::threading::ThreadObj::currentThreadObj();
        const size_t queued = self.GetFuncQueueSize();
        ASSERT_TRUE(peer.waitForConnections(1));
        ASSERT_TRUE(test_support::waitUntil([&] { return self.GetFuncQueueSize() > queued; }));
        endpoint->onShutdownBegin();
        endpoint.reset();
    });
    // Drops the answer.
    worker.run([] {});
}

TEST_F(RpcEndpointTest, StaleChannelsAreDroppedAndTwoConnectionsRefuseCalls)
{
    ManualFactory* factory = makeManualEndpoint();
    worker.run([&] {
        network->setConnected(true);
    });
    worker.run([&] {
        network->setConnected(false);
    });
    worker.run([&] {
        network->setConnected(true);
    });
    worker.run([&] {
        ASSERT_EQ(factory->connectAttempts(), 2u);
        factory->open(0); // the result of the first attempt arrives after two changes
    });
    ASSERT_TRUE(peer.waitForConnections(1));
    ASSERT_TRUE(peer.waitForPeerClose(0));
    worker.run([&] { EXPECT_EQ(endpoint->connections(), 0u); });

    worker.run([&] {
        factory->open(1);
        factory->open(1); // a listening factory hands out one channel per peer
    });
    ASSERT_TRUE(eventually(worker, [&] { return endpoint->connections() == 2; }));
    // The client ends count a connection before the peer's accepting thread has noted it.
    ASSERT_TRUE(peer.waitForConnections(3));
    CallRecorder recorder;
    rpc("kvs::get", "[]", recorder);
    ASSERT_TRUE(recorder.waitForOutcomes(1));
    EXPECT_EQ(recorder.failures(), (std::vector<hx::ErrorID>{hx::sl_ToManyConcurrentConnections}));

    worker.run([&] {
        endpoint->receiver().registerHandler(
            "a::b", [](const std::string&, const auto& onSuccess, const auto&) { onSuccess("[1]"); });
    });
    peer.send(2, R"({"method":"a::b","params":[],"id":["two",1]})" "\n");
    peer.send(1, R"({"method":"a::b","params":[],"id":["one",1]})" "\n");
    ASSERT_TRUE(peer.waitForLines(1, 1));
    ASSERT_TRUE(peer.waitForLines(2, 1));
    EXPECT_EQ(peer.lines(1), (std::vector<std::string>{R"({"result":[1],"id":["one",1]})"}));
    EXPECT_EQ(peer.lines(2), (std::vector<std::string>{R"({"result":[1],"id":["two",1]})"}));
}

TEST_F(RpcEndpointTest, AHandlerAnsweringAfterItsConnectionClosedWritesNothing)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    RpcEndpointOverTransportLayer::SuccessCallback later;
    worker.run([&] {
        endpoint->receiver().registerHandler(
            "a::b", [&later](const std::string&, const auto& onSuccess, const auto&) { later = onSuccess; });
    });
    peer.send(0, R"({"method":"a::b","params":[],"id":["x",1]})" "\n");
    ASSERT_TRUE(eventually(worker, [&] { return !later.empty(); }));
    worker.run([&] { network->setConnected(false); });
    ASSERT_TRUE(peer.waitForPeerClose(0));
    ASSERT_TRUE(eventually(worker, [&] {
        later("[]");
        return endpoint->lastError() == hx::sl_ConnectionClosed;
    }));
}

// An endpoint connected to the peer, with its time-outs on the stepped test clock.
class RpcEndpointTimeOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.run([&] {
            network = new TestNetwork(true);
            boost::scoped_ptr<JSON_ChannelFactory> factory(
                new LocalConnectionFactory(sl::Url("127.0.0.1", peer.port()), network));
            endpoint = new RpcEndpointOverTransportLayer(network, factory, 15000);
        });
    }
    void TearDown() override
    {
        release();
        worker.run([&] {
            endpoint->onShutdownBegin();
            endpoint.reset();
            network.reset();
        });
    }

    // Holds the endpoint's thread, as a write to a slow disk would, until release(); answers
    // whether the hold has begun.
    bool holdThread()
    {
        worker.thread().post(hx::delegate::makeFunctorBox([this] {
            held = true;
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
        return test_support::waitUntil([this] { return held.load(); });
    }
    void release() { released = true; }

    test_support::SteppedTimer stepped;
    test_support::JsonPeer peer;
    test_support::Worker worker{"endpoint"};
    SmartPtr<TestNetwork> network;
    SmartPtr<RpcEndpointOverTransportLayer> endpoint;
    std::atomic<bool> held{false}, released{false};
};

// A lasting call to the server that has had its first answer (also one that reads its results)
// never ages out; one still waiting for it does, as a server may take a subscription and never
// answer it. A lasting call to a peer's object (a question its user answers in his own time)
// waits for the peer.
TEST_F(RpcEndpointTimeOut, RpcCallsAndUnansweredLastingCallsToTheServerFailAfterTheTimeOutOthersNever)
{
    ASSERT_TRUE(eventually(worker, [&] { return endpoint->isConnected(); }));
    CallRecorder rpc, res, answeredRes, peerRes, answeredReading;
    std::atomic<int> readingResults{0};
    worker.run([&] {
        endpoint->rpc(Addr("server", "kvs::get"), "[]", rpc.onResult(), rpc.onFailure());
        endpoint->res(Addr("server", "kvs::subscribe"), "[]", res.onResult(), res.onFailure());
        endpoint->res(Addr("server", "kvs::subscribe"), R"(["k"])", answeredRes.onResult(), answeredRes.onFailure());
        endpoint->resReading(
            Addr("server", "QProcess::subscribeOutputChannels"), R"([0,"r"])",
            [&readingResults](sl::JsonMessage&) { ++readingResults; }, answeredReading.onFailure());
        endpoint->res(Addr("home-b", "user::askForAllowRemoteSupport"), R"(["q"])", peerRes.onResult(),
                      peerRes.onFailure());
    });
    // The id the peer received the call with whose params are these.
    const auto idOfCallWith = [&](const std::string& params) {
        std::string id;
        eventually(worker, [&] {
            for (const std::string& line : peer.lines(0))
                if (line.find(R"("params":)" + params) != std::string::npos)
                    id = line.substr(line.find(R"("id":)") + 5, line.size() - line.find(R"("id":)") - 6);
            return !id.empty();
        });
        return id;
    };
    const std::string peerId = idOfCallWith(R"(["q"])");
    const std::string answeredId = idOfCallWith(R"(["k"])");
    const std::string readingId = idOfCallWith(R"([0,"r"])");
    ASSERT_FALSE(peerId.empty() || answeredId.empty() || readingId.empty());
    peer.send(0, R"({"result":[{}],"id":)" + answeredId + "}\n");
    peer.send(0, R"({"result":["out"],"id":)" + readingId + "}\n");
    ASSERT_TRUE(eventually(worker, [&] { return answeredRes.results().size() == 1 && readingResults == 1; }));
    int elapsedTicks = 0;
    while (rpc.failures().empty() && elapsedTicks < 2000) {
        stepped.ticks(1);
        ++elapsedTicks;
        worker.run([] {});
    }
    // The look fails the calls in a step of its own, queued after it: the loop may have seen the
    // first failure while that step was still failing the lasting ones.
    worker.run([] {});
    const int elapsedMs = elapsedTicks * 16;
    EXPECT_GT(elapsedMs, 15000);
    EXPECT_LE(elapsedMs, 16510 + 16);
    EXPECT_EQ(rpc.failures(), (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
    EXPECT_EQ(res.failures(), (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
    stepped.ticks(3000);
    worker.run([] {});
    EXPECT_TRUE(answeredRes.failures().empty());
    EXPECT_TRUE(answeredReading.failures().empty()) << "one that reads its results";
    EXPECT_TRUE(peerRes.failures().empty());
    // They still take later answers.
    peer.send(0, R"({"result":[{"a":"1"}],"id":)" + answeredId + "}\n");
    EXPECT_TRUE(eventually(worker, [&] { return answeredRes.results().size() == 2; }));
    peer.send(0, R"({"result":[true],"id":)" + peerId + "}\n");
    EXPECT_TRUE(eventually(worker, [&] { return peerRes.results().size() == 1; }));
}

// Calls age one by one: the oldest fails at its time-out also while a newer one is still young,
// and the newer waits on for its own.
TEST_F(RpcEndpointTimeOut, TheOldestCallFailsAtItsTimeOutWhileANewerOneWaitsOn)
{
    ASSERT_TRUE(eventually(worker, [&] { return endpoint->isConnected(); }));
    CallRecorder older, newer;
    worker.run([&] { endpoint->rpc(Addr("server", "kvs::get"), R"(["o"])", older.onResult(), older.onFailure()); });
    stepped.ticks(625);
    worker.run([&] { endpoint->rpc(Addr("server", "kvs::get"), R"(["n"])", newer.onResult(), newer.onFailure()); });
    // The older call is past its 15 s, the newer one 6 s old.
    stepped.ticks(400);
    ASSERT_TRUE(older.waitForOutcomes(1));
    EXPECT_EQ(older.failures(), (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
    worker.run([] {});
    EXPECT_TRUE(newer.failures().empty() && newer.results().empty());
}

// The endpoint's thread held past the time-out (a write to a slow disk, say) finds a look at the
// pending calls queued ahead of an answer that came in time: the calls are failed only once the
// answers queued before the look ran have been read, so the answered call keeps its result and
// only the one still unanswered fails as timed out.
TEST_F(RpcEndpointTimeOut, AThreadHeldPastTheTimeOutStillTakesTheAnswersThatCameInTime)
{
    ASSERT_TRUE(eventually(worker, [&] { return endpoint->isConnected(); }));
    CallRecorder answered, unanswered;
    worker.run([&] {
        endpoint->rpc(Addr("server", "kvs::get"), R"(["a"])", answered.onResult(), answered.onFailure());
        endpoint->rpc(Addr("server", "kvs::get"), R"(["u"])", unanswered.onResult(), unanswered.onFailure());
    });
    ASSERT_TRUE(peer.waitForLines(0, 2));

    ASSERT_TRUE(holdThread());
    const auto queued = [&] { return worker.thread().GetFuncQueueSize(); };
    // 2 s: a look falls due and waits; then the answer of the first call comes behind it.
    size_t before = queued();
    stepped.ticks(125);
    const bool lookQueued = test_support::waitUntil([&] { return queued() > before; });
    before = queued();
    peer.send(0, R"({"result":["v"],"id":["",0]})" "\n");
    const bool answerQueued = test_support::waitUntil([&] { return queued() > before; });
    // Past the time-out of both before the thread is free again.
    stepped.ticks(1000);
    release();
    ASSERT_TRUE(lookQueued && answerQueued);
    ASSERT_TRUE(answered.waitForOutcomes(1));
    ASSERT_TRUE(unanswered.waitForOutcomes(1));
    EXPECT_EQ(answered.results(), (std::vector<std::string>{R"(["v"])"}));
    EXPECT_TRUE(answered.failures().empty());
    EXPECT_EQ(unanswered.failures(), (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
}

// A look that found a call past the time-out waits in the queue behind what came before it; a
// longer time-out set meanwhile holds for it too, and the call waits on.
TEST_F(RpcEndpointTimeOut, ATimeOutRaisedWhileTheLookWaitedFailsNothing)
{
    ASSERT_TRUE(eventually(worker, [&] { return endpoint->isConnected(); }));
    CallRecorder call;
    worker.run([&] { endpoint->rpc(Addr("server", "kvs::get"), "[]", call.onResult(), call.onFailure()); });
    ASSERT_TRUE(holdThread());
    const size_t before = worker.thread().GetFuncQueueSize();
    stepped.ticks(1000);
    const bool lookQueued = test_support::waitUntil([&] { return worker.thread().GetFuncQueueSize() > before; });
    worker.thread().post(hx::delegate::makeFunctorBox([&] { endpoint->setTimeOutMs(60000); }));
    release();
    ASSERT_TRUE(lookQueued);
    worker.run([] {});
    worker.run([] {});
    EXPECT_TRUE(call.failures().empty());
}

// An endpoint closed while the process runs on (a remote process's endpoint that moves or goes)
// does not wait for a peer that never answers the close, as a stalled line would leave it: only
// the process's end waits, at most its bound, for what it sent last to leave.
TEST_F(RpcEndpointTest, AnEndpointClosedWhileTheProcessRunsOnDoesNotWaitForASilentPeer)
{
    makeEndpoint();
    ASSERT_TRUE(connected());
    std::chrono::milliseconds held{};
    worker.run([&] {
        const auto begin = std::chrono::steady_clock::now();
        endpoint->onShutdownBegin();
        held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    });
    // The silent peer's close takes the layer's linger of a second.
    EXPECT_LT(held.count(), 500) << "the owner's thread was held";
    worker.run([&] {
        const auto begin = std::chrono::steady_clock::now();
        endpoint->awaitCloses();
        held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        endpoint.reset();
        network.reset();
    });
    EXPECT_LE(held.count(), 2500) << "the wait at the process's end is bounded";
}

} // namespace
