// The distributed-object repository and its observers over a scripted connection: what a new
// local object writes and when it writes again (after a change, a reconnect or the store's
// time-out), how a foreign entry becomes a proxy and follows the entry, the repository's
// answers and errors, a proxy's failed subscription asked for again after a pause, the renewal
// on the test clock and the order of shutdown.
#include "support/DistributedFixture.h"

#include "service/DistributedEntry.h"
#include "service/ObserveLocal.h"
#include "support/SteppedTimer.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using application::dm::DistributedDO_Base;
using application::dm::DomainObject;
using test_support::DistributedFixture;
using test_support::Note;

namespace {

// A note's "$value" as it travels inside a field map.
std::string quotedValue(const std::string& text)
{
    return "[\\\"" + text + "\\\"]";
}

std::string offlineAction(const std::string& key)
{
    return R"(combine_and_rm_after_logoff [")" + key + R"(","",[["$home","HOME_OFFLINE"]],[]])";
}

std::string wholeEntry(const std::string& key, const std::string& text)
{
    return R"(combine_and_expire [")" + key + R"(",[["$home","HOME_ONLINE"],["$type","Note"],["$value",")" +
           quotedValue(text) + R"("],["$version","2.1"]],259200])";
}

// A subscription answer with the entry of a note.
std::string entryAnswer(const std::string& text, const std::string& home = "HOME_ONLINE",
                        const std::string& type = "Note")
{
    return R"([[["$home",")" + home + R"("],["$type",")" + type + R"("],["$value",")" + quotedValue(text) +
           R"("],["$version","2.1"]]])";
}

struct Finds {
    application::service::ObserveForeign::Found found()
    {
        return [this](const SmartPtr<DomainObject>& object) { objects.push_back(object); };
    }
    application::service::ObserveForeign::Failure failed()
    {
        return [this](hx::ErrorID error) { errors.push_back(error); };
    }
    std::vector<SmartPtr<DomainObject>> objects;
    std::vector<hx::ErrorID> errors;
};

void answerSubscriptions(DistributedFixture& fixture, const std::string& answer)
{
    for (auto& call : fixture.rpc->calls)
        if (call.method == "kvs::subscribe")
            call.success(answer);
}

// Finds the address and answers its subscription with a note's entry.
void findFollowed(DistributedFixture& fixture, const std::string& address, Finds& finds)
{
    fixture.run([&] { fixture.repository().find(address, finds.found(), finds.failed()); });
    fixture.settle();
    fixture.run([&] { answerSubscriptions(fixture, entryAnswer("p")); });
    fixture.settle();
}

// Finds the address once more and answers the subscription that find opens, its own.
void findAndAnswer(DistributedFixture& fixture, Finds& finds, const std::string& address, const std::string& answer)
{
    size_t before = 0;
    fixture.run([&] {
        before = fixture.rpc->calls.size();
        fixture.repository().find(address, finds.found(), finds.failed());
    });
    fixture.settle();
    fixture.run([&] {
        ASSERT_EQ(fixture.rpc->calls.size(), before + 1) << "no subscription of its own";
        fixture.rpc->calls[before].success(answer);
    });
    fixture.settle();
}

// A second distributed type: identities are numbered across types.
class Memo : public Note {
public:
    static std::string type() { return "Memo"; }
    std::string getType() const override { return type(); }
};

TEST(DistributedRepository, ANewLocalObjectPublishesItsEntryAndRewritesOnlyAChangedValue)
{
    DistributedFixture fixture;
    SmartPtr<Note> first = fixture.createNote();
    SmartPtr<Note> second = fixture.createNote();
    fixture.settle();
    fixture.run([&] {
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->getIdentity(), "Note~1");
        EXPECT_EQ(second->getIdentity(), "Note~2");
        fixture.repository().creator().registerType<Memo>();
        EXPECT_EQ(fixture.repository().resolve("Memo")->getIdentity(), "Memo~3");
        EXPECT_FALSE(fixture.repository().create("Gadget"));
        EXPECT_EQ(first->getAddr(), "H/Note~1");
        EXPECT_EQ(first->stateWord(), 7u);
        EXPECT_EQ(fixture.rpc->sent(), (std::vector<std::string>{offlineAction("H/Note~1"), wholeEntry("H/Note~1", ""),
                                                                 offlineAction("H/Note~2"), wholeEntry("H/Note~2", "")}));
        for (auto& call : fixture.rpc->calls)
            call.success("[]");
        first->setText("a");
        first->notifyChange(); // an announcement without a change of the JSON form
    });
    fixture.settle();
    size_t written = 0;
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->sent(4), (std::vector<std::string>{R"(combine ["H/Note~1",[["$value",")" +
                                                                   quotedValue("a") + R"("]]])"}));
        written = fixture.rpc->calls.size();
        // A failed write is forgotten: the same value goes out again with the next change.
        fixture.rpc->calls.back().failure(hx::sl_TimeOut);
        first->notifyChange();
    });
    fixture.settle();
    fixture.run([&] {
        ASSERT_EQ(fixture.rpc->calls.size(), written + 1);
        EXPECT_EQ(fixture.rpc->sent(written).front(), fixture.rpc->sent(written - 1).front());
        first.reset();
        second.reset();
    });
}

