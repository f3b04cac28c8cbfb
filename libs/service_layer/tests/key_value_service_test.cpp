// The key-value client over a connected RPC service: the exact calls on the wire against a
// peer that shows them, the decoding of answers (values, bad results, subscriptions, loss of
// the connection), two clients sharing records of the test server's key-value store, and a
// record past the stream cap.
#include "middleware/common/KeyValueService.h"

#include "support/CallRecorder.h"
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/JsonPeer.h"
#include "support/JsonRpcTestServer.h"
#include "support/ServiceHarness.h"

#include "delegate/CallBack.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using service::KeyValueService;
using Fields = KeyValueService::FieldMap;

namespace {

using test_support::cHome;

// One client's services with the key-value service, bound at the peer or server behind port.
struct KvClient {
    explicit KvClient(unsigned short port) : services(port) {}
    void start()
    {
        services.start([](service::ServiceRepository& repository) { repository.registerType<KeyValueService>(); });
        services.worker.run([&] { kv = services.repository->instance<KeyValueService>(); });
    }
    ~KvClient()
    {
        services.worker.run([&] { kv.reset(); });
        services.stop();
    }
    void run(const std::function<void(KeyValueService&)>& work)
    {
        services.worker.run([&] { work(*kv); });
    }

    test_support::ServiceHarness services;
    SmartPtr<KeyValueService> kv;
};

struct ChangeCounter : hx::delegate::CallBack {
    void onChange() { ++changes; }
    int changes = 0;
};

class KeyValueServiceTest : public ::testing::Test {
protected:
    // Starts the client and answers the time query (with a refusal) and the binding.
    void startBound()
    {
        client.start();
        client.run([](KeyValueService& kv) { EXPECT_FALSE(kv.isWorking()); });
        ASSERT_TRUE(peer.waitForLines(0, 2));
        peer.send(0, test_support::timeRefusal(0) + R"({"result":[],"id":["",1]})" "\n");
        ASSERT_TRUE(client.services.eventually([&] { return client.kv->isWorking(); }));
        client.run([](KeyValueService& kv) { EXPECT_EQ(kv.home(), cHome); });
    }
    // The lines after the bring-up (time query and binding).
    std::vector<std::string> laterLines()
    {
        std::vector<std::string> lines = peer.lines(0);
        return std::vector<std::string>(lines.begin() + 2, lines.end());
    }
    std::string call(unsigned number, const std::string& method, const std::string& params)
    {
        return R"({"method":"server/kvs::)" + method + R"(","params":)" + params + R"(,"id":[")" + cHome + "\"," +
               std::to_string(number) + "]}";
    }

    test_support::JsonPeer peer;
    KvClient client{peer.port()};
};

TEST_F(KeyValueServiceTest, EveryOperationSendsOneCallWithExactParams)
{
    startBound();
    client.run([](KeyValueService& kv) {
        kv.combine("K", Fields{{"b", "2"}, {"a", "1"}}, {}, {});
        kv.combine("K", Fields(), {}, {});
        kv.combine_and_expire("K", Fields{{"a", "1"}}, 259200, {}, {});
        kv.combine_w_lockCode("K", "L", Fields{{"a", "1"}}, {}, {});
        kv.combine_and_rm_w_lockCode("K", "", Fields(), {"x", "y"}, {}, {});
        kv.combine_and_rm_after_logoff("K", "", Fields{{"$home", "HOME_OFFLINE"}}, {"e"}, {}, {});
        kv.increment("K", "n", -3, {}, {});
        kv.get("K\"}", {}, {});
        kv.remove({"K"}, {}, {});
        kv.subscribe("K", {}, {});
        kv.subscribe_w_lockCode("K", "L", {}, {});
        kv.unsubscribe("K", {}, {});
        kv.expire({"K1", "K2"}, 259200, {}, {});
    });
    ASSERT_TRUE(peer.waitForLines(0, 2 + 13));
    EXPECT_EQ(laterLines(), (std::vector<std::string>{
                                call(2, "combine", R"(["K",[["a","1"],["b","2"]]])"),
                                call(3, "combine", R"(["K",[]])"),
                                call(4, "combine_and_expire", R"(["K",[["a","1"]],259200])"),
                                call(5, "combine_and_rm_w_lockCode", R"(["K","L",[["a","1"]],[]])"),
                                call(6, "combine_and_rm_w_lockCode", R"(["K","",[],["x","y"]])"),
                                call(7, "combine_and_rm_after_logoff", R"(["K","",[["$home","HOME_OFFLINE"]],["e"]])"),
                                call(8, "increment", R"(["K","n",-3])"),
                                call(9, "get", R"(["K\"}"])"),
                                call(10, "remove", R"([["K"]])"),
                                call(11, "subscribe", R"(["K"])"),
                                call(12, "subscribe_w_lockCode", R"(["K","L"])"),
                                call(13, "unsubscribe", R"(["K"])"),
                                call(14, "expire", R"([["K1","K2"],259200])"),
                            }));
}

