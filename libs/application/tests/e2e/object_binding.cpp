// Binding and observation of server records against the test connection server, run as the
// command of `testing/connection-server run -- …`: client B makes and changes the records,
// client A holds them in a distributed object through the binders of a repository lookup, or
// watches them with an observer. A's handler runs once per emitted (merged) announcement of the
// record, a failed lookup empties the holder with one handler run at once and one from the
// queue, answers after the holder's shutdown change nothing, and observers run on the
// announcing thread until they report done or A's repository shuts down.
#include "domainmodel/DO_Binder.h"
#include "domainmodel/DO_Observer.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/ServerDO.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

using application::dm::DO_Binder;
using application::dm::DO_Observer;
using application::dm::DomainObject;
using application::dm::Identity;
using test_support::ObjectClient;
using test_support::record;

namespace {

// A followed record that counts the change announcements asked of it, merged or not.
class Ticket : public application::dm::ServerDO {
public:
    static std::string type() { return "Ticket"; }
    std::string getType() const override { return type(); }
    void notifyChange() override
    {
        ++asked;
        ServerDO::notifyChange();
    }
    int asked = 0;
};

// A distributed object of client A that holds one record and follows its changes.
class Holder : public application::dm::DistributedDO {
public:
    struct Run {
        bool held;
        pthread_t thread;
    };
    static std::string type() { return "Holder"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message&) const override {}
    void onRecordChanged() { runs.push_back({bool(record), pthread_self()}); }

    SmartPtr<DomainObject> record;
    std::vector<Run> runs;
};

// Counts the announcements a record emits on A.
struct Tally : hx::delegate::CallBack {
    void count() { ++emitted; }
    int emitted = 0;
};

// One lookup of A answered to the holder's binders: the code of a failure and the handler
// runs that the answer made inside itself.
struct Lookup {
    bool arrived = false;
    hx::ErrorID error = hx::ErrorID(0);
    size_t runsInside = 0;
};

class ConnectionServerBinding : public test_support::TwoClientsOnTheServer<ObjectClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        if (HasFatalFailure())
            return;
        for (ObjectClient* client : {&a, &b})
            client->run([client] { client->repository().creator()->registerType<Ticket>(); });
        a.run([&] {
            holder = new Holder;
            home = pthread_self();
        });
    }
    void TearDown() override
    {
        a.run([&] {
            tally.disconnect_all();
            if (holder)
                holder->onShutdownBegin();
            holder.reset();
        });
    }

    // B's new record Ticket~name.
    ObjectClient::AnswerPtr created(const std::string& name)
    {
        auto made = b.answer();
        b.run([&] { b.repository().create<Ticket>(name, "", b.onSuccess(made), b.onFailure(made)); });
        EXPECT_TRUE(b.answered(made));
        EXPECT_TRUE(made->object) << made->error;
        return made;
    }
    // A's plain lookup of Ticket~name.
    ObjectClient::AnswerPtr foundOnA(const std::string& name)
    {
        auto found = a.answer();
        a.run([&] { a.objects->findOnServer(Identity("Ticket~" + name), a.onSuccess(found), a.onFailure(found)); });
        EXPECT_TRUE(a.answered(found));
        EXPECT_TRUE(found->object) << found->error;
        return found;
    }
    // Starts, on A's worker, A's lookup of Ticket~name with the holder's binders as answers;
    // a record found is tallied before the binder takes it.
    std::shared_ptr<Lookup> lookUp(const std::string& name)
    {
        auto lookup = std::make_shared<Lookup>();
        const SmartPtr<Holder> owner = holder;
        const auto exchange = DO_Binder::bindExchangeAndSubscribeDO(&owner->record, owner.get(), &Holder::onRecordChanged);
        const auto clear = DO_Binder::bindClearAndUnsubscribeDO(&owner->record, owner.get(), &Holder::onRecordChanged);
        Tally* counting = &tally;
        a.objects->findOnServer(
            Identity("Ticket~" + name),
            [lookup, owner, exchange, counting](const SmartPtr<DomainObject>& found) {
                found->getChangeEvent().connect(counting, &Tally::count);
                const size_t before = owner->runs.size();
                exchange(found);
                lookup->runsInside = owner->runs.size() - before;
                lookup->arrived = true;
            },
            [lookup, owner, clear](hx::ErrorID error) {
                const size_t before = owner->runs.size();
                clear(error);
                lookup->runsInside = owner->runs.size() - before;
                lookup->error = error;
                lookup->arrived = true;
            });
        return lookup;
    }
    std::shared_ptr<Lookup> lookedUp(const std::string& name)
    {
        std::shared_ptr<Lookup> lookup;
        a.run([&] { lookup = lookUp(name); });
        EXPECT_TRUE(a.eventually([lookup] { return lookup->arrived; }));
        settle();
        return lookup;
    }
    // Lets what A's last turn queued run.
    void settle()
    {
        a.run([] {});
    }
    size_t runs()
    {
        size_t count = 0;
        a.run([&] { count = holder->runs.size(); });
        return count;
    }
    // B writes the key; A waits until its copy shows it and its announcement has run.
    void changedByB(const ObjectClient::AnswerPtr& theirs, const ObjectClient::Object& mine, const std::string& key,
                    const std::string& value)
    {
        b.run([&] { record(theirs->object).setPersistantKey(key, value); });
        EXPECT_TRUE(a.eventually([&] { return record(mine).get(key) == value; })) << key;
        settle();
    }

    SmartPtr<Holder> holder;
    Tally tally;
    pthread_t home{};
};