// A published note on a stepped timer; the test answers its writes.
struct PublishedNote {
    PublishedNote()
    {
        note = fixture.createNote();
        fixture.settle();
    }
    ~PublishedNote()
    {
        fixture.run([&] { note.reset(); });
    }
    // Lets ms pass on the test clock, and what its timers fired then run.
    void letPass(uint64_t ms)
    {
        hx::time::test_clock::advance(ms * 1000);
        timer.ticks(2);
        fixture.settle();
    }

    test_support::SteppedTimer timer;
    DistributedFixture fixture;
    SmartPtr<Note> note;
};

// The store times out the whole entry and later a change of the value: each goes out again by
// itself after a pause, or the entry stayed missing (nobody found the object) or stale until
// the next change or connection; a write refused otherwise waits for the next change.
TEST(DistributedRepository, AWriteTheStoreTimedOutOnGoesOutAgainWithoutAnotherChange)
{
    PublishedNote published;
    DistributedFixture& fixture = published.fixture;
    SmartPtr<Note>& note = published.note;
    size_t written = 0;
    const auto failLastWith = [&](hx::ErrorID error) {
        fixture.run([&] {
            for (size_t call = written; call + 1 < fixture.rpc->calls.size(); ++call)
                fixture.rpc->calls[call].success("[]");
            fixture.rpc->calls.back().failure(error);
            written = fixture.rpc->calls.size();
        });
        published.letPass(application::service::StoreWriteRetry::cFirstPauseMs);
    };
    failLastWith(hx::sl_TimeOut);
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->sent(written),
                  (std::vector<std::string>{offlineAction("H/Note~1"), wholeEntry("H/Note~1", "")}));
        note->setText("a");
    });
    fixture.settle();
    failLastWith(hx::sl_TimeOut);
    const std::string change = R"(combine ["H/Note~1",[["$value",")" + quotedValue("a") + R"("]]])";
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->sent(written - 1), (std::vector<std::string>{change, change}));
        note->setText("b");
    });
    fixture.settle();
    failLastWith(hx::hx_AccessDenied);
    fixture.run([&] {
        EXPECT_TRUE(fixture.rpc->sent(written).empty()) << fixture.rpc->sent(written).front();
    });
}

// A store that takes the logoff action and times out the entry beside it has not taken the
// entry: it was asked for the entry every two seconds for as long as it did.
TEST(DistributedRepository, AnEntryTheStoreTookOnlyInPartDoesNotStartThePauseAnew)
{
    PublishedNote published;
    DistributedFixture& fixture = published.fixture;
    size_t written = 0;
    const uint64_t first = application::service::StoreWriteRetry::cFirstPauseMs;
    const auto takeActionTimeOutEntryAndWait = [&] {
        fixture.run([&] {
            written = fixture.rpc->calls.size();
            ASSERT_EQ(fixture.rpc->sent(written - 2),
                      (std::vector<std::string>{offlineAction("H/Note~1"), wholeEntry("H/Note~1", "")}));
            fixture.rpc->calls[written - 2].success("[]");
            fixture.rpc->calls[written - 1].failure(hx::sl_TimeOut);
        });
        published.letPass(first);
    };
    takeActionTimeOutEntryAndWait();
    takeActionTimeOutEntryAndWait();
    fixture.run([&] { EXPECT_TRUE(fixture.rpc->sent(written).empty()) << "the second pause is twice the first"; });
    published.letPass(first);
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->sent(written),
                  (std::vector<std::string>{offlineAction("H/Note~1"), wholeEntry("H/Note~1", "")}));
    });
}

