// The server-object repository and its observers against the test server's key-value store:
// creation writes the type word and version before it subscribes, the cache answers without
// asking the store, finds that wait share one subscription, failed finds leave nothing
// behind, list finds, removal makes objects stale, local changes are pushed by lifecycle and
// reach a second client, a lost connection drops the expiring keys and a reconnection writes
// them again and resubscribes, and the object hears how the store answered its pushes. Over a
// scripted store: what each view of a list find answers for a member found, one the store does
// not hold and one it did not send.
#include "service/ServerDO_Repository.h"

#include "support/DistributedFixture.h"
#include "support/TwoObjectClients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using application::dm::Identity;
using service::KeyValueService;
using test_support::ObjectClient;
using test_support::record;
using test_support::syncState;
using Fields = KeyValueService::FieldMap;
using Ids = std::vector<std::string>;

namespace {

const application::dm::ServerDO::SyncState cLive = 3;

class ServerObjectRepository : public test_support::TwoObjectClients {
protected:
    // The calls of one method the store received so far whose params begin with the text.
    size_t received(const std::string& method, const std::string& params)
    {
        const std::string head = R"("method":"server/kvs::)" + method + R"(","params":)" + params;
        const std::vector<std::string> lines = server.logged("received");
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(head) != std::string::npos; });
    }
    // Waits until the store received that many such calls.
    bool receivedEventually(size_t count, const std::string& method, const std::string& params)
    {
        return a.eventually([&] { return received(method, params) >= count; });
    }
};

TEST_F(ServerObjectRepository, CreateWritesTypeAndVersionThenSubscribesAndTheCacheAnswersAfterwards)
{
    auto created = a.answer(), again = a.answer(), found = a.answer();
    int configured = 0;
    a.run([&] {
        a.repository().create(
            std::string("Inquiry"), std::string("1"), std::string(),
            [&configured](const SmartPtr<application::dm::ServerDO>& object) {
                ++configured;
                object->setPersistantKey("p", "1");
            },
            a.onSuccess(created), a.onFailure(created));
    });
    ASSERT_TRUE(a.answered(created));
    const std::vector<std::string> lines = server.logged("received");
    const auto write = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(R"(kvs::combine_and_rm_w_lockCode","params":["Inquiry~1","",[["$type","Inquiry"],["$version","2.1"]],[]])") !=
               std::string::npos;
    });
    const auto subscription = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(R"(kvs::subscribe","params":["Inquiry~1"])") != std::string::npos;
    });
    EXPECT_TRUE(write < subscription && subscription != lines.end());
    a.run([&] {
        ASSERT_TRUE(created->object);
        EXPECT_EQ(created->object->getType(), "Inquiry");
        EXPECT_EQ(created->object->getIdentity(), "Inquiry~1");
        EXPECT_TRUE(created->object->creationDone());
        EXPECT_EQ(created->object->objectRepository(), a.objects);
        EXPECT_EQ(syncState(created->object), cLive);
        EXPECT_EQ(record(created->object).get("p"), "1");
    });
    EXPECT_EQ(configured, 1);
    // The configured value leaves with the first push.
    ASSERT_TRUE(a.recordEventually("Inquiry~1", [](const Fields& fields) { return fields.count("p"); }));
    EXPECT_EQ(a.record("Inquiry~1"), (Fields{{"$type", "Inquiry"}, {"$version", "2.1"}, {"p", "1"}}));

    // From the cache: posted, the same object, nothing asked of the store; the lock code and
    // configure of a creation are not looked at.
    a.run([&] {
        a.repository().create(
            Identity("Inquiry~1"), "other",
            [](const SmartPtr<application::dm::ServerDO>&) { ADD_FAILURE() << "configured twice"; },
            a.onSuccess(again), a.onFailure(again));
        a.repository().find(Identity("Inquiry~1"), a.onSuccess(found), a.onFailure(found));
        EXPECT_FALSE(again->arrived || found->arrived);
    });
    ASSERT_TRUE(a.answered(again) && a.answered(found));
    a.run([&] {
        EXPECT_EQ(again->object.get(), created->object.get());
        EXPECT_EQ(found->object.get(), created->object.get());
    });
    EXPECT_EQ(received("subscribe", R"(["Inquiry~1")"), 1u);
    EXPECT_EQ(received("combine_and_rm_w_lockCode", R"(["Inquiry~1")"), 1u);

    // A counter is incremented by the store; the object learns of it from its subscription.
    int counted = 0;
    auto refused = a.answer();
    a.run([&] {
        a.repository().increment(Identity("Inquiry~1"), "n", 5, [&counted](int value) { counted = value; },
                                 a.onFailure(refused));
    });
    ASSERT_TRUE(a.eventually([&] { return counted == 5 && record(created->object).get("n") == "5"; }));
}