TEST_F(ConnectionServerBinding, TheHoldersHandlerRunsOncePerMergedAnnouncementOfTheRecordTheOtherClientChanges)
{
    const auto theirs = created("shared");
    const auto first = lookedUp("shared");
    ASSERT_TRUE(first->arrived);
    ObjectClient::Object mine;
    a.run([&] { mine = holder->record; });
    ASSERT_TRUE(mine);
    // The handler hears of the new record through its announcement, not inside the answer.
    EXPECT_EQ(first->runsInside, 0u);
    EXPECT_EQ(runs(), 1u);
    // The record already held: no announcement, no run.
    EXPECT_EQ(lookedUp("shared")->runsInside, 0u);
    EXPECT_EQ(runs(), 1u);

    for (const char* round : {"1", "2", "3"})
        changedByB(theirs, mine, "round", round);
    b.run([&] {
        for (const char* key : {"x", "y", "z"})
            record(theirs->object).setPersistantKey(key, "burst");
    });
    ASSERT_TRUE(a.eventually([&] { return record(mine).get("z") == "burst"; }));
    // A answers in one turn: several announcements asked, one emitted.
    a.run([&] {
        record(mine).setPersistantKey("seen", "1");
        record(mine).setPersistantKey("seenBy", "A");
    });
    ASSERT_TRUE(b.eventually([&] { return record(theirs->object).get("seenBy") == "A"; }));
    settle();

    a.run([&] {
        EXPECT_EQ(holder->runs.size(), size_t(tally.emitted));
        EXPECT_GE(tally.emitted, 6);
        EXPECT_GT(static_cast<Ticket*>(mine.get())->asked, tally.emitted);
        for (const Holder::Run& run : holder->runs) {
            EXPECT_TRUE(run.held);
            EXPECT_TRUE(pthread_equal(run.thread, home));
        }
        mine.reset();
    });
}