TEST_F(KeyValueServiceTest, AnswersAreDecodedAndUndecodableOnesFailTheirOneShotCallOnce)
{
    startBound();
    test_support::ConsoleLog log(hx::LogError);
    std::vector<int> counts;
    std::vector<Fields> records;
    int done = 0;
    test_support::CallRecorder failures;
    client.run([&](KeyValueService& kv) {
        auto counted = [&counts](int value) { counts.push_back(value); };
        auto recorded = [&records](const Fields& values) { records.push_back(values); };
        kv.increment("K", "n", 1, counted, failures.onFailure());             // 2: [7]
        kv.increment("K", "n", 1, counted, failures.onFailure());             // 3: []
        kv.increment("K", "n", 1, counted, failures.onFailure());             // 4: ["7"]
        kv.get("K", recorded, failures.onFailure());                          // 5: a name twice
        kv.get("K", recorded, failures.onFailure());                          // 6: a pair of a text and a number
        kv.combine("K", Fields(), [&done] { ++done; }, failures.onFailure()); // 7: []
        kv.combine("K", Fields(), {}, failures.onFailure());                  // 8: [] to an empty callback
        kv.subscribe("K", recorded, failures.onFailure());                    // 9: records, a bad one, an error
        kv.remove({"K"}, [&done] { ++done; }, failures.onFailure());          // 10: 100417
    });
    ASSERT_TRUE(peer.waitForLines(0, 2 + 9));
    peer.send(0, R"({"result":[7],"id":["",2]})" "\n"
                 R"({"result":[],"id":["",3]})" "\n"
                 R"({"result":["7"],"id":["",4]})" "\n"
                 R"({"result":[[["a","1"],["a","2"]]],"id":["",5]})" "\n"
                 R"({"result":[[["a","1"],["b",2]]],"id":["",6]})" "\n"
                 R"({"result":[],"id":["",7]})" "\n"
                 R"({"result":[],"id":["",8]})" "\n"
                 R"({"result":[[]],"id":["",9]})" "\n"
                 R"({"result":[[["v","1"]]],"id":["",9]})" "\n"
                 R"({"result":[[["v",2]]],"id":["",9]})" "\n"
                 R"({"result":[[["v","2"]]],"id":["",9]})" "\n"
                 R"({"error":[100417,"dl_KeyRemoved"],"id":["",9]})" "\n"
                 R"({"result":[[["v","3"]]],"id":["",9]})" "\n"
                 R"({"error":[100417,"dl_KeyRemoved"],"id":["",10]})" "\n");
    ASSERT_TRUE(failures.waitForOutcomes(5));
    client.run([&](KeyValueService&) {
        EXPECT_EQ(counts, (std::vector<int>{7}));
        EXPECT_EQ(records, (std::vector<Fields>{{{"a", "1"}}, {}, {{"v", "1"}}, {{"v", "2"}}}));
        EXPECT_EQ(done, 1);
    });
    // A one-shot call's caller waits for its one answer: each unreadable one fails its call. A
    // subscription's unreadable record after its first is dropped and the subscription goes on.
    EXPECT_EQ(failures.failures(), (std::vector<hx::ErrorID>{hx::sl_DataContentError, hx::sl_DataContentError,
                                                             hx::sl_DataContentError, hx::dl_KeyRemoved,
                                                             hx::dl_KeyRemoved}));
    const std::string written = log.take();
    EXPECT_NE(written.find("could not decode"), std::string::npos) << written;
}

