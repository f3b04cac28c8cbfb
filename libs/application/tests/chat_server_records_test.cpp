// A chat's two server records: every posting under its time and sender name (a "~" in either
// written "{TILDE}"), the chat record rebuilt from the keys with bad keys and values left out,
// and the latest posting; both made by the client model's creator; then both records written
// by one client through the test server's key-value store and read by another.
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"

#include "service/DomainModelBuilder.h"
#include "service/ServerDO_Repository.h"
#include "support/RecordOfClient.h"
#include "support/TwoObjectClients.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using Fields = service::KeyValueService::FieldMap;
using test_support::ObjectClient;

namespace {

const DateTime cMorning(1709629507, 42); // 2024-03-05T09:05:07.042Z
const std::string cMorningText = "2024-03-05T09:05:07:042Z";

SmartPtr<Posting> chatLine(const std::string& sender, const DateTime& time, const std::string& text,
                           const std::string& identity = "LoggedOnUser~anna")
{
    SmartPtr<Posting> made(new Posting);
    made->postType = CHAT;
    made->senderName = sender;
    made->time = time;
    made->tokens = {"-1"};
    made->text = text;
    made->senderIdentity = UserIdentity(identity);
    return made;
}

SmartPtr<Posting> logLine(const DateTime& time, const std::vector<std::string>& tokens)
{
    SmartPtr<Posting> made(new Posting);
    made->postType = LOG;
    made->senderName = "System";
    made->time = time;
    made->tokens = tokens;
    return made;
}

// The fields that travel, all of them.
void expectSamePosting(const SmartPtr<Posting>& read, const SmartPtr<Posting>& written)
{
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == *written);
    EXPECT_EQ(read->postType, written->postType);
    EXPECT_EQ(read->text, written->text);
    EXPECT_EQ(read->tokens, written->tokens);
    EXPECT_EQ(read->senderIdentity, written->senderIdentity);
}

// Entries as "milliseconds sender: text", in record order.
std::vector<std::string> entriesOf(const ChatRecord& record)
{
    std::vector<std::string> entries;
    for (const auto& [key, posting] : record)
        entries.push_back(std::to_string(key.first.totalMs()) + " " + key.second + ": " + posting->postingText());
    return entries;
}

TEST(ChatRecordOnServer, APostingIsStoredUnderItsTimeAndSenderWithTheTildeEscapedAndReadBack)
{
    SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer);
    EXPECT_EQ(record->getType(), "ChatRecordOnServer");
    EXPECT_EQ(record->getVersion(), "1.0");
    EXPECT_FALSE(record->subscribingServerChanges());
    EXPECT_TRUE(record->getRecord().empty());

    const SmartPtr<Posting> written = chatLine("Anna~Berg", cMorning, "Hallo ~ Welt");
    record->append(written);
    const std::string key = cMorningText + "~Anna{TILDE}Berg";
    EXPECT_EQ(record->get(), ServerDO::Keys{key});
    EXPECT_EQ(record->get(key),
              R"(["1.0","CHAT","Anna~Berg","Hallo ~ Welt","2024-03-05T09:05:07:042Z",["-1"],"LoggedOnUser~anna"])");
    EXPECT_EQ(record->lifecycles().at(key), ServerDO::cPersistent);

    const ChatRecord& read = record->getRecord();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.begin()->first, ChatRecord::key_type(cMorning, "Anna~Berg"));
    expectSamePosting(read.begin()->second, written);

    // Every call rebuilds the record from the keys; a later posting comes after it.
    record->append(logLine(DateTime(1709629507, 43), {"Bernd", "4"}));
    EXPECT_EQ(entriesOf(record->getRecord()),
              (std::vector<std::string>{"1709629507042 Anna~Berg: Hallo ~ Welt",
                                        "1709629507043 System: Bernd hat die Fernwartung begonnen."}));
}

