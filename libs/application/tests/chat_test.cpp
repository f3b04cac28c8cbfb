// The chat on the test clock: the RPC service's server time follows the process clock, the
// stepped timer (16 ms ticks) drives the 50 ms time-out, and the chat's two server records are
// objects the test reads, and writes into as the server would. After every step the test notes
// what each chat's current posting newly carries and the server time it was handed over at.
#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "service/DO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ScriptedRpc.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace application::dm;
using application::service::DO_Repository;
using test_support::ScriptedRpc;

namespace {

const DateTime cStart = DateTime::fromISO8601("2026-12-16T10:00:00.000Z");
const UserIdentity cAnn("LoggedOnUser~ann");

int64_t sinceStart(const DateTime& time)
{
    return time.totalMs() - cStart.totalMs();
}

DateTime atMs(int64_t ms)
{
    DateTime time = cStart;
    time.addMs(static_cast<long>(ms));
    return time;
}

SmartPtr<Posting> posting(PostType type, const std::string& sender, int64_t ms, const std::string& text)
{
    SmartPtr<Posting> made(new Posting);
    made->postType = type;
    made->senderName = sender;
    made->time = atMs(ms);
    made->setPostingText(text);
    made->tokens = {"-1"};
    return made;
}

// What the server would send for a record: the values of the given keys.
ServerDO::Values entryOf(const SmartPtr<Posting>& value)
{
    return {{ChatRecordOnServer::keyOf(*value), ServerDO::valueText(value)}};
}

ServerDO::Values currentOf(const SmartPtr<Posting>& value)
{
    return {{"post", ServerDO::valueText(value)}};
}

struct Sent {
    int64_t atMs;
    SmartPtr<Posting> posting;
};

// One chat with its two server records, as the chat factory puts them together.
struct ChatUnderTest {
    SmartPtr<ChatImpl> chat;
    SmartPtr<ChatRecordOnServer> record;
    SmartPtr<CurrentPosting> current;
    std::vector<Sent> sent;

    void noteSent(int64_t nowMs)
    {
        const SmartPtr<Posting> last = current->lastPost();
        if (!last || (!sent.empty() && sent.back().posting->time == last->time &&
                      sent.back().posting->senderName == last->senderName))
            return;
        sent.push_back({nowMs, last});
    }
    std::vector<std::string> sentTexts() const
    {
        std::vector<std::string> texts;
        for (const Sent& one : sent)
            texts.push_back(one.posting->postingText());
        return texts;
    }
    std::vector<int64_t> sentCreationTimes() const
    {
        std::vector<int64_t> times;
        for (const Sent& one : sent)
            times.push_back(sinceStart(one.posting->time));
        return times;
    }
};

class ChangeCounter : public hx::delegate::CallBack {
public:
    ~ChangeCounter() override { disconnect_all(); }
    void count() { ++changes; }
    int changes = 0;
};

class ChatOnTheTestClock : public testing::Test {
protected:
    ChatOnTheTestClock()
    {
        worker.run([this] {
            services = new service::ServiceRepository;
            rpc = SmartPtr<ScriptedRpc>(new ScriptedRpc);
            rpc->answerServerTime(cStart);
            services->registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
            objects = DO_Repository::createIsolated_Repository(services);
            objects->localRepository().creator().registerType<ChatImpl>();
            objects->localRepository().creator().registerType<LogEventToChatService>();
        });
    }
    ~ChatOnTheTestClock() override
    {
        worker.run([this] {
            chats.clear();
            delete objects;
            delete services;
            rpc.reset();
        });
    }

    ChatUnderTest& makeChat(const std::string& uuid)
    {
        chats.push_back(std::make_unique<ChatUnderTest>());
        ChatUnderTest& made = *chats.back();
        worker.run([&] {
            made.current = SmartPtr<CurrentPosting>(new CurrentPosting);
            made.current->bind(services, objects, "CurrentPosting~" + uuid);
            made.current->onCreationDone();
            made.record = SmartPtr<ChatRecordOnServer>(new ChatRecordOnServer);
            made.record->bind(services, objects, "ChatRecordOnServer~" + uuid);
            made.record->onCreationDone();
            auto& local = objects->localRepository();
            made.chat = SmartPtr<ChatImpl>(dynamic_cast<ChatImpl*>(local.resolve(Chat::type()).get()));
            local.configure_w_name(made.chat, "Chat~" + uuid, made.current, made.record);
            local.add(SmartPtr<DomainObject>(made.chat.get()));
            local.fireCreationDoneEvent(SmartPtr<DomainObject>(made.chat.get()));
        });
        settle();
        return made;
    }

