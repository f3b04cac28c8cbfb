// The observer of one server record against a scripted peer that shows the exact calls: a
// first answer whose type word has no creator, or that cannot be read, fails the waiters and
// ends the subscription, and a find joining afterwards subscribes anew; store keys never reach
// the object; an unacknowledged local change survives the store's pushes, and a failed push is
// sent again with the next change; after a reconnect the record is asked for before anything is written
// into it, so a record removed meanwhile is not made again, and a live one gets its expiring
// keys back without losing them in between, and one whose subscription then fails asks again
// after a pause that grows while it keeps failing; a push the store timed out on goes out again by
// itself after a pause that grows while the store keeps timing out, the rewrite of the expiring
// keys and their registration for removal at log-off included, and one it refused otherwise
// waits for the next change. Finds of one record through the repository that ask again from
// within a failure, or join it before its failure reached them, share its one subscription; the
// plain find of a company account asks again for settings the store timed out or sent unreadably.
#include "service/ObserveServerObj.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "service/DomainObjectCreator.h"
#include "service/private/CompanyAccountFactory.h"
#include "support/JsonPeer.h"
#include "support/ObjectClient.h"
#include "threading/Threads.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using application::service::DomainObjectCreator;
using application::service::ObserveServerObj;
using application::service::StoreWriteRetry;
using test_support::ObjectClient;

namespace {

const std::string cHome = "studio.local.$3e8";

class ServerObjectObserver : public ::testing::Test {
protected:
    void SetUp() override
    {
        client.start();
        ASSERT_TRUE(test_support::answerBringUp(peer, client.services));
        client.run([&] {
            creator.registerType<test_support::Inquiry>();
            observer = new ObserveServerObj(nullptr, client.services.repository, &creator, "Inquiry~1");
            observer->awaitFindResult(client.onSuccess(found), client.onFailure(found));
            observer->resubscribeServerObjChanges();
        });
        ASSERT_TRUE(peer.waitForLines(0, 3));
        EXPECT_EQ(peer.lines(0)[2], call(2, "subscribe", R"(["Inquiry~1"])"));
    }
    void TearDown() override
    {
        client.run([&] { observer.reset(); });
    }
    static std::string call(unsigned number, const std::string& method, const std::string& params)
    {
        return R"({"method":"server/kvs::)" + method + R"(","params":)" + params + R"(,"id":[")" + cHome + "\"," +
               std::to_string(number) + "]}";
    }
    static std::string answer(unsigned number, const std::string& result)
    {
        return R"({"result":)" + result + R"(,"id":["",)" + std::to_string(number) + "]}\n";
    }
    static std::string timedOut(unsigned number)
    {
        return R"({"error":[100001,"sl_TimeOut"],"id":["",)" + std::to_string(number) + "]}\n";
    }
    // Lets ms pass on the process clock and waits until the time-outs due by then have fired
    // (they fire in deadline order, so a time-out of 0 ms started now fires after them) and
    // what they posted to the client has run.
    void pass(uint64_t ms)
    {
        hx::time::test_clock::advance(ms * 1000);
        const auto fired = std::make_shared<std::atomic<bool>>(false);
        hx::time::TimeOutTimer::start(0, [fired] { *fired = true; }, "test tick");
        for (int turn = 0; turn < 500 && !*fired; ++turn)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(*fired);
        client.run([] {});
    }
    // The first answer failed the find with the error, ended the subscription (call 3) and made
    // no object: a find that joins now subscribes anew (call 4). Its answer.
    ObjectClient::AnswerPtr joinAfterAFailedFind(hx::ErrorID error)
    {
        EXPECT_TRUE(client.answered(found));
        EXPECT_EQ(found->error, error);
        EXPECT_TRUE(peer.waitForLines(0, 4));
        EXPECT_EQ(peer.lines(0).at(3), call(3, "unsubscribe", R"(["Inquiry~1"])"));
        client.run([&] { EXPECT_FALSE(observer->object()); });
        ObjectClient::AnswerPtr late = client.answer();
        client.run([&] {
            observer->awaitFindResult(client.onSuccess(late), client.onFailure(late));
            observer->resubscribeServerObjChanges();
        });
        EXPECT_TRUE(peer.waitForLines(0, 5));
        EXPECT_EQ(peer.lines(0).at(4), call(4, "subscribe", R"(["Inquiry~1"])"));
        return late;
    }
    // The record's answer on the subscription (call 2).
    void push(const std::string& pairs) { peer.send(0, answer(2, "[[" + pairs + "]]")); }
    application::dm::ServerDO& object() { return *observer->object(); }
    // Waits until the observer has taken the store's time-outs of count pushes of the record so
    // far: the pause of their retry is timed from then on.
    bool takenTimeOuts(unsigned count)
    {
        return client.eventually([&] { return static_cast<test_support::Inquiry&>(object()).timedOutPushes == count; });
    }