// A logoff action that the store timed out on beside the entry it took goes out again alone,
// also beside a change of the value that timed out with it: a rewrite of the whole entry sent
// it to every follower again at each retry. A retry the store took in part keeps its pause.
TEST(DistributedRepository, ATimedOutLogoffActionGoesOutAgainAlone)
{
    PublishedNote published;
    DistributedFixture& fixture = published.fixture;
    const uint64_t first = application::service::StoreWriteRetry::cFirstPauseMs;
    const std::string change = R"(combine ["H/Note~1",[["$value",")" + quotedValue("a") + R"("]]])";
    fixture.run([&] {
        fixture.rpc->calls[0].failure(hx::sl_TimeOut);
        fixture.rpc->calls[1].success("[]");
    });
    published.letPass(first);
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->sent(2), (std::vector<std::string>{offlineAction("H/Note~1")}));
        published.note->setText("a");
    });
    fixture.settle();
    fixture.run([&] {
        ASSERT_EQ(fixture.rpc->sent(3), (std::vector<std::string>{change}));
        fixture.rpc->calls[2].failure(hx::sl_TimeOut);
        fixture.rpc->calls[3].failure(hx::sl_TimeOut);
    });
    published.letPass(2 * first);
    fixture.run([&] {
        ASSERT_EQ(fixture.rpc->sent(4), (std::vector<std::string>{offlineAction("H/Note~1"), change}));
        fixture.rpc->calls[4].failure(hx::sl_TimeOut);
        fixture.rpc->calls[5].success("[]");
    });
    published.letPass(4 * first);
    fixture.run([&] {
        ASSERT_EQ(fixture.rpc->sent(6), (std::vector<std::string>{offlineAction("H/Note~1")}));
        fixture.rpc->calls[6].failure(hx::sl_TimeOut);
    });
    published.letPass(first);
    fixture.run([&] {
        EXPECT_TRUE(fixture.rpc->sent(7).empty()) << "the pause started anew after a retry the store took in part";
    });
}

// Times out every write from the given one on and lets the pause pass: the number of writes then.
size_t timeOutWritesFrom(DistributedFixture& fixture, test_support::SteppedTimer& timer, size_t from, int pauseMs)
{
    size_t written = 0;
    fixture.run([&] {
        const size_t end = fixture.rpc->calls.size();
        for (size_t i = from; i < end; ++i) {
            const auto failure = fixture.rpc->calls[i].failure;
            failure(hx::sl_TimeOut);
        }
    });
    hx::time::test_clock::advance(uint64_t(pauseMs) * 1000);
    timer.ticks(2);
    fixture.settle();
    fixture.run([&] { written = fixture.rpc->calls.size(); });
    return written;
}

// The store times out a new entry's two writes and the change of its value written beside them:
// one retry writes the whole entry with the value once, where a retry of the change alone left
// the entry missing and a retry for each time-out asked a store that times out three times as
// often. A store that goes on timing out is asked less and less often, but at least once a
// minute, or the entry stayed missing long after the store was well again.
TEST(DistributedRepository, WritesTimedOutTogetherGoOutAgainOnceWholeAndAtLeastOnceAMinute)
{
    using application::service::StoreWriteRetry;
    test_support::SteppedTimer timer;
    DistributedFixture fixture;
    SmartPtr<Note> note = fixture.createNote();
    fixture.settle();
    fixture.run([&] { note->setText("a"); });
    fixture.settle();
    fixture.run([&] { ASSERT_EQ(fixture.rpc->calls.size(), 3u); });
    size_t written = timeOutWritesFrom(fixture, timer, 0, StoreWriteRetry::cFirstPauseMs);
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->sent(3), (std::vector<std::string>{offlineAction("H/Note~1"), wholeEntry("H/Note~1", "a")}));
    });
    EXPECT_EQ(timeOutWritesFrom(fixture, timer, written, StoreWriteRetry::cFirstPauseMs), written)
        << "another retry of the same time-outs";

    for (int pause = 2 * StoreWriteRetry::cFirstPauseMs; pause < StoreWriteRetry::cLongestPauseMs; pause *= 2) {
        ASSERT_EQ(timeOutWritesFrom(fixture, timer, written - 2, pause), written + 2);
        written += 2;
    }
    EXPECT_EQ(timeOutWritesFrom(fixture, timer, written - 2, StoreWriteRetry::cLongestPauseMs), written + 2)
        << "the pause grew past a minute";
    fixture.run([&] { note.reset(); });
}