TEST_F(ServerObjectRepository, FindsThatWaitTogetherShareOneSubscriptionAndAreAnsweredInOrder)
{
    write("Inquiry~2", Fields{{"$type", "Inquiry"}, {"$version", "2.0"}, {"$other", "x"}, {"a$b", "kept"}});
    auto first = a.answer(), second = a.answer();
    a.run([&] {
        a.repository().find("Inquiry", "2", a.onSuccess(first), a.onFailure(first));
        a.repository().find("Inquiry", "2", a.onSuccess(second), a.onFailure(second));
    });
    ASSERT_TRUE(a.answered(first) && a.answered(second));
    a.run([&] {
        ASSERT_TRUE(first->object);
        EXPECT_EQ(first->object.get(), second->object.get());
        EXPECT_LT(first->order, second->order);
        // Store keys stay in the store layer; a "$" inside a key is an ordinary character.
        EXPECT_EQ(record(first->object).get(), (application::dm::ServerDO::Keys{"a$b"}));
    });
    EXPECT_EQ(received("subscribe", R"(["Inquiry~2")"), 1u);
}

// Each failure answers the caller once, posted, and a failed find leaves no cache entry: the
// next find subscribes again.
TEST_F(ServerObjectRepository, FailedFindsAreAnsweredOnceAndLeaveNoCacheEntry)
{
    write("Inquiry~stranger", Fields{{"$type", "Stranger"}});
    struct Case {
        std::string identity;
        hx::ErrorID error;
        size_t subscriptions; // of that identity after two finds
    };
    const std::vector<Case> cases = {
        {"", hx::hx_WrongName, 0},
        {"Inquiry~missing", hx::sl_UnknownType, 2},  // the store answers an empty record
        {"Inquiry~stranger", hx::sl_UnknownType, 2}, // "$type" without creator
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            auto failed = a.answer();
            a.run([&] {
                a.repository().find(Identity(c.identity), a.onSuccess(failed), a.onFailure(failed));
                EXPECT_FALSE(failed->arrived);
            });
            ASSERT_TRUE(a.answered(failed)) << c.identity;
            EXPECT_EQ(failed->error, c.error) << c.identity;
            a.run([&] { EXPECT_FALSE(failed->object); });
        }
        if (!c.identity.empty()) {
            EXPECT_EQ(received("subscribe", "[\"" + c.identity + "\"]"), c.subscriptions) << c.identity;
        }
    }
}

TEST_F(ServerObjectRepository, AListFindAnswersEachDistinctIdentityOnceAndLeavesOutFailures)
{
    write("Inquiry~3", Fields{{"$type", "Inquiry"}});
    using List = SmartPtr<ObjectClient::Repository::CountedObjectList>;
    std::vector<List> lists;
    const auto collect = [&lists](const List& list) { lists.push_back(list); };
    a.run([&] {
        a.repository().find(ObjectClient::Repository::Identities(), collect);
        a.repository().find(ObjectClient::Repository::Identities{"Inquiry~3", "Inquiry~3", "Inquiry~gone", ""},
                            collect);
        EXPECT_TRUE(lists.empty());
    });
    ASSERT_TRUE(a.eventually([&] { return lists.size() == 2; }));
    a.run([&] {
        EXPECT_TRUE(lists[0]->empty());
        ASSERT_EQ(lists[1]->size(), 1u);
        EXPECT_EQ(lists[1]->front()->getIdentity(), "Inquiry~3");
        lists.clear();
    });
    EXPECT_EQ(received("subscribe", R"(["Inquiry~3"])"), 1u);
}