    // A live record with the expiring key "here" written and acknowledged, then a lost and
    // restored connection: the lines of the new connection after its bring-up.
    std::vector<std::string> reconnectWithExpiringKey()
    {
        push(R"(["$type","Inquiry"],["v","1"])");
        EXPECT_TRUE(client.answered(found));
        client.run([&] { object().setExpiringKey("here", "me"); });
        EXPECT_TRUE(peer.waitForLines(0, 5));
        peer.send(0, answer(3, "[]") + answer(4, "[]"));
        EXPECT_TRUE(client.eventually([&] { return object().writesAnswered(); }));

        client.run([&] { client.services.network->setConnected(false); });
        EXPECT_TRUE(client.eventually([&] { return !client.kv->isWorking(); }));
        client.run([&] { client.services.network->setConnected(true); });
        EXPECT_TRUE(peer.waitForConnections(2));
        EXPECT_TRUE(peer.waitForLines(1, 2));
        const std::vector<std::string> bringUp = peer.lines(1);
        peer.send(1, test_support::timeRefusal(test_support::callNumber(bringUp[0])) +
                         answer(test_support::callNumber(bringUp[1]), "[]"));
        EXPECT_TRUE(peer.waitForLines(1, 3));
        takeTheConnectionsNotices();
        const std::vector<std::string> lines = peer.lines(1);
        return std::vector<std::string>(lines.begin() + 2, lines.end());
    }

    // A connection's change reaches the observer as a posted notice of the rpc service that
    // posts one of the key-value service in turn, and a later change of the bring-up may still
    // be on its way when the subscription has gone out: met after the record's answer, it reads
    // as one more connection change (another rewrite, or a subscription of its own). Two turns
    // of the client's queue hand both notices over.
    void takeTheConnectionsNotices()
    {
        client.run([] {});
        client.run([] {});
    }

    test_support::JsonPeer peer;
    ObjectClient client{peer.port()};
    DomainObjectCreator creator;
    SmartPtr<ObserveServerObj> observer;
    ObjectClient::AnswerPtr found = client.answer();
};

TEST_F(ServerObjectObserver, AnUnknownTypeFailsTheWaitersAndEndsTheSubscriptionBeforeAJoiningFindAsksAgain)
{
    push(R"(["$type","Stranger"],["v","0"])");
    const ObjectClient::AnswerPtr late = joinAfterAFailedFind(hx::sl_UnknownType);
    peer.send(0, answer(4, R"([[["$type","Inquiry"],["$version","2.0"],["$x","hidden"],["a$b","1"],["v","1"]]])"));
    ASSERT_TRUE(client.answered(late));
    ASSERT_TRUE(late->object);
    client.run([&] {
        EXPECT_EQ(object().get(), (application::dm::ServerDO::Keys{"a$b", "v"}));
        EXPECT_EQ(object().syncState(), 3u);
        EXPECT_EQ(object().getIdentity(), "Inquiry~1");
        EXPECT_TRUE(object().creationDone());
    });
    EXPECT_EQ(peer.lines(0).size(), 5u); // nothing pushed, nothing subscribed again
}

// The find waits for the subscription's first answer, and the endpoint no longer times the call
// out once it has come: a record that cannot be read fails the find and ends the subscription at
// the store and at the endpoint (what the store still sends to it reaches nothing), and a find
// that joins afterwards asks again. An unreadable record after the first is dropped.
TEST_F(ServerObjectObserver, AnUnreadableFirstAnswerFailsTheFindAndEndsTheSubscriptionBeforeAJoiningFindAsksAgain)
{
    push(R"(["$type","Inquiry"],["bad",7])");
    const ObjectClient::AnswerPtr late = joinAfterAFailedFind(hx::sl_DataContentError);
    client.run([&] { EXPECT_EQ(client.services.endpoint->pendingResCalls(), 1u) << "the first one not ended"; });
    push(R"(["$type","Inquiry"],["v","0"])");
    peer.send(0, answer(4, R"([[["$type","Inquiry"],["v","1"]]])") + answer(4, R"([[["$type","Inquiry"],["v",2]]])") +
                     answer(4, R"([[["$type","Inquiry"],["v","3"]]])"));
    ASSERT_TRUE(client.answered(late));
    ASSERT_TRUE(late->object);
    ASSERT_TRUE(client.eventually([&] { return object().get("v") == "3"; }));
    EXPECT_EQ(peer.lines(0).size(), 5u);
}

TEST_F(ServerObjectObserver, UnacknowledgedChangesSurvivePushesAndAFailedPushIsSentAgain)
{
    push(R"(["$type","Inquiry"],["v","1"])");
    ASSERT_TRUE(client.answered(found));
    client.run([&] { object().setPersistantKey("mine", "1"); });
    ASSERT_TRUE(peer.waitForLines(0, 4));
    EXPECT_EQ(peer.lines(0)[3], call(3, "combine", R"(["Inquiry~1",[["mine","1"]]])"));

    // The store's record without the unacknowledged key: the key stays, the rest follows.
    push(R"(["$type","Inquiry"],["v","2"])");
    ASSERT_TRUE(client.eventually([&] { return object().get("v") == "2"; }));
    client.run([&] { EXPECT_EQ(object().get("mine"), "1"); });

    // A refusal other than a time-out: sending again by itself would change nothing.
    peer.send(0, R"({"error":[100560,"hx_AccessDenied"],"id":["",3]})" "\n");
    ASSERT_TRUE(client.eventually([&] { return object().changesNotYetSent(); }));
    pass(StoreWriteRetry::cFirstPauseMs + 500);
    client.run([&] { object().setExpiringKey("more", "2"); });
    ASSERT_TRUE(peer.waitForLines(0, 6));
    EXPECT_EQ(peer.lines(0)[4], call(4, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["more"]])"));
    EXPECT_EQ(peer.lines(0)[5], call(5, "combine", R"(["Inquiry~1",[["mine","1"],["more","2"]]])"));
    peer.send(0, answer(4, "[]") + answer(5, "[]"));
    ASSERT_TRUE(client.eventually([&] { return object().pendingSetKeys().empty(); }));
    client.run([&] { EXPECT_FALSE(object().changesNotYetSent()); });
}

