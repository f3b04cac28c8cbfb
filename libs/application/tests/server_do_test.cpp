// The server record object: local changes with their transactions, lifecycles and pending
// sets, the merge of server values, the acknowledgement of pushes, composed keys, and typed
// and compressed values (bad texts leave the output alone).
#include "domainmodel/ServerDO.h"

#include "support/Worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using application::dm::ServerDO;
using Values = ServerDO::Values;
using Keys = ServerDO::Keys;

namespace {

// A counted value type with its own serialization, as the domain's value types have.
struct Count : hx::smart_ptr::Obj {
    void serialize(sl::Message& message) const { message.WriteSignedInt(value); }
    void deserialize(sl::Message& message) { message.ReadSignedInt(value); }
    int value = 0;
};

struct ChangeCounter : hx::delegate::CallBack {
    void onChange() { ++changes; }
    int changes = 0;
};

// A record on a worker thread, where its change announcements are delivered.
class ServerDOTest : public ::testing::Test {
protected:
    ServerDOTest()
    {
        worker.run([&] {
            record = new ServerDO;
            record->getChangeEvent().connect(&counter, &ChangeCounter::onChange);
        });
    }
    ~ServerDOTest() override
    {
        worker.run([&] {
            record->getChangeEvent().disconnect(&counter);
            record.reset();
        });
    }
    // The announcements one step makes, and the transactions it counts.
    std::pair<int, uint32_t> step(const std::function<void(ServerDO&)>& change)
    {
        int changes = 0;
        uint32_t transactions = 0;
        worker.run([&] {
            counter.changes = 0;
            transactions = record->currentTransaction();
            change(*record);
        });
        worker.run([&] {
            changes = counter.changes;
            transactions = record->currentTransaction() - transactions;
        });
        return {changes, transactions};
    }
    std::set<std::string> set(std::initializer_list<std::string> keys) { return keys; }