// A removal ends both clients' copies (locally, and by 100417 from the store); the next find
// does not answer from the cache but subscribes afresh; the shutdown of the cache reaches the
// objects whose entries were replaced too.
TEST_F(ServerObjectRepository, RemovedObjectsTurnStaleAndAreLookedUpAfresh)
{
    auto created = a.answer(), theirs = b.answer(), removed = a.answer();
    a.run([&] { a.repository().create(Identity("Inquiry~4"), "", a.onSuccess(created), a.onFailure(created)); });
    ASSERT_TRUE(a.answered(created));
    b.run([&] { b.repository().find("Inquiry", "4", b.onSuccess(theirs), b.onFailure(theirs)); });
    ASSERT_TRUE(b.answered(theirs));
    b.run([&] { ASSERT_EQ(syncState(theirs->object), cLive); });

    bool done = false;
    a.run([&] {
        a.repository().remove({"Inquiry~4"}, [&done] { done = true; }, a.onFailure(removed));
        EXPECT_EQ(syncState(created->object), 0u);
    });
    ASSERT_TRUE(a.eventually([&] { return done; }));
    ASSERT_TRUE(b.eventually([&] { return syncState(theirs->object) == 0; }));

    // Created anew: a new object from a new subscription.
    auto recreated = a.answer();
    a.run([&] { a.repository().create(Identity("Inquiry~4"), "", a.onSuccess(recreated), a.onFailure(recreated)); });
    ASSERT_TRUE(a.answered(recreated));
    a.run([&] {
        ASSERT_TRUE(recreated->object);
        EXPECT_NE(recreated->object.get(), created->object.get());
        EXPECT_EQ(syncState(recreated->object), cLive);
    });
    EXPECT_EQ(received("subscribe", R"(["Inquiry~4"])"), 3u);

    // Removed while the observer still waits for the store: a find fails with 100417 and
    // drops the entry, a creation fails the same way and keeps it.
    write("Inquiry~5", Fields{{"$type", "Inquiry"}});
    auto waiting = a.answer(), findAfter = a.answer(), createAfter = a.answer();
    a.run([&] {
        a.repository().find("Inquiry", "5", a.onSuccess(waiting), a.onFailure(waiting));
        a.repository().remove({"Inquiry~5"}, {}, {});
        a.repository().find("Inquiry", "5", a.onSuccess(findAfter), a.onFailure(findAfter));
        a.repository().create(Identity("Inquiry~5"), "", a.onSuccess(createAfter), a.onFailure(createAfter));
    });
    ASSERT_TRUE(a.answered(findAfter) && a.answered(createAfter) && a.answered(waiting));
    EXPECT_EQ(findAfter->error, hx::dl_KeyRemoved);
    EXPECT_EQ(createAfter->error, hx::dl_KeyRemoved);

    std::vector<ObjectClient::Object> held;
    a.run([&] {
        held = {created->object, recreated->object};
        delete a.objects;
        a.objects = nullptr;
        for (const auto& object : held)
            EXPECT_TRUE(object->shutdownBegun());
        held.clear();
    });
}

// Local changes leave by lifecycle (expiring keys registered for removal at logoff, values by
// the lock-code call), the other client sees them and the first sees the other's; a lost
// connection drops the expiring keys from the other's copy, creation meanwhile fails, and the
// reconnection writes them again (value and logoff list) and subscribes anew.
TEST_F(ServerObjectRepository, ChangesReachTheOtherClientAndAReconnectionRestoresTheExpiringKeys)
{
    auto mine = a.answer(), theirs = b.answer();
    a.run([&] { a.repository().create(Identity("Inquiry~6"), "L", a.onSuccess(mine), a.onFailure(mine)); });
    ASSERT_TRUE(a.answered(mine));
    a.run([&] {
        record(mine->object).setExpiringKey("e", "2");
        record(mine->object).setPersistantKey("p", "1");
    });
    ASSERT_TRUE(receivedEventually(1, "combine_and_rm_w_lockCode", R"(["Inquiry~6","L",[["e","2"],["p","1"]],[]])"));
    EXPECT_EQ(received("combine_and_rm_after_logoff", R"(["Inquiry~6","L",[],["e"]])"), 1u);
    ASSERT_TRUE(a.eventually([&] { return record(mine->object).pendingSetKeys().empty(); }));

    b.run([&] { b.repository().find_w_lockCode("Inquiry", "6", "L", b.onSuccess(theirs), b.onFailure(theirs)); });
    ASSERT_TRUE(b.answered(theirs));
    b.run([&] {
        EXPECT_EQ(record(theirs->object).get("e"), "2");
        record(theirs->object).setPersistantKey("q", "3");
    });
    ASSERT_TRUE(a.eventually([&] { return record(mine->object).get("q") == "3"; }));

    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(b.eventually([&] { return !record(theirs->object).get().empty() && record(theirs->object).get("e").empty(); }));
    b.run([&] { EXPECT_EQ(record(theirs->object).get(), (application::dm::ServerDO::Keys{"p", "q"})); });
    ASSERT_TRUE(a.eventually([&] { return syncState(mine->object) == 1; }));
    auto offline = a.answer();
    a.run([&] { a.repository().create(Identity("Inquiry~7"), "", a.onSuccess(offline), a.onFailure(offline)); });
    ASSERT_TRUE(a.answered(offline));
    EXPECT_EQ(offline->error, hx::sl_ConnectionClosed);

    a.run([&] { a.services.network->setConnected(true); });
    ASSERT_TRUE(b.eventually([&] { return record(theirs->object).get("e") == "2"; }));
    ASSERT_TRUE(a.eventually([&] { return syncState(mine->object) == cLive; }));
    // Every announced change of the connection while it works pushes once more, so a loaded
    // machine may see the forced push twice; the subscription opens once.
    EXPECT_GE(received("combine_and_rm_w_lockCode", R"(["Inquiry~6","L",[["e","2"]],[]])"), 1u);
    EXPECT_GE(received("combine_and_rm_after_logoff", R"(["Inquiry~6","L",[],["e"]])"), 2u);
    EXPECT_EQ(received("subscribe_w_lockCode", R"(["Inquiry~6","L"])"), 3u); // a twice, b once
}