// A chat line written while the store times out its writes, and nothing after it: the line
// reached the store only with a later change, which may never come. A store that keeps timing
// out is asked less and less often, and a store that took a push is asked soon again.
TEST_F(ServerObjectObserver, APushTheStoreTimedOutOnGoesOutAgainWithoutAnotherChangeAfterAGrowingPause)
{
    push(R"(["$type","Inquiry"],["v","1"])");
    ASSERT_TRUE(client.answered(found));
    client.run([&] { object().setPersistantKey("line", "1"); });
    ASSERT_TRUE(peer.waitForLines(0, 4));
    peer.send(0, timedOut(3));
    ASSERT_TRUE(client.eventually([&] { return object().changesNotYetSent(); }));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(0, 5));
    EXPECT_EQ(peer.lines(0)[4], call(4, "combine", R"(["Inquiry~1",[["line","1"]]])"));

    peer.send(0, timedOut(4));
    ASSERT_TRUE(client.eventually([&] { return object().changesNotYetSent(); }));
    pass(StoreWriteRetry::cFirstPauseMs);
    EXPECT_EQ(peer.lines(0).size(), 5u) << "the second pause is twice the first";
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(0, 6));
    EXPECT_EQ(peer.lines(0)[5], call(5, "combine", R"(["Inquiry~1",[["line","1"]]])"));
    peer.send(0, answer(5, "[]"));
    ASSERT_TRUE(client.eventually([&] { return object().writesAnswered(); }));

    client.run([&] { object().setPersistantKey("line", "2"); });
    ASSERT_TRUE(peer.waitForLines(0, 7));
    peer.send(0, timedOut(6));
    ASSERT_TRUE(client.eventually([&] { return object().changesNotYetSent(); }));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(0, 8)) << "the pause starts anew after a push the store took";
    EXPECT_EQ(peer.lines(0)[7], call(7, "combine", R"(["Inquiry~1",[["line","2"]]])"));
}

// A registration for removal at log-off that timed out while the write beside it was taken: a
// new expiring key (the customer's presence in a case) outlived this client, and a key made
// persistent was still removed when it logged off. The registration goes out again alone: a
// rewrite of the taken keys would send the record to every follower once more.
TEST_F(ServerObjectObserver, ATimedOutRegistrationForRemovalAtLogOffGoesOutAgainAlone)
{
    push(R"(["$type","Inquiry"],["v","1"])");
    ASSERT_TRUE(client.answered(found));
    client.run([&] { object().setExpiringKey("here", "me"); });
    ASSERT_TRUE(peer.waitForLines(0, 5));
    peer.send(0, timedOut(3) + answer(4, "[]"));
    ASSERT_TRUE(takenTimeOuts(1));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(0, 6));
    EXPECT_EQ(peer.lines(0)[5], call(5, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here"]])"));
    peer.send(0, answer(5, "[]"));

    client.run([&] { object().setPersistantKey("here", "stay"); });
    ASSERT_TRUE(peer.waitForLines(0, 8));
    EXPECT_EQ(peer.lines(0)[6], call(6, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],[]])"));
    EXPECT_EQ(peer.lines(0)[7], call(7, "combine", R"(["Inquiry~1",[["here","stay"]]])"));
    peer.send(0, timedOut(6) + answer(7, "[]"));
    ASSERT_TRUE(takenTimeOuts(2));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(0, 9));
    EXPECT_EQ(peer.lines(0)[8], call(8, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],[]])"));
    client.run([] {});
    EXPECT_EQ(peer.lines(0).size(), 9u) << peer.lines(0).back();
}

// A store that times out the registration for removal at log-off and takes the write beside
// it has not taken the push: it was asked for the registration every two seconds for good.
TEST_F(ServerObjectObserver, APushTheStoreTookOnlyInPartDoesNotStartThePauseAnew)
{
    push(R"(["$type","Inquiry"],["v","1"])");
    ASSERT_TRUE(client.answered(found));
    client.run([&] { object().setExpiringKey("here", "me"); });
    ASSERT_TRUE(peer.waitForLines(0, 5));
    // The record's answer after the store's answers shows that they have arrived.
    const auto answerThenRecord = [&](const std::string& answers, const std::string& version) {
        peer.send(0, answers + answer(2, R"([[["$type","Inquiry"],["here","me"],["v",")" + version + R"("]]])"));
        return client.eventually([&] { return object().get("v") == version; });
    };
    ASSERT_TRUE(answerThenRecord(timedOut(3) + answer(4, "[]"), "2"));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(0, 6));
    EXPECT_EQ(peer.lines(0)[5], call(5, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here"]])"));
    ASSERT_TRUE(answerThenRecord(timedOut(5), "3"));
    pass(StoreWriteRetry::cFirstPauseMs);
    EXPECT_EQ(peer.lines(0).size(), 6u) << "the second pause is twice the first";
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(0, 7));
    EXPECT_EQ(peer.lines(0)[6], call(6, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here"]])"));
}