TEST(DistributedRepository, OnlyAWorkingConnectionIsWrittenAndAReconnectRewritesWhatWasNotRemoved)
{
    DistributedFixture fixture;
    fixture.run([&] { fixture.rpc->connected = false; });
    SmartPtr<Note> kept = fixture.createNote();
    SmartPtr<Note> removed = fixture.createNote();
    std::vector<int> removals;
    fixture.settle();
    fixture.run([&] {
        EXPECT_TRUE(fixture.rpc->calls.empty());
        kept->setText("offline change");
        fixture.objects->distributedRepository()->remove(removed, [&] { removals.push_back(1); }, {});
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(removals, std::vector<int>{1});
        EXPECT_EQ(removed->stateWord() & DistributedDO_Base::cEntryPresent, 0u);
        // Down: the removal went nowhere either (its answer is not awaited).
        const size_t before = fixture.rpc->calls.size();
        fixture.rpc->setConnected(true);
        EXPECT_EQ(before, 1u);
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->sent(1), (std::vector<std::string>{offlineAction("H/Note~1"),
                                                                  wholeEntry("H/Note~1", "offline change")}));
        kept.reset();
        removed.reset();
    });
}

TEST(DistributedRepository, AForeignEntryBecomesOneProxyThatFollowsTheEntry)
{
    DistributedFixture fixture;
    const std::string address = "elsewhere/Note~4";
    SmartPtr<Note> local = fixture.createNote();
    Finds finds;
    fixture.settle();
    size_t before = 0;
    fixture.run([&] {
        before = fixture.rpc->calls.size();
        fixture.repository().find(address, finds.found(), finds.failed());
        fixture.repository().find(address, finds.found(), finds.failed());
    });
    fixture.settle();
    fixture.run([&] {
        // One subscription; and the new follower made the local object write its entry again.
        const std::vector<std::string> sent = fixture.rpc->sent(before);
        EXPECT_EQ(sent, (std::vector<std::string>{R"(subscribe [")" + address + R"("])", offlineAction("H/Note~1"),
                                                  wholeEntry("H/Note~1", "")}));
        EXPECT_TRUE(finds.objects.empty());
        fixture.rpc->calls[before].success(entryAnswer("x", "HOME_OFFLINE"));
    });
    fixture.settle();
    Note* proxy = nullptr;
    fixture.run([&] {
        ASSERT_EQ(finds.objects.size(), 2u);
        EXPECT_EQ(finds.objects[0].get(), finds.objects[1].get());
        proxy = dynamic_cast<Note*>(finds.objects[0].get());
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->text, "x");
        EXPECT_EQ(proxy->getAddr(), address);
        EXPECT_EQ(proxy->getIdentity(), "Note~4");
        EXPECT_EQ(proxy->stateWord(), DistributedDO_Base::cEntryPresent | DistributedDO_Base::cConnected);
        fixture.rpc->calls[before].success(entryAnswer("y"));
        EXPECT_EQ(proxy->stateWord(), 7u);
        EXPECT_EQ(proxy->text, "y");
        fixture.rpc->calls[before].failure(hx::dl_KeyRemoved);
        EXPECT_EQ(proxy->stateWord(), DistributedDO_Base::cHomeOnline);
        EXPECT_EQ(proxy->disconnects, std::vector<hx::ErrorID>{hx::dl_KeyRemoved});
        fixture.repository().find(address, finds.found(), finds.failed());
        before = fixture.rpc->calls.size();
        fixture.rpc->setConnected(true); // a change of the service opens no new subscription
    });
    fixture.settle();
    fixture.run([&] {
        ASSERT_EQ(finds.objects.size(), 3u);
        EXPECT_EQ(finds.objects[2].get(), proxy);
        for (const std::string& call : fixture.rpc->sent(before))
            EXPECT_EQ(call.find("subscribe"), std::string::npos) << call;
        finds.objects.clear();
        local.reset();
    });
}