// The key has no room for more than time and sender: the later of two such postings replaces
// the earlier one in the store.
// A key part is read back trimmed of blanks at its ends (an unnamed supporter is " (desk)"), so
// the entry takes the posting's whole sender name where it reads as the key's part.
TEST(ChatRecordOnServer, ASenderNameWithBlanksAtItsEndsKeepsThemInTheRecord)
{
    for (const std::string& sender : {std::string(" (desk.local)"), std::string("Anna \t"), std::string(" ~x ")}) {
        SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer);
        record->append(chatLine(sender, cMorning, "Hallo"));
        const ChatRecord& read = record->getRecord();
        ASSERT_EQ(read.size(), 1u) << '"' << sender << '"';
        EXPECT_EQ(read.begin()->first, ChatRecord::key_type(cMorning, sender));
    }
    // A stored posting whose name does not read as the key's part stays under the key's part.
    SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer);
    record->setPersistantKey(cMorningText + "~Anna", R"(["1.0","CHAT","Bernd","Hallo","2024-03-05T09:05:07:042Z",["-1"],""])");
    ASSERT_EQ(record->getRecord().size(), 1u);
    EXPECT_EQ(record->getRecord().begin()->first.second, "Anna");
}

TEST(ChatRecordOnServer, TwoPostingsOfTheSameTimeAndSenderShareOneKeyAndTheLaterOneStays)
{
    SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer);
    record->append(chatLine("Anna", cMorning, "first"));
    const SmartPtr<Posting> later = chatLine("Anna", cMorning, "second", "LoggedOnUser~other");
    record->append(later);
    EXPECT_EQ(record->get().size(), 1u);
    ASSERT_EQ(record->getRecord().size(), 1u);
    expectSamePosting(record->getRecord().begin()->second, later);

    // A null posting has no key to go under.
    const uint32_t transactions = record->currentTransaction();
    record->append(SmartPtr<Posting>());
    EXPECT_EQ(record->currentTransaction(), transactions);
    EXPECT_EQ(record->get().size(), 1u);
}

TEST(ChatRecordOnServer, KeysThatAreNotTwoPartsAndValuesThatAreNoPostingAreLeftOut)
{
    const std::string anna = ServerDO::valueText(chatLine("Anna", cMorning, "kept"));
    const DateTime fullSecond(1709629507, 0);
    const std::string bernd = ServerDO::valueText(chatLine("Bernd", fullSecond, "replaced"));
    const std::string berndAgain = ServerDO::valueText(chatLine("Bernd", fullSecond, "wins"));
    SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer);
    record->combine(
        {
            {cMorningText + "~Anna", anna},
            {cMorningText, anna},                                    // one part
            {cMorningText + "~Anna~again", anna},                    // three parts
            {cMorningText + "~Carla", R"(["1.0","CHAT","Carla")"},   // cut short
            {cMorningText + "~Dora", ServerDO::valueText(SmartPtr<Posting>())}, // the null posting
            {cMorningText + "~Emil", ""},
            // Two spellings of one moment read as the same entry: the later key in key order
            // (":" before "Z") wins.
            {"2024-03-05T09:05:07:000Z~Bernd", bernd},
            {"2024-03-05T09:05:07Z~Bernd", berndAgain},
        },
        "1.0");
    EXPECT_EQ(entriesOf(record->getRecord()),
              (std::vector<std::string>{"1709629507000 Bernd: wins", "1709629507042 Anna: kept"}));
}