TEST_F(ServerObjectObserver, AReconnectAsksForTheRecordFirstAndWritesNothingIntoARemovedOne)
{
    const std::vector<std::string> after = reconnectWithExpiringKey();
    ASSERT_FALSE(after.empty());
    const unsigned subscription = test_support::callNumber(after[0]);
    ASSERT_EQ(after[0], call(subscription, "subscribe", R"(["Inquiry~1"])"));

    client.run([&] { object().setExpiringKey("here", "again"); }); // waits for the answer too
    peer.send(1, answer(subscription, "[[]]"));                      // archived while this client was away
    ASSERT_TRUE(client.eventually([&] { return observer->removed(); }));
    client.run([&] {
        EXPECT_EQ(object().syncState(), 0u);
        object().setPersistantKey("later", "1");
    });
    client.run([] {});
    EXPECT_EQ(peer.lines(1).size(), 3u) << peer.lines(1).back();
}

// A reconnect's subscription that fails says nothing of the record being gone: the keys held
// for its answer go out as before, instead of waiting for the next connection.
TEST_F(ServerObjectObserver, AReconnectsSubscriptionThatFailsLetsTheHeldKeysGoOut)
{
    const std::vector<std::string> after = reconnectWithExpiringKey();
    ASSERT_FALSE(after.empty());
    const unsigned subscription = test_support::callNumber(after[0]);
    peer.send(1, timedOut(subscription));
    ASSERT_TRUE(peer.waitForLines(1, 5));
    EXPECT_EQ(peer.lines(1)[3], call(subscription + 1, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here"]])"));
    EXPECT_EQ(peer.lines(1)[4], call(subscription + 2, "combine", R"(["Inquiry~1",[["here","me"]]])"));
}

// A key made expiring while the reconnect waits for the record: its registration named every
// expiring key twice, once for the rewrite and once for the change.
TEST_F(ServerObjectObserver, AReconnectsRegistrationNamesEachExpiringKeyOnce)
{
    const std::vector<std::string> after = reconnectWithExpiringKey();
    ASSERT_FALSE(after.empty());
    const unsigned subscription = test_support::callNumber(after[0]);
    client.run([&] { object().setExpiringKey("there", "x"); });
    peer.send(1, answer(subscription, R"([[["$type","Inquiry"],["v","2"]]])"));
    ASSERT_TRUE(peer.waitForLines(1, 5));
    EXPECT_EQ(peer.lines(1)[3],
              call(subscription + 1, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here","there"]])"));
}

// A reconnect's subscription whose first answer cannot be read, or that times out: the case
// window's chat entry stayed disabled and others' changes stopped arriving until the next
// connection change. The record is asked for again after a pause that grows while it fails.
TEST_F(ServerObjectObserver, AReconnectsSubscriptionThatFailsIsAskedForAgainAfterAGrowingPause)
{
    const std::vector<std::string> after = reconnectWithExpiringKey();
    ASSERT_FALSE(after.empty());
    const unsigned subscription = test_support::callNumber(after[0]);
    peer.send(1, answer(subscription, R"([[["$type","Inquiry"],["v",2]]])"));
    ASSERT_TRUE(peer.waitForLines(1, 6));
    EXPECT_EQ(peer.lines(1)[3], call(subscription + 1, "unsubscribe", R"(["Inquiry~1"])"));
    peer.send(1, answer(subscription + 1, "[]") + answer(subscription + 2, "[]") + answer(subscription + 3, "[]"));
    ASSERT_TRUE(client.eventually([&] { return object().writesAnswered(); }));

    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(1, 7));
    EXPECT_EQ(peer.lines(1)[6], call(subscription + 4, "subscribe", R"(["Inquiry~1"])"));
    peer.send(1, timedOut(subscription + 4));
    ASSERT_TRUE(client.eventually([&] { return !observer->subscribed(); }));
    pass(StoreWriteRetry::cFirstPauseMs);
    EXPECT_EQ(peer.lines(1).size(), 7u) << "the second pause is twice the first";
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(1, 8));
    EXPECT_EQ(peer.lines(1)[7], call(subscription + 5, "subscribe", R"(["Inquiry~1"])"));

    peer.send(1, answer(subscription + 5, R"([[["$type","Inquiry"],["here","me"],["v","3"]]])"));
    ASSERT_TRUE(client.eventually([&] { return object().get("v") == "3"; }));
    client.run([&] { EXPECT_EQ(object().syncState(), 3u); });
    pass(StoreWriteRetry::cLongestPauseMs);
    EXPECT_EQ(peer.lines(1).size(), 8u) << peer.lines(1).back();

    // The subscription answered: its later failure waits the first pause again.
    peer.send(1, timedOut(subscription + 5));
    ASSERT_TRUE(client.eventually([&] { return !observer->subscribed(); }));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(1, 9));
    EXPECT_EQ(peer.lines(1)[8], call(subscription + 6, "subscribe", R"(["Inquiry~1"])"));
}