TEST(DistributedRepository, FindsFailWithTheCodeOfTheirCause)
{
    DistributedFixture fixture;
    Finds finds;
    fixture.run([&] {
        fixture.repository().find("", finds.found(), finds.failed());
        EXPECT_TRUE(finds.errors.empty()); // answered from the queue, never inside the call
        fixture.repository().find("elsewhere/Gadget~1", finds.found(), finds.failed());
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(finds.errors, std::vector<hx::ErrorID>{hx::hx_WrongName});
        fixture.rpc->calls.back().success(entryAnswer("g", "HOME_ONLINE", "Gadget"));
        fixture.repository().find("elsewhere/Note~2", finds.found(), finds.failed());
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(finds.errors, (std::vector<hx::ErrorID>{hx::hx_WrongName, hx::sl_UnknownType}));
        // The entry was not found: the store's code, and the next find subscribes again.
        fixture.rpc->calls.back().failure(hx::dl_KeyRemoved);
        fixture.rpc->connected = false;
        fixture.repository().find("elsewhere/Note~3", finds.found(), finds.failed());
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(finds.errors, (std::vector<hx::ErrorID>{hx::hx_WrongName, hx::sl_UnknownType, hx::dl_KeyRemoved,
                                                          hx::sl_ConnectionClosed}));
        EXPECT_TRUE(finds.objects.empty());
    });
}

// The store answers an entry that was never written, or was erased with its owner's session,
// with an empty record, and keeps the subscription open. Every later find of the address is
// answered too, each by a subscription of its own, and an entry written later is still found.
TEST(DistributedRepository, EveryFindOfAnEntryThatMakesNoObjectFailsAndALaterEntryIsFound)
{
    const std::string address = "elsewhere/Note~3";
    for (const std::string& nothing : {std::string("[[]]"), entryAnswer("g", "HOME_ONLINE", "Gadget")}) {
        SCOPED_TRACE(nothing);
        DistributedFixture fixture;
        Finds finds;
        findAndAnswer(fixture, finds, address, nothing);
        findAndAnswer(fixture, finds, address, nothing);
        fixture.run([&] {
            EXPECT_EQ(finds.errors, (std::vector<hx::ErrorID>{hx::sl_UnknownType, hx::sl_UnknownType}));
            // A new follower announces a change of the service: it is no find of this address.
            fixture.repository().find("elsewhere/Note~4", {}, {});
        });
        fixture.settle();
        findAndAnswer(fixture, finds, address, entryAnswer("written later"));
        fixture.run([&] {
            ASSERT_EQ(finds.objects.size(), 1u);
            EXPECT_EQ(dynamic_cast<Note*>(finds.objects[0].get())->text, "written later");
            // The empty-handed subscription is ended before the next one opens.
            const std::string subscribe = R"(subscribe [")" + address + R"("])";
            const std::string unsubscribe = R"(unsubscribe [")" + address + R"("])";
            EXPECT_EQ(fixture.rpc->sent(), (std::vector<std::string>{subscribe, unsubscribe, subscribe, unsubscribe,
                                                                     R"(subscribe ["elsewhere/Note~4"])", subscribe}));
            finds.objects.clear();
        });
    }
}

// A first record that cannot be read (a pair that is not two texts) fails the find and ends the
// subscription at the store and at the endpoint, so the next find subscribes again and finds the
// entry once it can be read.
TEST(DistributedRepository, AnUnreadableFirstRecordFailsTheFindAndTheNextFindSubscribesAgain)
{
    const std::string address = "elsewhere/Note~3";
    DistributedFixture fixture;
    Finds finds;
    for (const std::string& answer : {std::string(R"([[["$type","Note"],["bad",7]]])"), entryAnswer("readable")})
        findAndAnswer(fixture, finds, address, answer);
    fixture.run([&] {
        EXPECT_EQ(finds.errors, std::vector<hx::ErrorID>{hx::sl_DataContentError});
        ASSERT_EQ(finds.objects.size(), 1u);
        EXPECT_EQ(dynamic_cast<Note*>(finds.objects[0].get())->text, "readable");
        const std::string subscribe = R"(subscribe [")" + address + R"("])";
        EXPECT_EQ(fixture.rpc->sent(),
                  (std::vector<std::string>{subscribe, R"(unsubscribe [")" + address + R"("])", subscribe}));
        EXPECT_EQ(fixture.rpc->endedRes,
                  (std::vector<std::string>{"kvs::subscribe " + address, "kvs::subscribe_w_lockCode " + address}));
        finds.objects.clear();
    });
}