TEST_F(KeyValueServiceTest, ALostConnectionFailsEveryPendingCallOnceAndIsAnnounced)
{
    startBound();
    ChangeCounter counter;
    test_support::CallRecorder outcomes;
    client.run([&](KeyValueService& kv) {
        kv.getChangeEvent().connect(&counter, &ChangeCounter::onChange);
        kv.get("K", {}, outcomes.onFailure());
        kv.subscribe("K", {}, outcomes.onFailure());
    });
    ASSERT_TRUE(peer.waitForLines(0, 2 + 2));
    peer.send(0, R"({"result":[[]],"id":["",3]})" "\n");
    peer.close(0);
    ASSERT_TRUE(outcomes.waitForOutcomes(2));
    EXPECT_EQ(outcomes.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed, hx::sl_ConnectionClosed}));
    ASSERT_TRUE(client.services.eventually([&] { return counter.changes > 0 && !client.kv->isWorking(); }));
    client.run([&](KeyValueService& kv) { kv.getChangeEvent().disconnect(&counter); });
}

// The store ends a connection's subscriptions of a key silently at its unsubscription, so
// their lasting calls must end at the endpoint too, or a long connection collects them: a
// subscription made again (replaced), one with a lock code and one read once all go, while
// another key's and a later one stay until they are unsubscribed in turn.
TEST_F(KeyValueServiceTest, AnUnsubscriptionEndsTheKeysSubscriptionsAtTheEndpointCallingNothing)
{
    startBound();
    std::vector<std::string> records;
    test_support::CallRecorder failures;
    const auto subscribe = [&](KeyValueService& kv, const std::string& key, const std::string& who) {
        kv.subscribe(key, [&records, who](const Fields&) { records.push_back(who); }, failures.onFailure());
    };
    client.run([&](KeyValueService& kv) {
        subscribe(kv, "K", "first");                                                  // 2
        subscribe(kv, "K", "replacing");                                              // 3
        kv.subscribe_w_lockCode("K", "L", [&records](const Fields&) { records.push_back("locked"); },
                                failures.onFailure());                                // 4
        subscribe(kv, "K2", "other key");                                             // 5
    });
    ASSERT_TRUE(peer.waitForLines(0, 2 + 4));
    peer.send(0, R"({"result":[[]],"id":["",2]})" "\n"); // the read-once answer
    ASSERT_TRUE(client.services.eventually([&] { return records.size() == 1; }));
    client.run([&](KeyValueService& kv) {
        kv.unsubscribe("K", {}, {});     // 6
        subscribe(kv, "K", "later");     // 7
        EXPECT_EQ(client.services.endpoint->pendingResCalls(), 2u);
    });
    ASSERT_TRUE(peer.waitForLines(0, 2 + 6));
    for (int id : {2, 3, 4, 5, 7})
        peer.send(0, R"({"result":[[]],"id":["",)" + std::to_string(id) + "]}\n");
    ASSERT_TRUE(client.services.eventually([&] { return client.services.rpc->recMsgs() == 2 + 6; }));
    client.run([&](KeyValueService& kv) {
        EXPECT_EQ(records, (std::vector<std::string>{"first", "other key", "later"}));
        kv.unsubscribe("K2", {}, {});
        kv.unsubscribe("K", {}, {});
        EXPECT_EQ(client.services.endpoint->pendingResCalls(), 0u);
        // Whatever is still pending fails now, while the recorders live.
        client.services.endpoint->onShutdownBegin();
    });
    EXPECT_TRUE(failures.failures().empty());
}

