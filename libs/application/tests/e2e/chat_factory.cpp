// Chats through the chat factory against the test connection server, run as the command of
// `testing/connection-server run -- …`: the clients' repositories know what the client module's
// builder registers. A first client creates a chat; a second client, in a child process of
// this program, finds it by its identity, and each side's chat lines reach the other through
// the current posting; the record of the whole chat on the server holds one key per posting,
// its time and sender name, with "{TILDE}" for a "~" in the name. Creations make distinct chats
// with records of their own, a chat held here is found again, a chat without records fails
// once, and a null chat is destroyed at once.
#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "e2e/TestProgramChild.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DomainModelBuilder.h"
#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

using application::dm::ChatImpl;
using application::dm::Identity;
using test_support::ObjectClient;

namespace {

// Set only in the child process of the second client: the identity of the chat it finds.
const char* const cChatIdentity = "MELKO_E2E_CHAT_IDENTITY";
// The second client's word that it holds the chat and follows its postings.
const std::string cChatFound = "second client: the chat is found";
// Generous for a child that starts a sanitizer build, an `ssh -D` and a client.
constexpr std::chrono::seconds cChildBound(40);

void knowChats(ObjectClient& client)
{
    client.run([&client] { application::dm::addDefaultClientDM_Objects(client.objects); });
}

// The client's chat: a new one for an empty identity, else the one of the identity.
ObjectClient::AnswerPtr chatOf(ObjectClient& client, const std::string& identity = std::string())
{
    auto answer = client.answer();
    client.run([&] {
        if (identity.empty())
            client.objects->createChat(client.onSuccess(answer), client.onFailure(answer));
        else
            client.objects->findChat(Identity(identity), client.onSuccess(answer), client.onFailure(answer));
    });
    EXPECT_TRUE(client.answered(answer)) << identity;
    return answer;
}
ChatImpl& chat(const ObjectClient::AnswerPtr& answer) { return dynamic_cast<ChatImpl&>(*answer->object); }
std::string nameOf(const ObjectClient::AnswerPtr& answer) { return Identity(chat(answer).identity()).name(); }
// The record on the server, through the control socket; null when there is none.
rapidjson::Document storeRecord(const std::string& key)
{
    rapidjson::Document answer = test_support::control(R"({"op":"kvs_record","key":")" + key + "\"}");
    rapidjson::Document record;
    if (answer.HasMember("record"))
        record.CopyFrom(answer["record"], record.GetAllocator());
    return record;
}
// The client's chat shows a chat line of the text from the sender.
bool shows(ObjectClient& client, const ObjectClient::AnswerPtr& answer, const std::string& sender,
           const std::string& text)
{
    return client.eventually([&] {
        for (const auto& entry : chat(answer).getChatRecord())
            if (entry.second && entry.second->senderName == sender && entry.second->text == text)
                return true;
        return false;
    });
}

// A client with an `ssh -D` forward of its own, for a process that holds one client only.
struct LoneClient {
    bool start()
    {
        if (!forward.ready)
            return false;
        client.start();
        if (!client.working())
            return false;
        knowChats(client);
        return true;
    }

    test_support::ServerDynamicForward forward;
    ObjectClient client{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
};

class ConnectionServerChat : public test_support::TwoClientsOnTheServer<ObjectClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        if (HasFatalFailure())
            return;
        knowChats(a);
        knowChats(b);
    }
};

// The first client, in this process; the test starts the second one as a child process.
class ConnectionServerChatInTwoProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::freshServer()) << "run under testing/connection-server run";
        ASSERT_TRUE(first.start());
    }

    LoneClient first;
};

// The second client, in the child process only, which its environment names the chat to; it
// joins the server as the first client left it.
class ConnectionServerChatSecondProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* chosen = std::getenv(cChatIdentity);
        if (!chosen)
            GTEST_SKIP() << "the second client's part, run by the test in two processes";
        identity = chosen;
        second.emplace();
        ASSERT_TRUE(second->start());
    }

    std::string identity;
    std::optional<LoneClient> second;
};