// A followed entry whose subscription after a reconnect got an unreadable first answer, or timed
// out: the proxy missed the owner's changes until the next connection change. It asks again
// after a pause that grows while the subscription keeps failing.
TEST(DistributedRepository, AProxysSubscriptionThatFailsIsAskedForAgainAfterAGrowingPause)
{
    using application::service::StoreWriteRetry;
    test_support::SteppedTimer timer;
    DistributedFixture fixture;
    const std::string address = "elsewhere/Note~5";
    const std::string subscribe = R"(subscribe [")" + address + R"("])";
    Finds finds;
    findFollowed(fixture, address, finds);
    size_t before = 0;
    size_t answered = 0;
    fixture.run([&] {
        ASSERT_EQ(finds.objects.size(), 1u);
        fixture.rpc->setConnected(false);
    });
    fixture.settle();
    fixture.run([&] {
        before = fixture.rpc->calls.size();
        fixture.rpc->setConnected(true);
    });
    fixture.settle();
    const auto letPass = [&](uint64_t ms) {
        hx::time::test_clock::advance(ms * 1000);
        timer.ticks(2);
        fixture.settle();
    };
    fixture.run([&] {
        ASSERT_EQ(fixture.rpc->sent(before), std::vector<std::string>{subscribe});
        const auto answer = fixture.rpc->calls[before].success; // the refusal adds a call
        answer(R"([[["$type","Note"],["bad",7]]])");
        before = fixture.rpc->calls.size();
    });
    letPass(StoreWriteRetry::cFirstPauseMs);
    fixture.run([&] {
        ASSERT_EQ(fixture.rpc->sent(before), std::vector<std::string>{subscribe});
        fixture.rpc->calls[before].failure(hx::sl_TimeOut);
        before = fixture.rpc->calls.size();
    });
    letPass(StoreWriteRetry::cFirstPauseMs);
    fixture.run([&] { EXPECT_EQ(fixture.rpc->calls.size(), before) << "the second pause is twice the first"; });
    letPass(StoreWriteRetry::cFirstPauseMs);
    fixture.run([&] {
        ASSERT_EQ(fixture.rpc->sent(before), std::vector<std::string>{subscribe});
        fixture.rpc->calls[before].success(entryAnswer("q"));
        answered = before;
        before = fixture.rpc->calls.size();
        const auto* proxy = dynamic_cast<Note*>(finds.objects[0].get());
        EXPECT_EQ(proxy->text, "q");
        EXPECT_EQ(proxy->stateWord(), 7u);
    });
    letPass(StoreWriteRetry::cLongestPauseMs);
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->calls.size(), before);
        // The subscription answered: its later failure waits the first pause again.
        fixture.rpc->calls[answered].failure(hx::sl_TimeOut);
        before = fixture.rpc->calls.size();
    });
    letPass(StoreWriteRetry::cFirstPauseMs);
    fixture.run([&] {
        EXPECT_EQ(fixture.rpc->sent(before), std::vector<std::string>{subscribe});
        finds.objects.clear();
    });
}

TEST(DistributedRepository, RemovingAProxyFailsAndARemovedLocalObjectIsStillFound)
{
    DistributedFixture fixture;
    SmartPtr<Note> local = fixture.createNote();
    Finds finds;
    std::vector<hx::ErrorID> removeErrors;
    findFollowed(fixture, "elsewhere/Note~9", finds);
    fixture.run([&] {
        ASSERT_EQ(finds.objects.size(), 1u);
        SmartPtr<DistributedDO_Base> proxy(dynamic_cast<DistributedDO_Base*>(finds.objects[0].get()));
        auto failed = [&](hx::ErrorID error) { removeErrors.push_back(error); };
        fixture.repository().remove(proxy, [] { ADD_FAILURE() << "a proxy was removed"; }, failed);
        fixture.repository().remove(SmartPtr<DistributedDO_Base>(), {}, failed);
        fixture.repository().remove(local, {}, failed);
        EXPECT_EQ(fixture.rpc->sent().back(), R"(remove [["H/Note~1"]])");
        fixture.repository().find("H/Note~1", finds.found(), finds.failed());
        fixture.repository().find("Note~1", finds.found(), finds.failed());
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(removeErrors, (std::vector<hx::ErrorID>{hx::sl_ObjectIsNotLocal, hx::sl_ObjectIsNotLocal}));
        ASSERT_EQ(finds.objects.size(), 3u);
        EXPECT_EQ(finds.objects[1].get(), local.get());
        EXPECT_EQ(finds.objects[2].get(), local.get());
        finds.objects.clear();
        local.reset();
    });
}