// A creation that meets the observer of an unanswered find writes the identity's type word
// and its creator's version, never the find's placeholder, so that later finds can make it.
TEST_F(ServerObjectRepository, ACreationMeetingAWaitingFindWritesTheRealTypeWord)
{
    auto found = a.answer(), created = a.answer(), later = b.answer();
    a.run([&] {
        a.repository().find("Inquiry", "8", a.onSuccess(found), a.onFailure(found));
        a.repository().create(Identity("Inquiry~8"), "", a.onSuccess(created), a.onFailure(created));
    });
    ASSERT_TRUE(a.answered(found) && a.answered(created));
    EXPECT_EQ(a.record("Inquiry~8"), (Fields{{"$type", "Inquiry"}, {"$version", "2.1"}}));
    b.run([&] { b.repository().find("Inquiry", "8", b.onSuccess(later), b.onFailure(later)); });
    ASSERT_TRUE(b.answered(later));
    b.run([&] { EXPECT_TRUE(later->object && later->object->getType() == "Inquiry"); });
}

// A record type that is read once is unsubscribed right after its first answer.
TEST_F(ServerObjectRepository, ARecordReadOnceIsUnsubscribedAfterItsFirstAnswer)
{
    write("Archive~1", Fields{{"$type", "Archive"}, {"v", "1"}});
    auto found = a.answer();
    a.run([&] { a.repository().find("Archive", "1", a.onSuccess(found), a.onFailure(found)); });
    ASSERT_TRUE(a.answered(found));
    ASSERT_TRUE(receivedEventually(1, "unsubscribe", R"(["Archive~1"])"));
    a.record("Archive~1"); // the unsubscription has been served before this
    write("Archive~1", Fields{{"v", "2"}});
    EXPECT_EQ(a.record("Archive~1").at("v"), "2");
    a.run([&] { EXPECT_EQ(record(found->object).get("v"), "1"); });
}

// A record that hears how the store answered its pushes.
class AnsweredRecord : public test_support::Inquiry {
public:
    static std::string type() { return "Answered"; }
    std::string getType() const override { return type(); }
    void onPushAnswered(hx::ErrorID error) override { answers.push_back(error); }
    std::vector<hx::ErrorID> answers;
};

// The object learns of every push of its changes: acknowledged once its keys are no longer
// pending, or refused at once while the store cannot be reached.
TEST_F(ServerObjectRepository, TheObjectHearsThatItsPushWasAcknowledgedOrCouldNotBeSent)
{
    a.run([&] { a.repository().creator()->registerType<AnsweredRecord>(); });
    auto made = a.answer();
    a.run([&] { a.repository().create(Identity("Answered~1"), "", a.onSuccess(made), a.onFailure(made)); });
    ASSERT_TRUE(a.answered(made));
    const auto answers = [&] { return dynamic_cast<AnsweredRecord&>(record(made->object)).answers; };
    a.run([&] { record(made->object).setPersistantKey("p", "1"); });
    ASSERT_TRUE(a.eventually([&] { return record(made->object).pendingSetKeys().empty(); }));
    a.run([&] { EXPECT_EQ(answers(), std::vector<hx::ErrorID>{hx::NoError}); });

    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(a.eventually([&] { return !a.kv->isWorking(); }));
    a.run([&] { record(made->object).setPersistantKey("p", "2"); });
    EXPECT_TRUE(a.eventually([&] { return answers().size() > 1u && answers().back() == hx::sl_NotConnectedToServer; }));
}