TEST_F(ConnectionServerChatInTwoProcesses, TheChatOneProcessCreatesCarriesEachSidesPostingsToTheOther)
{
    ObjectClient& a = first.client;
    const auto mine = chatOf(a);
    ASSERT_TRUE(mine->object) << mine->error;
    const std::string identity = chat(mine).getIdentity();
    test_support::TestProgramChild second("ConnectionServerChatSecondProcess.*", {{cChatIdentity, identity}});
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.printed(cChatFound, cChildBound)) << "the second client:\n" << second.output();

    a.run([&] { chat(mine).postChat("Anna", application::dm::UserIdentity("A/Supporter~anna"), "Guten Tag"); });
    EXPECT_TRUE(shows(a, mine, "Bo~b", "Hallo"));
    EXPECT_EQ(second.exitCode(cChildBound), 0) << "the second client:\n" << second.output();

    // One key per posting on the server: its time and its sender, "~" in a name as "{TILDE}";
    // the posting's text in its value.
    std::map<std::string, std::string> expected;
    a.run([&] {
        for (const auto& entry : chat(mine).getChatRecord())
            expected[application::dm::ChatRecordOnServer::keyOf(*entry.second)] = entry.second->text;
    });
    ASSERT_EQ(expected.size(), 2u);
    const std::regex key(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d:\d{3}Z~(Anna|Bo\{TILDE\}b))");
    std::set<std::string> stored;
    const rapidjson::Document record = storeRecord("ChatRecordOnServer~" + nameOf(mine));
    ASSERT_TRUE(record.IsObject());
    for (auto field = record.MemberBegin(); field != record.MemberEnd(); ++field) {
        const std::string name = field->name.GetString();
        if (name[0] == '$')
            continue;
        stored.insert(name);
        EXPECT_TRUE(std::regex_match(name, key)) << name;
        if (expected.count(name)) {
            EXPECT_NE(std::string(field->value.GetString()).find(expected[name]), std::string::npos) << name;
        }
    }
    std::set<std::string> keys;
    for (const auto& entry : expected)
        keys.insert(entry.first);
    EXPECT_EQ(stored, keys);
    EXPECT_EQ(std::string(record["$type"].GetString()), "ChatRecordOnServer");
    const rapidjson::Document current = storeRecord("CurrentPosting~" + nameOf(mine));
    ASSERT_TRUE(current.IsObject() && current.HasMember("post"));
    EXPECT_NE(std::string(current["post"].GetString()).find("Hallo"), std::string::npos);
}

// Finds the chat, tells the first client so, waits for its line and answers it; ends once the
// answer is on the server.
TEST_F(ConnectionServerChatSecondProcess, FindsTheChatByItsIdentityAndAnswersTheFirstClientsLine)
{
    ObjectClient& b = second->client;
    const auto theirs = chatOf(b, identity);
    ASSERT_TRUE(theirs->object) << theirs->error;
    b.run([&] { EXPECT_EQ(chat(theirs).identity(), identity); });
    std::cout << cChatFound << std::endl;

    EXPECT_TRUE(shows(b, theirs, "Anna", "Guten Tag"));
    b.run([&] { chat(theirs).postChat("Bo~b", application::dm::UserIdentity("B/LoggedOnUser~bob"), "Hallo"); });
    EXPECT_TRUE(b.recordEventually("CurrentPosting~" + nameOf(theirs), [](const auto& fields) {
        const auto post = fields.find("post");
        return post != fields.end() && post->second.find("Hallo") != std::string::npos;
    }));
}

TEST_F(ConnectionServerChat, CreationsFindsAndDestructionsOfChatsAnswerOnceEach)
{
    const auto first = chatOf(a), second = chatOf(a);
    ASSERT_TRUE(first->object && second->object);
    const std::string one = nameOf(first), other = nameOf(second);
    EXPECT_NE(one, other);
    for (const std::string& name : {one, other})
        for (const char* type : {"ChatRecordOnServer", "CurrentPosting"})
            EXPECT_TRUE(storeRecord(std::string(type) + "~" + name).IsObject()) << type << " " << name;

    // Found again on the creating side: the same local object.
    const auto again = chatOf(a, chat(first).getIdentity());
    EXPECT_EQ(again->object.get(), first->object.get());

    // Neither record exists: one failure.
    const auto missing = chatOf(b, "Chat~missing");
    EXPECT_FALSE(missing->object);
    EXPECT_NE(missing->error, hx::NoError);

    bool nullDone = false, removed = false;
    a.run([&] {
        a.objects->destroyChat({}, [&nullDone] { nullDone = true; }, {});
        EXPECT_TRUE(nullDone);
        a.objects->destroyChat(second->object, [&removed] { removed = true; }, {});
    });
    ASSERT_TRUE(a.eventually([&] { return removed; }));
    for (const char* type : {"ChatRecordOnServer", "CurrentPosting"}) {
        EXPECT_FALSE(storeRecord(std::string(type) + "~" + other).IsObject()) << type;
        EXPECT_TRUE(storeRecord(std::string(type) + "~" + one).IsObject()) << type;
    }
}

} // namespace
