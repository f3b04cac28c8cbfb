// Server objects of two clients against the test connection server, run as the command of
// `testing/connection-server run -- …`: each client reaches 127.0.0.1:8123 inside the
// server's network namespace through the SOCKS5 port of an `ssh -D` to its sshd. One client
// creates a record with a lock code and writes an expiring and a persistent key, the other
// finds it and answers with a key of its own; the first one's lost connection drops its
// expiring key from the other's copy, its reconnection writes it again, and a removal by the
// other makes the first one's object stale. A record that does not exist is asked for again
// by every find, with at most one open subscription of it on the connection.
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using application::dm::Identity;
using application::dm::ServerDO;
using test_support::ObjectClient;
using test_support::record;
using test_support::syncState;

namespace {

const ServerDO::SyncState cLive = 3;

class ConnectionServerObjects : public test_support::TwoClientsOnTheServer<ObjectClient> {
protected:
    // The subscription calls about the key that the server received, in order: "+" for a
    // subscription, "-" for an unsubscription.
    static std::string subscriptionCalls(const std::string& key)
    {
        std::string calls;
        for (const std::string& text : test_support::logged("received")) {
            const rapidjson::Document call = test_support::readDocument(text);
            if (!call.IsObject() || !call.HasMember("method") || !call.HasMember("params") ||
                !call["params"].IsArray() || call["params"].Empty() || !call["params"][0].IsString() ||
                key != call["params"][0].GetString())
                continue;
            const std::string method = call["method"].GetString();
            if (method.find("kvs::subscribe") != std::string::npos)
                calls += '+';
            else if (method.find("kvs::unsubscribe") != std::string::npos)
                calls += '-';
        }
        return calls;
    }

};

TEST_F(ConnectionServerObjects, TwoClientsFollowOneRecordThroughLossReconnectionAndRemoval)
{
    auto mine = a.answer(), theirs = b.answer();
    a.run([&] {
        a.repository().create<test_support::Inquiry>(
            "e2e", "code",
            boost::function<void(const SmartPtr<test_support::Inquiry>&)>(
                [](const SmartPtr<test_support::Inquiry>& made) { made->setPersistantKey("opened", "1"); }),
            a.onSuccess(mine), a.onFailure(mine));
    });
    ASSERT_TRUE(a.answered(mine));
    ASSERT_TRUE(mine->object) << mine->error;
    EXPECT_EQ(stored("Inquiry~e2e", "$type"), "Inquiry");
    EXPECT_EQ(stored("Inquiry~e2e", "$version"), "2.1");
    a.run([&] {
        record(mine->object).setExpiringKey("present", "yes");
        record(mine->object).setPersistantKey("topic", "\"printer\"");
    });

    b.run([&] {
        b.repository().find_w_lockCode(Identity("Inquiry~e2e"), "code", b.onSuccess(theirs), b.onFailure(theirs));
    });
    ASSERT_TRUE(b.answered(theirs));
    ASSERT_TRUE(theirs->object) << theirs->error;
    ASSERT_TRUE(b.eventually([&] { return record(theirs->object).get("present") == "yes"; }));
    b.run([&] {
        EXPECT_EQ(record(theirs->object).get("topic"), "\"printer\"");
        record(theirs->object).setPersistantKey("answer", "42");
    });
    ASSERT_TRUE(a.eventually([&] { return record(mine->object).get("answer") == "42"; }));

    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(b.eventually([&] { return record(theirs->object).get("present").empty(); }));
    b.run([&] { EXPECT_EQ(record(theirs->object).get(), (ServerDO::Keys{"answer", "opened", "topic"})); });
    EXPECT_EQ(stored("Inquiry~e2e", "present"), "");

    a.run([&] { a.services.network->setConnected(true); });
    ASSERT_TRUE(b.eventually([&] { return record(theirs->object).get("present") == "yes"; }));
    ASSERT_TRUE(a.eventually([&] { return syncState(mine->object) == cLive; }));

    bool removed = false;
    b.run([&] { b.repository().remove({"Inquiry~e2e"}, [&removed] { removed = true; }, {}); });
    ASSERT_TRUE(b.eventually([&] { return removed; }));
    ASSERT_TRUE(a.eventually([&] { return syncState(mine->object) == 0; }));
    EXPECT_EQ(stored("Inquiry~e2e", "$type"), "");
}

TEST_F(ConnectionServerObjects, EveryFindOfAMissingRecordAsksAgainWithOneOpenSubscriptionAtATime)
{
    for (int find = 0; find < 3; ++find) {
        auto missing = a.answer();
        a.run([&] { a.repository().find(Identity("Inquiry~absent"), a.onSuccess(missing), a.onFailure(missing)); });
        ASSERT_TRUE(a.answered(missing));
        EXPECT_EQ(missing->error, hx::sl_UnknownType);
    }
    // The last unsubscription leaves right after the last answer.
    ASSERT_TRUE(a.eventually([] { return subscriptionCalls("Inquiry~absent").size() == 6; }))
        << subscriptionCalls("Inquiry~absent");
    EXPECT_EQ(subscriptionCalls("Inquiry~absent"), "+-+-+-");
}

} // namespace