TEST_F(ConnectionServerBinding, AFailedLookupEmptiesTheHolderAndRunsTheHandlerAtOnceAndOnceMoreFromTheQueue)
{
    // Nothing held: a failure changes nothing.
    const auto absent = lookedUp("absent");
    EXPECT_NE(absent->error, hx::ErrorID(0));
    EXPECT_EQ(runs(), 0u);

    created("lost");
    ASSERT_TRUE(lookedUp("lost")->arrived);
    ObjectClient::Object mine;
    a.run([&] { mine = holder->record; });
    ASSERT_TRUE(mine);
    bool removed = false;
    b.run([&] { b.repository().remove({Identity("Ticket~lost")}, [&removed] { removed = true; }, {}); });
    ASSERT_TRUE(b.eventually([&] { return removed; }));
    ASSERT_TRUE(a.eventually([&] { return test_support::syncState(mine) == 0; }));
    settle();

    const size_t before = runs();
    const auto lost = lookedUp("lost");
    EXPECT_NE(lost->error, hx::ErrorID(0));
    EXPECT_EQ(lost->runsInside, 1u);
    a.run([&] {
        EXPECT_FALSE(holder->record);
        ASSERT_EQ(holder->runs.size(), before + 2);
        EXPECT_FALSE(holder->runs[before].held);
        EXPECT_FALSE(holder->runs[before + 1].held);
        mine.reset();
    });
}

TEST_F(ConnectionServerBinding, AnswersThatArriveAfterShutdownBeginChangeNothing)
{
    const auto kept = created("kept");
    created("other");
    ASSERT_TRUE(lookedUp("kept")->arrived);
    ObjectClient::Object mine;
    a.run([&] { mine = holder->record; });
    ASSERT_EQ(runs(), 1u);

    std::shared_ptr<Lookup> found, failed;
    a.run([&] {
        found = lookUp("other");
        failed = lookUp("absent");
        holder->onShutdownBegin();
    });
    ASSERT_TRUE(a.eventually([&] { return found->arrived && failed->arrived; }));
    settle();
    EXPECT_NE(failed->error, hx::ErrorID(0));
    // The subscription ended with the holder's connections too.
    changedByB(kept, mine, "after", "shutdown");
    a.run([&] {
        EXPECT_EQ(holder->record.get(), mine.get());
        EXPECT_EQ(holder->runs.size(), 1u);
        mine.reset();
    });
}

TEST_F(ConnectionServerBinding, AnObserverRunsOnTheAnnouncingThreadUntilTheOtherClientReportsClosed)
{
    const auto theirs = created("session");
    const auto mine = foundOnA("session");
    auto threads = std::make_shared<std::vector<pthread_t>>();
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> observing = token;
    a.run([&] {
        const ObjectClient::Object watched = mine->object;
        new DO_Observer(watched, [threads, token, watched](bool* done) {
            threads->push_back(pthread_self());
            *done = record(watched).get("state") == "closed";
        });
        EXPECT_TRUE(threads->empty());
    });
    token.reset();
    settle();
    a.run([&] { EXPECT_EQ(threads->size(), 1u); });

    changedByB(theirs, mine->object, "state", "open");
    EXPECT_FALSE(observing.expired());
    b.run([&] { record(theirs->object).setPersistantKey("state", "closed"); });
    ASSERT_TRUE(a.eventually([&] { return observing.expired(); }));

    size_t evaluations = 0;
    a.run([&] {
        evaluations = threads->size();
        EXPECT_GE(evaluations, 3u);
        for (pthread_t thread : *threads)
            EXPECT_TRUE(pthread_equal(thread, home));
    });
    changedByB(theirs, mine->object, "state", "reopened");
    a.run([&] { EXPECT_EQ(threads->size(), evaluations); });
}

TEST_F(ConnectionServerBinding, AnObserverThatNeverReportsDoneIsReleasedWhenTheRepositoryShutsDown)
{
    const auto theirs = created("waiting");
    auto mine = foundOnA("waiting");
    auto evaluations = std::make_shared<int>(0);
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> observing = token;
    a.run([&] {
        new DO_Observer(mine->object, [evaluations, token](bool* done) {
            ++*evaluations;
            *done = false;
        });
    });
    token.reset();
    changedByB(theirs, mine->object, "state", "open");
    a.run([&] { EXPECT_GE(*evaluations, 2); });
    EXPECT_FALSE(observing.expired());

    a.run([&] {
        mine->object.reset();
        delete a.objects;
        a.objects = nullptr;
    });
    EXPECT_TRUE(observing.expired());
}

} // namespace