    int64_t nowMs() const { return sinceStart(DateTime(rpc->currentServerTime())); }
    // The step on the owner thread, then the note of what it handed to the participants.
    void run(const std::function<void()>& step)
    {
        worker.run([&] {
            step();
            noteAll();
        });
    }
    // Lets queued announcements and their handlers run.
    void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            run([] {});
    }
    // The ticks one by one, each followed by the expiry it posted and the note.
    void pass(int ticks)
    {
        for (int tick = 0; tick < ticks; ++tick) {
            stepped.ticks(1);
            run([] {});
        }
    }
    static void advanceMs(uint64_t ms) { hx::time::test_clock::advance(ms * 1000); }

    test_support::SteppedTimer stepped;
    test_support::Worker worker{"main"};
    service::ServiceRepository* services = nullptr;
    DO_Repository* objects = nullptr;
    SmartPtr<ScriptedRpc> rpc;
    std::vector<std::unique_ptr<ChatUnderTest>> chats;

private:
    void noteAll()
    {
        for (const auto& one : chats)
            one->noteSent(nowMs());
    }
};

using TimesAndTexts = std::vector<std::pair<int64_t, std::string>>;

TimesAndTexts timesAndTexts(const ChatRecord& record)
{
    TimesAndTexts entries;
    for (const auto& entry : record)
        entries.emplace_back(sinceStart(entry.first.first), entry.second->postingText());
    return entries;
}

} // namespace

TEST_F(ChatOnTheTestClock, ThreeLinesMadeInOneMillisecondGetItAndTheNextTwo)
{
    ChatUnderTest& ann = makeChat("a1");
    run([&] {
        for (const char* text : {"one", "two", "three"})
            ann.chat->postChat("Ann", cAnn, text);
    });
    pass(16);
    worker.run([&] {
        const TimesAndTexts expected{{0, "one"}, {1, "two"}, {2, "three"}};
        EXPECT_EQ(timesAndTexts(ann.chat->getChatRecord()), expected);
        EXPECT_EQ(timesAndTexts(ann.record->getRecord()), expected);
        EXPECT_EQ(ann.record->getRecord().begin()->second->senderIdentity, cAnn);
    });
}

TEST_F(ChatOnTheTestClock, FiveQuickPostingsLeaveOnePerExpiryMoreThan50MsApartInOrderWithTheirCreationTimes)
{
    ChatUnderTest& ann = makeChat("a1");
    for (const char* text : {"1", "2", "3", "4", "5"}) {
        run([&] { ann.chat->postChat("Ann", cAnn, text); });
        advanceMs(3);
    }
    ASSERT_EQ(ann.sent.size(), 1u) << "the first leaves at once, the others wait";
    EXPECT_EQ(ann.sent[0].atMs, 0);
    pass(40);
    EXPECT_EQ(ann.sentTexts(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(ann.sentCreationTimes(), (std::vector<int64_t>{0, 3, 6, 9, 12}));
    for (size_t i = 1; i < ann.sent.size(); ++i)
        EXPECT_GT(ann.sent[i].atMs - ann.sent[i - 1].atMs, 50) << i;
    worker.run([&] { EXPECT_EQ(ann.record->getRecord().size(), 5u); });
}

TEST_F(ChatOnTheTestClock, APostingMade50MsAfterTheLastSendWaitsAnd51MsAfterLeavesAtOnce)
{
    const struct {
        uint64_t afterMs;
        size_t sentAtOnce;
    } cases[] = {{50, 1}, {51, 2}};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afterMs);
        ChatUnderTest& ann = makeChat("c" + std::to_string(++number));
        run([&] { ann.chat->postChat("Ann", cAnn, "first"); });
        advanceMs(c.afterMs);
        run([&] { ann.chat->postChat("Ann", cAnn, "second"); });
        EXPECT_EQ(ann.sent.size(), c.sentAtOnce);
        pass(8);
        EXPECT_EQ(ann.sentTexts(), (std::vector<std::string>{"first", "second"}));
    }
}