// A rebuild decodes only the keys that are new or whose value changed since the rebuild
// before, and still gives the record of the keys there are now, whether the change came from
// the server, from an append or from both.
TEST(ChatRecordOnServer, ARebuildDecodesOnlyNewAndChangedValuesAndDropsKeysThatAreGone)
{
    const std::string annaKey = cMorningText + "~Anna";
    const std::string berndKey = "2024-03-05T09:05:07:043Z~Bernd";
    const std::string anna = ServerDO::valueText(chatLine("Anna", cMorning, "first"));
    const std::string bernd = ServerDO::valueText(chatLine("Bernd", DateTime(1709629507, 43), "hello"));
    const SmartPtr<Posting> annaChanged = chatLine("Anna", cMorning, "changed");
    const SmartPtr<Posting> carla = chatLine("Carla", DateTime(1709629507, 44), "hi");
    const ServerDO::Values before{{annaKey, anna}, {berndKey, bernd}};
    const std::vector<std::string> both{"1709629507042 Anna: first", "1709629507043 Bernd: hello"};
    const std::vector<std::string> changed{"1709629507042 Anna: changed", "1709629507043 Bernd: hello"};
    const std::vector<std::string> withCarla{"1709629507042 Anna: first", "1709629507043 Bernd: hello",
                                             "1709629507044 Carla: hi"};
    const std::vector<std::string> berndOnly{"1709629507043 Bernd: hello"};
    struct Case {
        const char* what;
        std::function<void(ChatRecordOnServer&)> change;
        std::vector<std::string> entries;
        size_t decoded;
    };
    const Case cases[] = {
        {"unchanged", [](ChatRecordOnServer&) {}, both, 0},
        {"value changed on the server",
         [&](ChatRecordOnServer& r) {
             r.combine({{annaKey, ServerDO::valueText(annaChanged)}, {berndKey, bernd}}, "1.0");
         },
         changed,
         1},
        {"value changed by an append", [&](ChatRecordOnServer& r) { r.append(annaChanged); }, changed, 1},
        {"key gone from the server",
         [&](ChatRecordOnServer& r) { r.combine({{berndKey, bernd}}, "1.0"); },
         berndOnly,
         0},
        {"key erased here", [&](ChatRecordOnServer& r) { r.eraseKey(annaKey); }, berndOnly, 0},
        {"value no longer a posting",
         [&](ChatRecordOnServer& r) { r.combine({{annaKey, R"(["1.0","CHAT")"}, {berndKey, bernd}}, "1.0"); },
         berndOnly,
         1},
        {"key new on the server",
         [&](ChatRecordOnServer& r) {
             r.combine({{annaKey, anna},
                        {berndKey, bernd},
                        {ChatRecordOnServer::keyOf(*carla), ServerDO::valueText(carla)}},
                       "1.0");
         },
         withCarla,
         1},
        {"key new by an append", [&](ChatRecordOnServer& r) { r.append(carla); }, withCarla, 1},
        {"append after a change on the server",
         [&](ChatRecordOnServer& r) {
             r.combine({{annaKey, ServerDO::valueText(annaChanged)}, {berndKey, bernd}}, "1.0");
             r.append(carla);
         },
         {"1709629507042 Anna: changed", "1709629507043 Bernd: hello", "1709629507044 Carla: hi"},
         2},
    };
    for (const Case& c : cases) {
        SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer);
        record->combine(before, "1.0");
        EXPECT_EQ(entriesOf(record->getRecord()), both);
        EXPECT_EQ(record->decodedByLastRebuild(), 2u);
        c.change(*record);
        EXPECT_EQ(entriesOf(record->getRecord()), c.entries) << c.what;
        EXPECT_EQ(record->decodedByLastRebuild(), c.decoded) << c.what;
    }
}

// Readers keep the postings they are handed; what they do to them stays with them.
TEST(ChatRecordOnServer, AHandedOutPostingChangedByItsReaderLeavesTheNextRebuildAsStored)
{
    SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer);
    record->append(chatLine("Anna", cMorning, "as stored"));
    const SmartPtr<Posting> handedOut = record->getRecord().begin()->second;
    handedOut->text = "changed by a reader";
    handedOut->time = DateTime(1709629508, 0);
    EXPECT_EQ(entriesOf(record->getRecord()), std::vector<std::string>{"1709629507042 Anna: as stored"});
    EXPECT_EQ(record->decodedByLastRebuild(), 0u);
}

TEST(CurrentPosting, HoldsTheLatestPostingUnderPostAndNothingBeforeTheFirst)
{
    SmartPtr<CurrentPosting> current(new CurrentPosting);
    EXPECT_EQ(current->getType(), "CurrentPosting");
    EXPECT_EQ(current->getVersion(), "1.0");
    EXPECT_TRUE(current->subscribingServerChanges());
    EXPECT_FALSE(current->lastPost());

    const SmartPtr<Posting> line = chatLine("Anna", cMorning, "Hallo");
    current->post(line);
    EXPECT_EQ(current->get(), ServerDO::Keys{"post"});
    EXPECT_EQ(current->get("post"), ServerDO::valueText(line));
    EXPECT_EQ(current->lifecycles().at("post"), ServerDO::cPersistent);
    expectSamePosting(current->lastPost(), line);
    EXPECT_NE(current->lastPost().get(), line.get()); // read anew, not the written object

    const SmartPtr<Posting> logged = logLine(DateTime(1709629507, 43), {"Bernd", "4"});
    current->post(logged);
    expectSamePosting(current->lastPost(), logged);

    // What another client may have left there: the null posting or no posting at all.
    for (const std::string& stored : {ServerDO::valueText(SmartPtr<Posting>()), std::string("[\"1.0\""),
                                      std::string()}) {
        SmartPtr<CurrentPosting> found(new CurrentPosting);
        found->combine({{"post", stored}}, "1.0");
        EXPECT_FALSE(found->lastPost()) << stored;
    }
}