// Two clients against the test server's store: pushes of the other's writes, lock codes, a
// counter, and a removal that ends the subscription.
TEST(KeyValueStore, TwoClientsShareRecordsThroughTheTestServer)
{
    test_support::JsonRpcTestServer server({"--component", "kvs"});
    ASSERT_TRUE(server.ready());
    // Declared before the clients: their shutdown still answers pending calls into them.
    std::vector<Fields> seen;
    test_support::CallRecorder aCalls, bCalls;
    KvClient a(server.port), b(server.port);
    a.start();
    b.start();
    ASSERT_TRUE(a.services.eventually([&] { return a.kv->isWorking(); }));
    ASSERT_TRUE(b.services.eventually([&] { return b.kv->isWorking(); }));

    a.run([&](KeyValueService& kv) {
        kv.subscribe("Case~1", [&seen](const Fields& values) { seen.push_back(values); }, aCalls.onFailure());
        kv.combine_w_lockCode("Case~1", "mine", Fields{{"v", "1"}}, {}, aCalls.onFailure());
    });
    ASSERT_TRUE(a.services.eventually([&] { return seen.size() == 2; }));
    b.run([&](KeyValueService& kv) {
        kv.combine_w_lockCode("Case~1", "theirs", Fields{{"v", "2"}}, {}, bCalls.onFailure());
        kv.combine("Case~1", Fields{{"w", "3"}}, {}, bCalls.onFailure());
        kv.increment("Case~1", "n", 5, [](int value) { EXPECT_EQ(value, 5); }, bCalls.onFailure());
    });
    ASSERT_TRUE(bCalls.waitForOutcomes(1));
    EXPECT_EQ(bCalls.failures(), (std::vector<hx::ErrorID>{hx::dl_WrongLockCode}));
    ASSERT_TRUE(a.services.eventually([&] { return seen.size() == 4; }));
    b.run([&](KeyValueService& kv) { kv.remove({"Case~1"}, {}, bCalls.onFailure()); });
    ASSERT_TRUE(aCalls.waitForOutcomes(1));
    EXPECT_EQ(aCalls.failures(), (std::vector<hx::ErrorID>{hx::dl_KeyRemoved}));
    a.run([&](KeyValueService&) {
        EXPECT_EQ(seen, (std::vector<Fields>{{}, {{"v", "1"}}, {{"v", "1"}, {"w", "3"}},
                                             {{"n", "5"}, {"v", "1"}, {"w", "3"}}}));
    });
}

// A record past the stream cap closes the connection: the pending get and the subscription
// fail once each with sl_ConnectionClosed, and nothing hangs.
TEST(KeyValueStore, ARecordPastTheStreamCapFailsThePendingCallsOnce)
{
    test_support::JsonRpcTestServer server({"--component", "kvs", "--fault", "kvs-oversize-record"});
    ASSERT_TRUE(server.ready());
    test_support::CallRecorder get, subscription; // outlive the client, which answers them at shutdown
    KvClient client(server.port);
    client.start();
    ASSERT_TRUE(client.services.eventually([&] { return client.kv->isWorking(); }));
    client.run([&](KeyValueService& kv) {
        // Only the closed channel may end the get, however long the 64 MiB take to arrive.
        client.services.rpc->setTimeOutMs(0xFFFFFFFF);
        kv.get("Big", [](const Fields&) { ADD_FAILURE() << "a record past the cap arrived"; }, get.onFailure());
        kv.subscribe("Big", {}, subscription.onFailure());
    });
    // 64 MiB through a sanitized client on a loaded machine can take minutes; a hang still fails.
    ASSERT_TRUE(get.waitForOutcomes(1, 300) && subscription.waitForOutcomes(1, 300));
    EXPECT_EQ(get.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
    EXPECT_EQ(subscription.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
}

} // namespace