// A retried time question may move the estimate of the server's clock by minutes either way in
// the middle of a chat; the pacing goes on by the time that passed here.
TEST_F(ChatOnTheTestClock, AStepOfTheServerClockNeitherHoldsBackNorHurriesTheNextPosting)
{
    const struct {
        int64_t stepMs;
        uint64_t afterMs;
        size_t sentAtOnce;
    } cases[] = {{600000, 10, 1}, {-600000, 51, 2}};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepMs);
        ChatUnderTest& ann = makeChat("s" + std::to_string(++number));
        run([&] {
            ann.chat->postChat("Ann", cAnn, "first");
            DateTime stepped = DateTime(rpc->currentServerTime());
            stepped.addMs(static_cast<long>(c.stepMs));
            rpc->answerServerTime(stepped);
        });
        advanceMs(c.afterMs);
        run([&] { ann.chat->postChat("Ann", cAnn, "second"); });
        EXPECT_EQ(ann.sent.size(), c.sentAtOnce);
        pass(8);
        ASSERT_EQ(ann.sentTexts(), (std::vector<std::string>{"first", "second"}));
        EXPECT_LT(ann.sent[0].posting->time, ann.sent[1].posting->time);
    }
}

TEST_F(ChatOnTheTestClock, OnlyAPostingReceivedThroughTheCurrentPostingPushesTheNextOwnOnePastIt)
{
    ChatUnderTest& ann = makeChat("a1");
    run([&] {
        ann.record->combine(entryOf(posting(CHAT, "Bob", 5000, "history")), "1.0");
        ann.current->combine(currentOf(posting(CHAT, "Bob", 2000, "latest")), "1.0");
    });
    settle();
    run([&] { ann.chat->postChat("Ann", cAnn, "mine"); });
    ASSERT_EQ(ann.sentTexts(), (std::vector<std::string>{"latest", "mine"}));
    EXPECT_EQ(sinceStart(ann.sent[1].posting->time), 2001);
    worker.run([&] {
        EXPECT_EQ(timesAndTexts(ann.chat->getChatRecord()),
                  (TimesAndTexts{{2000, "latest"}, {2001, "mine"}, {5000, "history"}}));
    });
}

TEST_F(ChatOnTheTestClock, CommentsAndLocalOnlyPostingsStayInTheCacheAndAreNotHeldBack)
{
    ChatUnderTest& ann = makeChat("a1");
    Comment rating(7, "Rating");
    rating.name = "rating";
    rating.value = "good";
    Comment unanswered(8, "Notes");
    run([&] {
        ann.chat->postChat("Ann", cAnn, "sent");
        ann.chat->postComment("Ann", rating);
        ann.chat->postComment("Bob", unanswered);
        ann.chat->postToLocalOnly("System", LogEvent{LOG_RECORDING_STARTED, {"Ann"}});
    });
    worker.run([&] {
        const ChatRecord record = ann.chat->getChatRecord();
        ASSERT_EQ(record.size(), 4u);
        auto entry = record.begin();
        EXPECT_EQ(entry->second->postingText(), "sent");
        const Posting& comment = *(++entry)->second;
        EXPECT_EQ(comment.postType, COMMENT);
        EXPECT_EQ(comment.postingText(), "Rating: good");
        EXPECT_EQ(comment.tokens, (std::vector<std::string>{"rating", "7", "good", "-1"}));
        EXPECT_TRUE(comment.senderIdentity.empty());
        EXPECT_EQ((++entry)->second->postingText(), "Notes");
        const Posting& log = *(++entry)->second;
        EXPECT_EQ(log.postType, LOG);
        EXPECT_EQ(log.tokens, (std::vector<std::string>{"Ann", "40"}));
    });
    pass(16);
    EXPECT_EQ(ann.sentTexts(), std::vector<std::string>{"sent"});
    worker.run([&] { EXPECT_EQ(timesAndTexts(ann.record->getRecord()), (TimesAndTexts{{0, "sent"}})); });
}

TEST_F(ChatOnTheTestClock, TheServerRecordsPostingWinsOverTheCachedOneUnderTheSameKey)
{
    ChatUnderTest& ann = makeChat("a1");
    run([&] {
        ann.chat->postComment("Ann", Comment(1, "cached"));
        ann.record->combine(entryOf(posting(CHAT, "Ann", 0, "from the server")), "1.0");
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(timesAndTexts(ann.chat->getChatRecord()), (TimesAndTexts{{0, "from the server"}}));
    });
}