TEST(CurrentPosting, AnotherPostingThatArrivesWhileOwnIsPendingIsKeptForTheChat)
{
    SmartPtr<CurrentPosting> current(new CurrentPosting);
    const SmartPtr<Posting> own = chatLine("Anna", cMorning, "Hallo");
    const SmartPtr<Posting> other = chatLine("Bernd", DateTime(1709629507, 43), "Guten Tag");
    current->post(own);
    current->combine({{"post", ServerDO::valueText(other)}}, "1.0");
    // The pending own posting stays the latest; the other one is handed out once.
    expectSamePosting(current->lastPost(), own);
    const auto received = current->takeReceived();
    ASSERT_EQ(received.size(), 1u);
    expectSamePosting(received.front(), other);
    EXPECT_TRUE(current->takeReceived().empty());
}

// The server replaces the latest posting faster than a reader takes it: each one sent is
// handed out once and in order, and the same value sent again is no new posting.
TEST(CurrentPosting, EveryPostingSentBeforeTheReaderTakesThemIsHandedOutInOrder)
{
    SmartPtr<CurrentPosting> reader(new CurrentPosting);
    const SmartPtr<Posting> accepted = logLine(DateTime(1709629507, 43), {"Bernd", "20"});
    const SmartPtr<Posting> presenting = logLine(DateTime(1709629507, 94), {"Bernd", "18"});
    reader->combine({{"post", ServerDO::valueText(accepted)}}, "1.0");
    reader->combine({{"post", ServerDO::valueText(presenting)}}, "1.0");
    reader->combine({{"post", ServerDO::valueText(presenting)}}, "1.0");
    expectSamePosting(reader->lastPost(), presenting);
    const auto received = reader->takeReceived();
    ASSERT_EQ(received.size(), 2u);
    expectSamePosting(received.front(), accepted);
    expectSamePosting(received.back(), presenting);
    EXPECT_TRUE(reader->takeReceived().empty());
}

TEST(ChatServerRecordTypes, TheClientModelMakesBothRecordsByTheirClasses)
{
    test_support::Worker worker{"main"};
    worker.run([] {
        std::unique_ptr<DM_Builder> builder(buildForClientModule(nullptr, quvenal::STARTED_BY_USER_AS_INTERACTIVE));
        const application::service::DomainObjectCreator* creator = builder->objects()->serverObjects()->creator();
        EXPECT_TRUE(dynamic_cast<ChatRecordOnServer*>(creator->create("ChatRecordOnServer").get()));
        EXPECT_TRUE(dynamic_cast<CurrentPosting*>(creator->create("CurrentPosting").get()));
        builder->demolish({});
    });
}

// Client a writes both records of one chat through the store, client b reads them: the chat
// record once when found, the current posting as it changes.
class ChatRecordsBetweenClients : public test_support::TwoObjectClients {
protected:
    void SetUp() override
    {
        TwoObjectClients::SetUp();
        for (ObjectClient* client : {&a, &b})
            client->run([client] {
                client->repository().creator()->registerType<ChatRecordOnServer>();
                client->repository().creator()->registerType<CurrentPosting>();
            });
    }

    const std::string cChat = "6f1c2a9e-0b7d-4a51-9d3e-2c8f4e5a7b10";
};