    test_support::Worker worker{"record"};
    ChangeCounter counter;
    SmartPtr<ServerDO> record;
};

TEST_F(ServerDOTest, LocalChangesCountTransactionsAndStayPending)
{
    using Step = std::pair<int, uint32_t>;
    EXPECT_EQ(step([](ServerDO& r) { r.setPersistantKey("p", "1"); }), Step(1, 1));
    EXPECT_EQ(step([](ServerDO& r) { r.setPersistantKey("p", "1"); }), Step(0, 0));
    EXPECT_EQ(step([](ServerDO& r) { r.setExpiringKey("p", "1"); }), Step(1, 0)); // lifecycle only
    EXPECT_EQ(step([](ServerDO& r) { r.setExpiringKey("e", "2"); }), Step(1, 1));
    EXPECT_EQ(step([](ServerDO& r) { r.setKey("n", "3"); }), Step(1, 1));
    worker.run([&] {
        EXPECT_EQ(record->pendingSetKeys(), set({"e", "n", "p"}));
        EXPECT_EQ(record->lifecycleChangedKeys(), set({"e", "p"}));
        EXPECT_EQ(record->getPersistantValues(), (Values{{"n", "3"}}));
        EXPECT_TRUE(record->changesNotYetSent());
    });
    EXPECT_EQ(step([](ServerDO& r) { r.eraseKey("never"); }), Step(0, 0));
    EXPECT_EQ(step([](ServerDO& r) { r.eraseKey("n"); }), Step(1, 1));
    worker.run([&] {
        EXPECT_EQ(record->pendingSetKeys(), set({"e", "p"}));
        EXPECT_EQ(record->pendingEraseKeys(), set({"n"}));
        record->setKey("n", "again");
        EXPECT_TRUE(record->pendingEraseKeys().empty());

        Values values{{"p", "kept"}};
        Keys erased, lifecycle, expiring;
        record->appendPendingTransactions(&values, &erased, &lifecycle);
        EXPECT_EQ(values, (Values{{"e", "2"}, {"n", "again"}, {"p", "kept"}}));
        EXPECT_EQ(lifecycle, (Keys{"e", "p"}));
        Values expiringValues;
        record->appendExpiringKeyValues(&expiringValues, &expiring);
        EXPECT_EQ(expiring, (Keys{"e", "p"}));

        // Only the acknowledgement of the latest transaction clears the pending keys.
        record->clearTransactions(record->currentTransaction() - 1);
        EXPECT_FALSE(record->pendingSetKeys().empty());
        record->clearTransactions(record->currentTransaction());
        EXPECT_TRUE(record->pendingSetKeys().empty() && record->lifecycleChangedKeys().empty());
    });
    // An expiring key erased enters the lifecycle-changed keys and counts once for it.
    EXPECT_EQ(step([](ServerDO& r) { r.eraseKey("e"); }), Step(1, 2));
    worker.run([&] { EXPECT_EQ(record->lifecycleChangedKeys(), set({"e"})); });
}

TEST_F(ServerDOTest, WritesCountAsAnsweredOnlyOnceTheStoreAnsweredTheLatestPush)
{
    worker.run([&] {
        EXPECT_TRUE(record->writesAnswered()) << "nothing written";
        record->setPersistantKey("p", "1");
        EXPECT_FALSE(record->writesAnswered()) << "not pushed";
        record->setPushedTransaction(record->currentTransaction());
        EXPECT_FALSE(record->writesAnswered()) << "pushed, not answered";
        record->clearTransactions(record->currentTransaction());
        EXPECT_TRUE(record->writesAnswered());
        record->eraseKey("p");
        record->setPushedTransaction(record->currentTransaction());
        record->clearTransactions(record->currentTransaction() - 1);
        EXPECT_FALSE(record->writesAnswered()) << "only an older push answered";
    });
}

TEST_F(ServerDOTest, ServerValuesMergeUnderPendingLocalChanges)
{
    worker.run([&] {
        record->combine(Values{{"a", "1"}, {"b", "2"}, {"gone", "x"}}, "1.0");
        record->setExpiringKey("gone", "x");
        record->eraseKey("b");
        record->setPersistantKey("mine", "local");
    });
    using Step = std::pair<int, uint32_t>;
    EXPECT_EQ(step([](ServerDO& r) { r.combine(Values{{"a", "1"}, {"b", "2"}, {"mine", "server"}}, ""); }),
              Step(1, 0));
    worker.run([&] {
        EXPECT_EQ(record->get(), (Keys{"a", "mine"})); // "gone" went, "b" stays erased
        EXPECT_EQ(record->get("mine"), "local");
        EXPECT_EQ(record->lifecycles().count("gone"), 0u);
    });
    EXPECT_EQ(step([](ServerDO& r) { r.combine(Values{{"a", "1"}}, ""); }), Step(0, 0));
}

TEST_F(ServerDOTest, AReaderLearnsTheKeysChangedSinceItsRevisionUntilTheRecordForgetsThem)
{
    worker.run([&] {
        const auto changedSince = [&](uint64_t revision) {
            std::set<std::string> keys;
            return record->keysChangedSince(revision, &keys) ? keys : set({"(forgotten)"});
        };
        record->combine(Values{{"a", "1"}, {"b", "2"}, {"c", "3"}}, "1.0");
        const uint64_t read = record->valuesRevision();
        EXPECT_EQ(changedSince(read), set({}));
        record->setPersistantKey("d", "4");
        record->setPersistantKey("a", "1"); // unchanged
        record->eraseKey("b");
        record->combine(Values{{"a", "1"}, {"c", "new"}, {"d", "4"}, {"e", "5"}}, "");
        EXPECT_EQ(changedSince(read), set({"b", "c", "d", "e"}));
        EXPECT_EQ(changedSince(0), set({"a", "b", "c", "d", "e"}));

        // Many single changes: the oldest are forgotten, the latest still known.
        const uint64_t beforeMany = record->valuesRevision();
        for (int n = 0; n < 40; ++n)
            record->setPersistantKey("k" + std::to_string(n), "x");
        EXPECT_EQ(changedSince(beforeMany), set({"(forgotten)"}));
        EXPECT_EQ(changedSince(record->valuesRevision() - 2), set({"k38", "k39"}));

        // One merge changing more keys than are remembered makes every reader read it whole.
        const uint64_t beforeMerge = record->valuesRevision();
        Values many;
        for (int n = 0; n < 40; ++n)
            many["m" + std::to_string(n)] = "y";
        record->combine(many, "");
        EXPECT_EQ(changedSince(beforeMerge), set({"(forgotten)"}));
        EXPECT_EQ(changedSince(record->valuesRevision()), set({}));
    });
}

TEST_F(ServerDOTest, SyncStateAnnouncesOnlyChanges)
{
    using Step = std::pair<int, uint32_t>;
    EXPECT_EQ(step([](ServerDO& r) { r.addState(1); }), Step(1, 0));
    EXPECT_EQ(step([](ServerDO& r) { r.addState(1); }), Step(0, 0));
    EXPECT_EQ(step([](ServerDO& r) { r.addState(2); }), Step(1, 0));
    EXPECT_EQ(step([](ServerDO& r) { r.removeState(1); }), Step(1, 0));
    worker.run([&] { EXPECT_EQ(record->syncState(), 2u); });
}

TEST(ServerDOKeys, ComposedKeysEscapeTheirTildes)
{
    EXPECT_EQ(ServerDO::createKey("a~b", "c"), "a{TILDE}b~c");
    EXPECT_EQ(ServerDO::createKey("x", "y~z", "w"), "x~y{TILDE}z~w");
    EXPECT_EQ(ServerDO::splitKey("a{TILDE}b~c"), (Keys{"a~b", "c"}));
    EXPECT_EQ(ServerDO::partFromKey("a{TILDE}b~c", 0), "a~b");
    EXPECT_EQ(ServerDO::partFromKey("a{TILDE}b~c", 2), "");
    EXPECT_EQ(ServerDO::splitKey(""), (Keys{""}));
    EXPECT_EQ(ServerDO::splitKey(" a\t~~\r\nb \n"), (Keys{"a", "", "b"}));
}

TEST(ServerDOValues, TypedAndCompressedValuesReadBackAndBadTextsLeaveTheOutput)
{
    SmartPtr<ServerDO> record(new ServerDO);
    const std::map<std::string, int> counts{{"x", 1}, {"y", 2}};
    record->setPersistantKeyAsValue("counts", counts);
    record->setPersistantKeyAsCompressedValue("packed", counts);
    record->setPersistantKey("bad", "{not json");
    record->setPersistantKey("text", R"(["seven"])");
    record->setPersistantKey("w1", "[1]");
    record->setPersistantKey("w2", "[2]");

    std::map<std::string, int> read;
    EXPECT_EQ(record->getAsValue(&read, "counts"), counts);
    int number = 42;
    EXPECT_EQ(record->getAsValue(&number, "bad"), 42);
    EXPECT_EQ(record->getAsValue(&number, "text"), 42);
    EXPECT_EQ(record->getAsValue(&number, "absent"), 42);
    EXPECT_EQ(record->getAsValue(&number, "absent", 7), 7);
    EXPECT_FALSE(record->getAsValue<Count>("absent"));
    EXPECT_EQ(record->getAsValue<Count>("w2")->value, 2);
    EXPECT_EQ(record->getAsValue<Count>("bad")->value, 0);
    const auto all = record->getAsValues<Count>("w?");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->value + all[1]->value, 3);

    std::unique_ptr<std::map<std::string, int>> unpacked(record->getAsUncompressedValue<std::map<std::string, int>>("packed"));
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(*unpacked, counts);
    EXPECT_EQ(record->getAsUncompressedValue<int>("bad"), nullptr);
    EXPECT_EQ(record->getAsUncompressedValue<int>("counts"), nullptr);
    EXPECT_EQ(record->getAsUncompressedValue<int>("absent"), nullptr);
}

} // namespace