TEST(DistributedRepository, ASeveralObjectFindAnswersWhatWasFoundAndNeverFails)
{
    DistributedFixture fixture;
    SmartPtr<Note> one = fixture.createNote();
    SmartPtr<Note> two = fixture.createNote();
    std::vector<size_t> sizes;
    fixture.run([&] {
        auto counted = [&](const SmartPtr<application::service::DistributedDO_Repository::ObjectList>& found) {
            sizes.push_back(found->size());
        };
        fixture.repository().find(std::deque<application::dm::Identity>{}, counted);
        fixture.repository().find(std::deque<application::dm::Identity>{application::dm::Identity("Note~1"),
                                                                          application::dm::Identity("Note~2"),
                                                                          application::dm::Identity("Note~1"),
                                                                          application::dm::Identity("else/Note~7")},
                                  counted);
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(sizes, std::vector<size_t>{0});
        answerSubscriptions(fixture, "[[]]"); // no such entry
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(sizes, (std::vector<size_t>{0, 2}));
        one.reset();
        two.reset();
    });
}

TEST(DistributedRepository, EntriesAreRenewedOncePerPeriodAndOnlyWhilePresent)
{
    test_support::SteppedTimer timer;
    DistributedFixture fixture;
    SmartPtr<Note> present = fixture.createNote();
    SmartPtr<Note> removed = fixture.createNote();
    fixture.run([&] { fixture.repository().remove(removed, {}, {}); });
    fixture.settle();
    auto renewals = [&] {
        std::vector<std::string> found;
        fixture.run([&] {
            for (const std::string& call : fixture.rpc->sent())
                if (call.rfind("expire ", 0) == 0)
                    found.push_back(call);
        });
        return found;
    };
    const uint64_t periodQs = uint64_t(application::service::cEntryRenewalPeriodMs) * 1000;
    hx::time::test_clock::advance(periodQs - 2 * timer.timer().tickQs());
    timer.ticks(1);
    fixture.settle();
    EXPECT_TRUE(renewals().empty());
    timer.ticks(2);
    fixture.settle();
    EXPECT_EQ(renewals(), std::vector<std::string>{R"(expire [["H/Note~1"],259200])"});
    hx::time::test_clock::advance(periodQs);
    timer.ticks(1);
    fixture.settle();
    EXPECT_EQ(renewals().size(), 2u);
    fixture.run([&] {
        present.reset();
        removed.reset();
    });
}

// The store expires an entry 72 hours after its last write or renewal, and the next renewal
// comes 36 hours later: a renewal the store timed out on left the entry to lapse before the one
// after it (by as little as the first write came after the start, or by any stop of the process),
// and a host that ran on idle vanished from the store. A timed-out renewal goes out again after a
// pause, doubling while the store keeps timing out; a refusal waits for the next period.
TEST(DistributedRepository, ARenewalTheStoreTimedOutOnGoesOutAgainAfterAPause)
{
    PublishedNote published;
    DistributedFixture& fixture = published.fixture;
    const std::string renewal = R"(expire [["H/Note~1"],259200])";
    size_t answered = 0;
    const auto renewalsSince = [&](size_t from) {
        std::vector<std::string> found;
        fixture.run([&] {
            for (const std::string& call : fixture.rpc->sent(from))
                if (call.rfind("expire ", 0) == 0)
                    found.push_back(call);
        });
        return found;
    };
    // Answers the writes so far, and the newest call, the renewal, with the error (none: taken).
    const auto answerRenewal = [&](hx::ErrorID error) {
        fixture.run([&] {
            ASSERT_FALSE(fixture.rpc->calls.empty());
            for (size_t call = answered; call + 1 < fixture.rpc->calls.size(); ++call)
                fixture.rpc->calls[call].success("[]");
            if (error == hx::NoError)
                fixture.rpc->calls.back().success("[]");
            else
                fixture.rpc->calls.back().failure(error);
            answered = fixture.rpc->calls.size();
        });
        fixture.settle();
    };
    // Lets ms pass and counts the renewals sent meanwhile.
    const auto renewalsAfter = [&](uint64_t ms) {
        size_t from = 0;
        fixture.run([&] { from = fixture.rpc->calls.size(); });
        published.letPass(ms);
        return renewalsSince(from).size();
    };
    const uint64_t first = hx::time::RetryBackOff::cFirstPauseMs;
    const uint64_t period = application::service::cEntryRenewalPeriodMs;
    ASSERT_EQ(renewalsAfter(period), 1u);
    ASSERT_EQ(renewalsSince(0), std::vector<std::string>{renewal});
    answerRenewal(hx::sl_TimeOut);
    EXPECT_EQ(renewalsAfter(first - 100), 0u);
    EXPECT_EQ(renewalsAfter(100), 1u) << "the timed-out renewal is not sent again";
    answerRenewal(hx::sl_TimeOut);
    EXPECT_EQ(renewalsAfter(first), 0u) << "the pause does not double";
    EXPECT_EQ(renewalsAfter(first), 1u);
    answerRenewal(hx::NoError);
    EXPECT_EQ(renewalsAfter(period), 1u);
    answerRenewal(hx::sl_TimeOut);
    EXPECT_EQ(renewalsAfter(first), 1u) << "an answered renewal does not start the pause anew";
    answerRenewal(hx::hx_AccessDenied);
    EXPECT_EQ(renewalsAfter(60000), 0u) << "a refused renewal is sent again before the next period";
}