// The list finds over a scripted store, with one member answered as the row says and one sent:
// the plain find answers what was found, the find with missing members names only the records
// the store does not hold, and the find with failures names every failed member with its code.
const char* const cSentRecord = R"([[["$type","Inquiry"],["$version","2.1"]]])";

struct MemberAnswer {
    const char* name;
    hx::ErrorID storeFailure; // 0: the store sends the reply below
    const char* storeReply;
    hx::ErrorID failure; // 0: found
    bool missing;
};

void PrintTo(const MemberAnswer& row, std::ostream* out)
{
    *out << row.name;
}

class ListFindViews : public ::testing::Test,
                      protected test_support::DistributedFixture,
                      public ::testing::WithParamInterface<MemberAnswer> {
protected:
    using Repository = application::service::DO_Repository;
    using List = SmartPtr<Repository::ObjectList>;

    ListFindViews()
    {
        run([this] { objects->serverObjects()->creator()->registerType<test_support::Inquiry>(); });
    }
    ~ListFindViews() override
    {
        run([this] { rpc->calls.clear(); });
    }
    // Answers every subscription: the member as the row says, any other with a record.
    void answerSubscriptions(const MemberAnswer& row)
    {
        settle();
        run([&] {
            // A failed subscription is withdrawn, which adds a call.
            const std::vector<test_support::ScriptedRpc::Call> calls = rpc->calls;
            for (const auto& call : calls) {
                if (call.method != "kvs::subscribe")
                    continue;
                if (call.params != R"(["Inquiry~member"])")
                    call.success(cSentRecord);
                else if (row.storeFailure)
                    call.failure(row.storeFailure);
                else
                    call.success(row.storeReply);
            }
        });
        settle();
    }
    static Ids identitiesOf(const List& list)
    {
        Ids identities;
        for (const auto& object : *list)
            identities.push_back(object->getIdentity());
        std::sort(identities.begin(), identities.end());
        return identities;
    }

};

TEST_P(ListFindViews, EachViewAnswersOnceWithTheMembersItSpeaksOf)
{
    const MemberAnswer& row = GetParam();
    std::vector<Ids> found(3);
    Repository::MissingKeys missing;
    application::service::FailedKeys failed;
    int answers = 0;
    run([&] {
        const Repository::Identities members{"Inquiry~member", "Inquiry~sent"};
        objects->findOnServer(members, [&](const List& list) {
            ++answers;
            found[0] = identitiesOf(list);
        });
        objects->findOnServerWithMissing(members, [&](const List& list, const Repository::MissingKeys& keys) {
            ++answers;
            found[1] = identitiesOf(list);
            missing = keys;
        });
        objects->findOnServerWithFailures(members, [&](const List& list, const application::service::FailedKeys& keys) {
            ++answers;
            found[2] = identitiesOf(list);
            failed = keys;
        });
    });
    answerSubscriptions(row);
    run([&] {
        EXPECT_EQ(answers, 3);
        const Ids expected = row.failure ? Ids{"Inquiry~sent"} : Ids{"Inquiry~member", "Inquiry~sent"};
        EXPECT_EQ(found, std::vector<Ids>(3, expected));
        EXPECT_EQ(missing, row.missing ? Repository::MissingKeys{"Inquiry~member"} : Repository::MissingKeys());
        application::service::FailedKeys expectedFailures;
        if (row.failure)
            expectedFailures.emplace("Inquiry~member", row.failure);
        EXPECT_EQ(failed, expectedFailures);
    });
}

INSTANTIATE_TEST_SUITE_P(
    StoreAnswers, ListFindViews,
    ::testing::Values(MemberAnswer{"Found", hx::NoError, cSentRecord, hx::NoError, false},
                      MemberAnswer{"NoRecord", hx::NoError, "[[]]", hx::sl_UnknownType, true},
                      MemberAnswer{"KeyRemoved", hx::dl_KeyRemoved, "", hx::dl_KeyRemoved, true},
                      MemberAnswer{"DoesNotExist", hx::hx_DoesNotExists, "", hx::hx_DoesNotExists, true},
                      MemberAnswer{"TimedOut", hx::sl_TimeOut, "", hx::sl_TimeOut, false},
                      MemberAnswer{"Unreadable", hx::sl_DataContentError, "", hx::sl_DataContentError, false}),
    [](const ::testing::TestParamInfo<MemberAnswer>& info) { return std::string(info.param.name); });

} // namespace