TEST_F(ServerObjectObserver, AReconnectWritesTheExpiringKeysBackOnceTheRecordAnsweredAndKeepsThemMeanwhile)
{
    const std::vector<std::string> after = reconnectWithExpiringKey();
    ASSERT_FALSE(after.empty());
    const unsigned subscription = test_support::callNumber(after[0]);
    ASSERT_EQ(after[0], call(subscription, "subscribe", R"(["Inquiry~1"])"));
    client.run([&] { EXPECT_EQ(object().get("here"), "me"); });

    // The server dropped the key when the lost connection logged this client off.
    peer.send(1, answer(subscription, R"([[["$type","Inquiry"],["v","2"]]])"));
    ASSERT_TRUE(peer.waitForLines(1, 5));
    EXPECT_EQ(peer.lines(1)[3], call(subscription + 1, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here"]])"));
    EXPECT_EQ(peer.lines(1)[4], call(subscription + 2, "combine", R"(["Inquiry~1",[["here","me"]]])"));
    client.run([&] {
        EXPECT_EQ(object().get("v"), "2");
        EXPECT_EQ(object().get("here"), "me");
        EXPECT_EQ(object().syncState(), 3u);
    });

    // The rewrite timed out: until the next reconnect the customer would count as gone.
    peer.send(1, answer(subscription + 1, "[]") + timedOut(subscription + 2));
    ASSERT_TRUE(takenTimeOuts(1));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(1, 7));
    EXPECT_EQ(peer.lines(1)[5], call(subscription + 3, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here"]])"));
    EXPECT_EQ(peer.lines(1)[6], call(subscription + 4, "combine", R"(["Inquiry~1",[["here","me"]]])"));
    peer.send(1, answer(subscription + 3, "[]") + answer(subscription + 4, "[]"));
    ASSERT_TRUE(client.eventually([&] { return object().writesAnswered(); }));
}

// A change written beside the reconnect's rewrite of the expiring keys timed out after the
// rewrite: the retry still writes the keys back, or the customer counted as gone until the next
// reconnect.
TEST_F(ServerObjectObserver, ARewriteTimedOutBeforeAChangeBesideItIsStillWrittenAgain)
{
    const std::vector<std::string> after = reconnectWithExpiringKey();
    ASSERT_FALSE(after.empty());
    const unsigned subscription = test_support::callNumber(after[0]);
    peer.send(1, answer(subscription, R"([[["$type","Inquiry"],["v","2"]]])"));
    ASSERT_TRUE(peer.waitForLines(1, 5));
    client.run([&] { object().setPersistantKey("line", "1"); });
    ASSERT_TRUE(peer.waitForLines(1, 6));
    EXPECT_EQ(peer.lines(1)[5], call(subscription + 3, "combine", R"(["Inquiry~1",[["line","1"]]])"));

    peer.send(1, answer(subscription + 1, "[]") + timedOut(subscription + 2) + timedOut(subscription + 3));
    ASSERT_TRUE(takenTimeOuts(2));
    client.run([&] { EXPECT_TRUE(object().changesNotYetSent()); });
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(1, 8));
    EXPECT_EQ(peer.lines(1)[6], call(subscription + 4, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here"]])"));
    EXPECT_EQ(peer.lines(1)[7], call(subscription + 5, "combine", R"(["Inquiry~1",[["here","me"],["line","1"]]])"));
}

// Finds of read-once records through the repository, over the scripted store.
class ServerObjectFinds : public ServerObjectObserver {
protected:
    static std::string archived() { return R"([[["$type","Archive"],["v","1"]]])"; }
    // A find of the record now, then the store's answer to its open subscription: the find joins
    // that subscription and gets the object the served find got. A second subscription of the
    // record would be ended by the first observer's unsubscription after its one read, and that
    // finder would never hear of the record.
    void theNextFindJoins(const application::dm::Identity& record, unsigned subscription,
                          const ObjectClient::AnswerPtr& served)
    {
        const size_t sent = peer.lines(0).size();
        ObjectClient::AnswerPtr next = client.answer();
        client.run([&] { client.repository().find(record, client.onSuccess(next), client.onFailure(next)); });
        peer.send(0, answer(subscription, archived()));
        ASSERT_TRUE(client.answered(served));
        const auto sentSince = [&](const std::string& method) {
            const std::vector<std::string> lines = peer.lines(0);
            for (size_t line = sent; line < lines.size(); ++line)
                if (lines[line].find("kvs::" + method + "\",\"params\":[\"" + std::string(record)) != std::string::npos)
                    return lines[line];
            return std::string();
        };
        ASSERT_TRUE(client.eventually([&] { return !sentSince("unsubscribe").empty(); }));
        const std::string besides = sentSince("subscribe");
        EXPECT_EQ(besides, "") << "a second subscription of the record";
        if (!besides.empty())
            peer.send(0, answer(test_support::callNumber(besides), archived()));
        ASSERT_TRUE(client.answered(next)) << peer.lines(0).back();
        EXPECT_EQ(next->error, hx::ErrorID(0));
        client.run([&] { EXPECT_EQ(next->object, served->object) << "one object of the record"; });
    }