// The client may end while the store still owes the answer of a renewal: the answer that comes
// after the repository is gone, a time-out or a success, reaches nothing.
TEST(DistributedRepository, ARenewalAnsweredAfterTheRepositoryIsGoneRunsNothing)
{
    for (const hx::ErrorID answer : {hx::sl_TimeOut, hx::NoError}) {
        PublishedNote published;
        DistributedFixture& fixture = published.fixture;
        published.letPass(application::service::cEntryRenewalPeriodMs);
        fixture.run([&] {
            ASSERT_EQ(fixture.rpc->calls.back().method, "kvs::expire");
            published.note.reset();
            delete fixture.objects;
            fixture.objects = nullptr;
            if (answer == hx::NoError)
                fixture.rpc->calls.back().success("[]");
            else
                fixture.rpc->calls.back().failure(answer);
        });
        published.letPass(hx::time::RetryBackOff::cFirstPauseMs);
    }
}

TEST(DistributedRepository, ShutdownEndsTheNewestLocalObjectFirstThenTheProxies)
{
    std::vector<std::string> order;
    {
        DistributedFixture fixture;
        SmartPtr<Note> older = fixture.createNote();
        SmartPtr<Note> newer = fixture.createNote();
        Finds finds;
        fixture.run([&] {
            older->shutdownOrder = &order;
            newer->shutdownOrder = &order;
        });
        findFollowed(fixture, "elsewhere/Note~5", finds);
        fixture.run([&] {
            ASSERT_EQ(finds.objects.size(), 1u);
            static_cast<Note*>(finds.objects[0].get())->shutdownOrder = &order;
            finds.objects.clear();
            older.reset();
            newer.reset();
        });
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Note~2", "Note~1", "Note~5"}));
}

// A local object's shutdown may run queued calls (a session waits for its recorder that way),
// and such a call may make further local objects: the shutdown walk survives them and ends them
// as well.
TEST(DistributedRepository, ObjectsMadeWhileTheLocalObjectsShutDownAreEndedToo)
{
    std::vector<std::string> order;
    {
        DistributedFixture fixture;
        SmartPtr<Note> older = fixture.createNote();
        SmartPtr<Note> newer = fixture.createNote();
        fixture.run([&] {
            application::service::DistributedDO_Repository& repository = fixture.repository();
            older->shutdownOrder = &order;
            newer->shutdownOrder = &order;
            newer->duringShutdown = [&repository, &order] {
                for (int made = 0; made < 300; ++made)
                    if (auto* note = dynamic_cast<Note*>(repository.create(Note::type()).get()))
                        note->shutdownOrder = &order;
            };
            older.reset();
            newer.reset();
        });
    }
    ASSERT_EQ(order.size(), 302u);
    EXPECT_EQ(order[0], "Note~2");
    EXPECT_EQ(order[1], "Note~1");
    EXPECT_EQ(order.back(), "Note~3") << "the objects made meanwhile end newest first, after the others";
}

} // namespace