TEST_F(ChatRecordsBetweenClients, OneClientsPostingsReachTheOtherThroughBothRecords)
{
    const SmartPtr<ChatRecordOnServer> written = test_support::recordOf<ChatRecordOnServer>(a, cChat, true);
    const SmartPtr<CurrentPosting> posted = test_support::recordOf<CurrentPosting>(a, cChat, true);
    ASSERT_TRUE(written && posted);
    const SmartPtr<Posting> first = chatLine("Anna~Berg", cMorning, "Hallo");
    const SmartPtr<Posting> second = logLine(DateTime(1709629507, 43), {"Bernd", "4"});
    a.run([&] {
        written->append(first);
        written->append(second);
        posted->post(second);
    });
    const std::string record = "ChatRecordOnServer~" + cChat;
    const std::string firstKey = cMorningText + "~Anna{TILDE}Berg";
    const std::string secondKey = "2024-03-05T09:05:07:043Z~System";
    ASSERT_TRUE(a.recordEventually(record, [&](const Fields& fields) { return fields.count(secondKey); }));
    EXPECT_EQ(a.record(record), (Fields{{"$type", "ChatRecordOnServer"},
                                        {"$version", "1.0"},
                                        {firstKey, ServerDO::valueText(first)},
                                        {secondKey, ServerDO::valueText(second)}}));

    const SmartPtr<ChatRecordOnServer> history = test_support::recordOf<ChatRecordOnServer>(b, cChat, false);
    const SmartPtr<CurrentPosting> latest = test_support::recordOf<CurrentPosting>(b, cChat, false);
    ASSERT_TRUE(history && latest);
    b.run([&] {
        const ChatRecord& read = history->getRecord();
        ASSERT_EQ(read.size(), 2u);
        expectSamePosting(read.at({cMorning, "Anna~Berg"}), first);
        expectSamePosting(read.at({second->time, "System"}), second);
        expectSamePosting(latest->lastPost(), second);
    });

    // The next posting reaches b through the current posting it follows.
    const SmartPtr<Posting> third = chatLine("Bernd", DateTime(1709629507, 44), "Guten Morgen", "Supporter~bernd");
    a.run([&] {
        written->append(third);
        posted->post(third);
    });
    ASSERT_TRUE(b.eventually([&] {
        const SmartPtr<Posting> last = latest->lastPost();
        return last && last->text == "Guten Morgen";
    }));
    b.run([&] { expectSamePosting(latest->lastPost(), third); });
}

// What a chat takes in on every announcement of its current-posting record.
class PostingFollower : public hx::delegate::CallBack {
public:
    explicit PostingFollower(CurrentPosting& followed) : record(followed)
    {
        record.getChangeEvent().connect(this, &PostingFollower::onChange, hx::threading::currentThreadInfo());
    }
    ~PostingFollower() override { disconnect_all(); }

    bool saw(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }

private:
    void onChange()
    {
        for (const SmartPtr<Posting>& posting : record.takeReceived())
            texts.push_back(posting->text);
    }

    CurrentPosting& record;
    std::vector<std::string> texts;
};

// Both post in the same turn: whichever write the store takes second, the client that wrote
// first still learns of the other posting, though its own was pending when that one came.
TEST_F(ChatRecordsBetweenClients, PostingsWrittenAtOnceReachBothClients)
{
    const SmartPtr<CurrentPosting> ofA = test_support::recordOf<CurrentPosting>(a, cChat, true);
    const SmartPtr<CurrentPosting> ofB = test_support::recordOf<CurrentPosting>(b, cChat, false);
    ASSERT_TRUE(ofA && ofB);
    std::unique_ptr<PostingFollower> chatOfA, chatOfB;
    a.run([&] { chatOfA = std::make_unique<PostingFollower>(*ofA); });
    b.run([&] { chatOfB = std::make_unique<PostingFollower>(*ofB); });
    const SmartPtr<Posting> fromA = chatLine("Anna", cMorning, "Hallo");
    const SmartPtr<Posting> fromB = chatLine("Bernd", DateTime(1709629507, 44), "Guten Morgen");
    for (int round = 0; round < 5; ++round) {
        fromA->text = "Hallo " + std::to_string(round);
        fromB->text = "Guten Morgen " + std::to_string(round);
        a.run([&] { ofA->post(fromA); });
        b.run([&] { ofB->post(fromB); });
        EXPECT_TRUE(a.eventually([&] { return chatOfA->saw(fromB->text); })) << round;
        EXPECT_TRUE(b.eventually([&] { return chatOfB->saw(fromA->text); })) << round;
    }
    a.run([&] { chatOfA.reset(); });
    b.run([&] { chatOfB.reset(); });
}

} // namespace