TEST_F(ChatOnTheTestClock, OnlyANewKeyInTheCacheNotifiesAndOnceForATurn)
{
    ChatUnderTest& ann = makeChat("a1");
    ChangeCounter observer;
    worker.run([&] { ann.chat->getChangeEvent().connect(&observer, &ChangeCounter::count); });
    run([&] {
        ann.chat->postComment("Ann", Comment(1, "first"));
        ann.chat->postComment("Ann", Comment(2, "second"));
    });
    settle();
    EXPECT_EQ(observer.changes, 1);
    run([&] { ann.current->combine(currentOf(posting(CHAT, "Ann", 0, "same key")), "1.0"); });
    settle();
    EXPECT_EQ(observer.changes, 1) << "time and sender name are cached already";
    run([&] { ann.current->combine(currentOf(posting(CHAT, "Bob", 0, "new key")), "1.0"); });
    settle();
    EXPECT_EQ(observer.changes, 2);
    worker.run([&] {
        EXPECT_EQ(timesAndTexts(ann.chat->getChatRecord()), (TimesAndTexts{{0, "first"}, {0, "new key"}, {1, "second"}}));
        ann.chat->getChangeEvent().disconnect(&observer);
    });
}

// The other participant's postings replace each other on the server faster than this chat's
// turns: both merges come before the announcement of the first runs, and both reach the cache.
TEST_F(ChatOnTheTestClock, PostingsReplacedOnTheServerBeforeTheChatsTurnAllReachItInOrder)
{
    ChatUnderTest& ann = makeChat("a1");
    run([&] {
        ann.current->combine(currentOf(posting(CHAT, "Bob", 1000, "accepted")), "1.0");
        ann.current->combine(currentOf(posting(CHAT, "Bob", 1051, "presenting")), "1.0");
    });
    settle();
    run([&] { ann.current->combine(currentOf(posting(CHAT, "Bob", 1102, "controlling")), "1.0"); });
    settle();
    worker.run([&] {
        EXPECT_EQ(timesAndTexts(ann.chat->getChatRecord()),
                  (TimesAndTexts{{1000, "accepted"}, {1051, "presenting"}, {1102, "controlling"}}));
    });
}

// A reader that follows the chat from its mark gets every posting once, in key order within a
// read, also one that comes late with an earlier key; a posting under a known key is no news.
TEST_F(ChatOnTheTestClock, AReaderFromItsMarkGetsEachNewKeyOnceALateEarlierOneToo)
{
    ChatUnderTest& ann = makeChat("a1");
    std::size_t mark = 0;
    const auto readSince = [&](std::size_t& from) {
        TimesAndTexts read;
        worker.run([&] { read = timesAndTexts(ann.chat->postingsSince(from)); });
        return read;
    };
    run([&] {
        ann.record->combine(entryOf(posting(CHAT, "Bob", 5000, "history")), "1.0");
        ann.chat->postComment("Ann", Comment(1, "mine"));
    });
    settle();
    EXPECT_EQ(readSince(mark), (TimesAndTexts{{0, "mine"}, {5000, "history"}}));
    EXPECT_EQ(readSince(mark), TimesAndTexts{}) << "nothing came since";
    run([&] { ann.current->combine(currentOf(posting(CHAT, "Bob", 2000, "late")), "1.0"); });
    settle();
    run([&] { ann.current->combine(currentOf(posting(CHAT, "Ann", 0, "same key")), "1.0"); });
    settle();
    EXPECT_EQ(readSince(mark), (TimesAndTexts{{2000, "late"}}));
    std::size_t newReader = 0;
    EXPECT_EQ(readSince(newReader), (TimesAndTexts{{0, "mine"}, {2000, "late"}, {5000, "history"}}));
}

TEST_F(ChatOnTheTestClock, AWholeRecordGoesToTheServerRecordAtOnceSkippingNullPostings)
{
    ChatUnderTest& ann = makeChat("a1");
    ChatRecord archived;
    const TimesAndTexts expected{{1000, "a"}, {2000, "b"}, {3000, "c"}};
    for (const auto& [ms, text] : expected) {
        const SmartPtr<Posting> one = posting(CHAT, "Ann", ms, text);
        archived[{one->time, one->senderName}] = one;
    }
    archived[{atMs(1500), "Nobody"}] = SmartPtr<Posting>();
    run([&] {
        ann.chat->setChatRecord(archived);
        ann.current->combine(currentOf(SmartPtr<Posting>()), "1.0");
    });
    settle();
    EXPECT_TRUE(ann.sent.empty()) << "the current posting is not written";
    worker.run([&] {
        EXPECT_EQ(timesAndTexts(ann.record->getRecord()), expected);
        EXPECT_EQ(timesAndTexts(ann.chat->getChatRecord()), expected);
    });
}