    // Sends the store's answers while the client's worker waits until they all sit in its
    // queue. The answers of one read reach the worker one post each, so a busy client could run
    // what the first answer posted (a finder's failure) before the next answer had come; held,
    // it takes every answer before anything they post.
    void sendTakenTogether(const std::string& answers, size_t count)
    {
        hx::threading::ThreadObj& worker = client.services.worker.thread();
        worker.post([&worker, count] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (worker.GetFuncQueueSize() < count && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        peer.send(0, answers);
    }

    const application::dm::Identity archive{"Archive~7"};
};

// Two finds wait for one subscription that times out, and the first finder asks again from
// within its failure (as a view does that shows the record): the second failure must not let go
// of the observer of that new find.
TEST_F(ServerObjectFinds, AFindAskedFromWithinAJoinedFindsFailureKeepsTheOnlySubscriptionOfTheRecord)
{
    ObjectClient::AnswerPtr first = client.answer(), second = client.answer(), again = client.answer();
    client.run([&] {
        const ObjectClient::Repository::Failure failed = client.onFailure(first);
        client.repository().find(archive, client.onSuccess(first), [&, failed](hx::ErrorID error) {
            failed(error);
            client.repository().find(archive, client.onSuccess(again), client.onFailure(again));
        });
        client.repository().find(archive, client.onSuccess(second), client.onFailure(second));
    });
    ASSERT_TRUE(peer.waitForLines(0, 4));
    EXPECT_EQ(peer.lines(0)[3], call(3, "subscribe", R"(["Archive~7"])"));
    peer.send(0, timedOut(3));
    ASSERT_TRUE(client.answered(first) && client.answered(second));
    EXPECT_EQ(second->error, hx::sl_TimeOut);
    ASSERT_TRUE(peer.waitForLines(0, 5));
    EXPECT_EQ(peer.lines(0)[4], call(4, "subscribe", R"(["Archive~7"])"));
    theNextFindJoins(archive, 4, again);
}

// A find joins the record's observer after its subscription failed and before that failure
// reached the waiting finder (from within another record's failure that came just before): the
// observer subscribes again for the join, and the delivered failure must not let go of it.
TEST_F(ServerObjectFinds, AFindJoiningBeforeAFailureIsDeliveredKeepsTheOnlySubscriptionOfTheRecord)
{
    ObjectClient::AnswerPtr other = client.answer(), first = client.answer(), joined = client.answer();
    client.run([&] {
        const ObjectClient::Repository::Failure failed = client.onFailure(other);
        client.repository().find(application::dm::Identity("Archive~8"), client.onSuccess(other),
                                 [&, failed](hx::ErrorID error) {
                                     failed(error);
                                     client.repository().find(archive, client.onSuccess(joined),
                                                              client.onFailure(joined));
                                 });
        client.repository().find(archive, client.onSuccess(first), client.onFailure(first));
    });
    ASSERT_TRUE(peer.waitForLines(0, 5));
    EXPECT_EQ(peer.lines(0)[4], call(4, "subscribe", R"(["Archive~7"])"));
    sendTakenTogether(timedOut(3) + timedOut(4), 2);
    ASSERT_TRUE(client.answered(other) && client.answered(first));
    EXPECT_EQ(first->error, hx::sl_TimeOut);
    ASSERT_TRUE(peer.waitForLines(0, 6));
    EXPECT_EQ(peer.lines(0)[5], call(5, "subscribe", R"(["Archive~7"])"));
    theNextFindJoins(archive, 5, joined);
}

// The plain find of a company account over the scripted store (client of the views and the
// remote host's set-up that read a company's account and its settings).
class CompanyAccountFind : public ServerObjectObserver {
protected:
    void SetUp() override
    {
        ServerObjectObserver::SetUp();
        client.run([&] {
            client.repository().creator()->registerType<application::dm::CompanyAccount>();
            client.repository().creator()->registerType<application::dm::CompanyAccountSettings>();
            client.objects->findCompanyAccountFromCompanyAccountIdentity(
                application::dm::CompanyAccountIdentity("CompanyAccount~acme"), client.onSuccess(account),
                client.onFailure(account));
        });
    }
    // The call number of the next subscription of the key sent from the line on.
    unsigned subscriptionOf(const std::string& key, size_t from)
    {
        std::string line;
        EXPECT_TRUE(client.eventually([&] {
            const std::vector<std::string> lines = peer.lines(0);
            for (size_t index = from; index < lines.size() && line.empty(); ++index)
                if (lines[index].find("kvs::subscribe\",\"params\":[\"" + key + "\"]") != std::string::npos)
                    line = lines[index];
            return !line.empty();
        })) << key;
        return line.empty() ? 0 : test_support::callNumber(line);
    }

    ObjectClient::AnswerPtr account = client.answer();
};

// The store timed the settings record out, or sent one it could not read: the account was
// handed out without its settings, as if the company had none, so that every setting read its
// fallback (a remote host set up from it took none of the company's defaults). The settings are
// asked for again after a pause that doubles while the store keeps failing them.
TEST_F(CompanyAccountFind, SettingsTheStoreTimedOutOrSentUnreadablyAreAskedForAgainAfterAGrowingPause)
{
    const std::string settings = "CompanyAccountSettings~acme";
    unsigned asked = subscriptionOf(settings, 3);
    peer.send(0, timedOut(asked));
    pass(hx::time::RetryBackOff::cFirstPauseMs);
    asked = subscriptionOf(settings, 4);
    peer.send(0, answer(asked, R"([[["$type","CompanyAccountSettings"],["bad",7]]])"));
    ASSERT_TRUE(peer.waitForLines(0, 6)) << "the unreadable record's unsubscription";
    pass(hx::time::RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(peer.lines(0).size(), 6u) << "the second pause is twice the first";
    pass(hx::time::RetryBackOff::cFirstPauseMs);
    asked = subscriptionOf(settings, 6);
    peer.send(0, answer(asked, R"([[["$type","CompanyAccountSettings"],["$version","1.1"]]])"));
    const unsigned record = subscriptionOf("CompanyAccount~acme", 7);
    peer.send(0, answer(record, R"([[["$type","CompanyAccount"],["$version","1.0"],)"
                                R"(["CompanyAccountNameIdentity","CompanyAccountName~1234567890"]]])"));
    ASSERT_TRUE(client.answered(account));
    client.run([&] {
        const auto* found = dynamic_cast<application::dm::CompanyAccount*>(account->object.get());
        ASSERT_TRUE(found) << account->error;
        EXPECT_TRUE(found->companySettings());
        EXPECT_TRUE(found->shouldTaxameterBeShown()) << "the settings' own default";
    });
}

// A settings record the store keeps sending unreadably (a field this version cannot read): the
// retries had no end, and every caller behind the find (a new case, the case lists, a remote
// host's set-up) got no answer while the connection stood. The find now fails with the store's
// failure once the next pause would pass a minute, and answers nothing before.
TEST_F(CompanyAccountFind, SettingsTheStoreKeepsSendingUnreadablyFailTheFindAfterTheLastRetry)
{
    const std::string settings = "CompanyAccountSettings~acme";
    int pause = hx::time::RetryBackOff::cFirstPauseMs;
    size_t lines = 3;
    for (int retry = 0; retry <= application::service::CompanyAccountFactory::cMaxSettingsRetries; ++retry) {
        peer.send(0, answer(subscriptionOf(settings, lines), R"([[["$type","CompanyAccountSettings"],["bad",7]]])"));
        lines += 2;
        ASSERT_TRUE(peer.waitForLines(0, lines)) << "the unreadable record's unsubscription";
        pass(0);
        if (retry == application::service::CompanyAccountFactory::cMaxSettingsRetries)
            break;
        client.run([&] { EXPECT_FALSE(account->arrived) << "retry " << retry; });
        pass(pause);
        pause *= 2;
    }
    EXPECT_GT(pause, hx::time::RetryBackOff::cLongestPauseMs);
    ASSERT_TRUE(client.answered(account));
    EXPECT_EQ(account->error, hx::sl_DataContentError);
    EXPECT_FALSE(account->object);
    pass(hx::time::RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(peer.lines(0).size(), lines) << "no lookup after the last";
}

// The connection changes while the retry waits: the find fails with the store's failure, and the
// caller asks again over the new connection.
TEST_F(CompanyAccountFind, AConnectionChangeWhileTheSettingsRetryWaitsFailsTheFind)
{
    peer.send(0, timedOut(subscriptionOf("CompanyAccountSettings~acme", 3)));
    ASSERT_TRUE(peer.waitForLines(0, 4));
    pass(0);
    client.run([&] { client.services.network->setConnected(false); });
    ASSERT_TRUE(client.answered(account));
    EXPECT_EQ(account->error, hx::sl_TimeOut);
    EXPECT_FALSE(account->object);
    pass(hx::time::RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(peer.lines(0).size(), 4u);
}

// A plain change that timed out goes out again alone: a retry with the rewrite of the expiring
// keys and their registration would send the whole record to every follower once more.
TEST_F(ServerObjectObserver, ATimedOutChangeBesideExpiringKeysGoesOutAgainAlone)
{
    push(R"(["$type","Inquiry"],["v","1"])");
    ASSERT_TRUE(client.answered(found));
    client.run([&] { object().setExpiringKey("here", "me"); });
    ASSERT_TRUE(peer.waitForLines(0, 5));
    peer.send(0, answer(3, "[]") + answer(4, "[]"));
    ASSERT_TRUE(client.eventually([&] { return object().writesAnswered(); }));
    client.run([&] { object().setPersistantKey("line", "1"); });
    ASSERT_TRUE(peer.waitForLines(0, 6));
    peer.send(0, timedOut(5));
    ASSERT_TRUE(client.eventually([&] { return object().changesNotYetSent(); }));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(0, 7));
    EXPECT_EQ(peer.lines(0)[6], call(6, "combine", R"(["Inquiry~1",[["line","1"]]])"));
    client.run([] {});
    EXPECT_EQ(peer.lines(0).size(), 7u) << peer.lines(0).back();
}

// A record under a lock code (a chat) writes through the lock code's call: its reconnect's
// rewrite of the expiring keys that timed out there still goes out again with its registration,
// or the customer's presence stays missing until the next reconnect.
TEST_F(ServerObjectObserver, ATimedOutRewriteUnderALockCodeGoesOutAgainWithItsRegistration)
{
    client.run([&] { observer->setLockCode("secret"); });
    const std::vector<std::string> after = reconnectWithExpiringKey();
    ASSERT_FALSE(after.empty());
    const unsigned subscription = test_support::callNumber(after[0]);
    peer.send(1, answer(subscription, R"([[["$type","Inquiry"],["v","2"]]])"));
    ASSERT_TRUE(peer.waitForLines(1, 5));
    EXPECT_NE(peer.lines(1)[4].find("combine_and_rm_w_lockCode"), std::string::npos) << peer.lines(1)[4];
    peer.send(1, answer(subscription + 1, "[]") + timedOut(subscription + 2));
    ASSERT_TRUE(takenTimeOuts(1));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(1, 7));
    EXPECT_EQ(peer.lines(1)[5],
              call(subscription + 3, "combine_and_rm_after_logoff", R"(["Inquiry~1","secret",[],["here"]])"));
    EXPECT_EQ(peer.lines(1)[6],
              call(subscription + 4, "combine_and_rm_w_lockCode", R"(["Inquiry~1","secret",[["here","me"]],[]])"));
}

// A reconnect's registration of the expiring keys that timed out, and a change that timed out
// before its retry: the retry still registers the keys, or the customer's presence outlives
// this client's log-off.
TEST_F(ServerObjectObserver, AChangeTimedOutBeforeTheRetryOfARegistrationLeavesTheRegistrationIn)
{
    const std::vector<std::string> after = reconnectWithExpiringKey();
    ASSERT_FALSE(after.empty());
    const unsigned subscription = test_support::callNumber(after[0]);
    peer.send(1, answer(subscription, R"([[["$type","Inquiry"],["v","2"]]])"));
    ASSERT_TRUE(peer.waitForLines(1, 5));
    peer.send(1, timedOut(subscription + 1) + answer(subscription + 2, "[]"));
    ASSERT_TRUE(client.eventually([&] { return object().writesAnswered(); }));
    client.run([&] { object().setPersistantKey("line", "1"); });
    ASSERT_TRUE(peer.waitForLines(1, 6));
    peer.send(1, timedOut(subscription + 3));
    ASSERT_TRUE(client.eventually([&] { return object().changesNotYetSent(); }));
    pass(StoreWriteRetry::cFirstPauseMs);
    ASSERT_TRUE(peer.waitForLines(1, 8));
    EXPECT_EQ(peer.lines(1)[6],
              call(subscription + 4, "combine_and_rm_after_logoff", R"(["Inquiry~1","",[],["here"]])"));
    EXPECT_EQ(peer.lines(1)[7], call(subscription + 5, "combine", R"(["Inquiry~1",[["line","1"]]])"));
}

// The store's answer to the plain find's settings lookup, and what the find then hands out: the
// account bound to no settings only for a record that does not exist. A store failure that says
// nothing of the record (a general error) handed the account out without its settings as well,
// as if the company had none; it now fails the find, so that the caller shows its error or asks
// again.
struct SettingsAnswer {
    const char* what;
    const char* error;   // the store's error ("[number,name]"), or none: an empty record
    hx::ErrorID failure; // NoError: the account comes, bound to no settings
};

class CompanyAccountSettingsAnswer : public CompanyAccountFind,
                                     public ::testing::WithParamInterface<SettingsAnswer> {};

TEST_P(CompanyAccountSettingsAnswer, OnlyAMissingRecordHandsTheAccountOutWithoutSettings)
{
    const SettingsAnswer& row = GetParam();
    const unsigned asked = subscriptionOf("CompanyAccountSettings~acme", 3);
    peer.send(0, row.error ? R"({"error":)" + std::string(row.error) + R"(,"id":["",)" + std::to_string(asked) + "]}\n"
                           : answer(asked, "[[]]"));
    if (row.failure == hx::NoError) {
        const unsigned record = subscriptionOf("CompanyAccount~acme", 4);
        peer.send(0, answer(record, R"([[["$type","CompanyAccount"],["$version","1.0"],)"
                                    R"(["CompanyAccountNameIdentity","CompanyAccountName~1234567890"]]])"));
    }
    ASSERT_TRUE(client.answered(account)) << row.what;
    EXPECT_EQ(account->error, row.failure) << row.what;
    client.run([&] {
        const auto* found = dynamic_cast<application::dm::CompanyAccount*>(account->object.get());
        EXPECT_EQ(bool(found), row.failure == hx::NoError) << row.what;
        EXPECT_FALSE(found && found->companySettings()) << row.what;
    });
}

INSTANTIATE_TEST_SUITE_P(StoreAnswers, CompanyAccountSettingsAnswer,
                         ::testing::Values(SettingsAnswer{"an empty record", nullptr, hx::NoError},
                                           SettingsAnswer{"a general error", R"([100000,"sl_GeneralException"])",
                                                          hx::sl_GeneralException}));

} // namespace