TEST_F(ChatOnTheTestClock, PostingsStillWaitingAtShutdownAreNeverSent)
{
    ChatUnderTest& ann = makeChat("a1");
    run([&] {
        ann.chat->postChat("Ann", cAnn, "sent");
        ann.chat->postChat("Ann", cAnn, "waiting");
        objects->localRepository().remove(SmartPtr<DomainObject>(ann.chat.get()));
    });
    pass(16);
    EXPECT_EQ(ann.sentTexts(), std::vector<std::string>{"sent"});
    worker.run([&] { EXPECT_EQ(ann.record->getRecord().size(), 1u); });
}

TEST_F(ChatOnTheTestClock, AChatNamesItsServerRecordsAndTheBuilderMakesChatsAndLogServices)
{
    ChatUnderTest& ann = makeChat("7f3c");
    worker.run([&] {
        EXPECT_EQ(ann.chat->identity(), ChatIdentity("Chat~7f3c"));
        EXPECT_EQ(ann.chat->usedServerObjects(),
                  (std::deque<Identity>{"ChatRecordOnServer~7f3c", "CurrentPosting~7f3c"}));
        std::unique_ptr<DM_Builder> builder(buildForClientModule(nullptr, quvenal::STARTED_AS_SERVICE));
        auto& local = builder->objects()->localRepository();
        EXPECT_TRUE(dynamic_cast<ChatImpl*>(local.resolve("Chat").get()));
        EXPECT_TRUE(dynamic_cast<LogEventToChatService*>(local.resolve("LogEventToChatService").get()));
        builder->demolish({});
    });
}

class LogEventsIntoTheChats : public ChatOnTheTestClock {
protected:
    LogEventsIntoTheChats() : inquiryChat(makeChat("i1")), sessionChat(makeChat("s1"))
    {
        worker.run([this] {
            service = objects->localRepository().create<LogEventToChatService>(
                LogEventToChatService::Chats(SmartPtr<Chat>(inquiryChat.chat.get()),
                                             SmartPtr<Chat>(sessionChat.chat.get())));
        });
    }
    ~LogEventsIntoTheChats() override
    {
        worker.run([this] { service.reset(); });
    }

    ChatUnderTest& inquiryChat;
    ChatUnderTest& sessionChat;
    SmartPtr<LogEventToChatService> service;
};

TEST_F(LogEventsIntoTheChats, OneEventGivesEachChatALogPostingFromSystemWithTheSameTokens)
{
    run([&] { service->log(LogEvent{LOG_SESSION_PRESENT_START, {"Ann", "ROLE_CLIENT"}}); });
    for (ChatUnderTest* chat : {&inquiryChat, &sessionChat}) {
        ASSERT_EQ(chat->sent.size(), 1u);
        const Posting& sent = *chat->sent[0].posting;
        EXPECT_EQ(sent.postType, LOG);
        EXPECT_EQ(sent.senderName, "System");
        EXPECT_EQ(sent.tokens, (std::vector<std::string>{"Ann", "ROLE_CLIENT", "18"}));
        EXPECT_TRUE(sent.text.empty());
    }
}

TEST_F(LogEventsIntoTheChats, EventsInQuickSuccessionReachBothChatsInOrderUnderTheThrottle)
{
    run([&] {
        for (LogID id : {LOG_SESSION_START, LOG_SESSION_PARTICIPANT_ADDED, LOG_RECORDING_STARTED})
            service->log(LogEvent{id, {"Ann"}});
    });
    pass(24);
    for (ChatUnderTest* chat : {&inquiryChat, &sessionChat}) {
        std::vector<std::string> ids;
        for (const Sent& one : chat->sent)
            ids.push_back(one.posting->tokens.back());
        EXPECT_EQ(ids, (std::vector<std::string>{"4", "6", "40"}));
        for (size_t i = 1; i < chat->sent.size(); ++i)
            EXPECT_GT(chat->sent[i].atMs - chat->sent[i - 1].atMs, 50) << i;
        worker.run([&] { EXPECT_EQ(chat->record->getRecord().size(), 3u); });
    }
}
