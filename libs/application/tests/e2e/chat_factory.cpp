// Chats through the chat factory against the test connection server, run as the command of
// `testing/connection-server run -- …`: both clients' repositories know what the client
// module's builder registers. Client A creates a chat, client B finds it by its identity, and
// each side's chat lines reach the other through the current posting; the record of the whole
// chat on the server holds one key per posting, its time and sender name, with "{TILDE}" for
// a "~" in the name. Creations make distinct chats with records of their own, a chat held
// here is found again, a chat without records fails once, and a null chat is destroyed at once.
#include "domainmodel/ChatImpl.h"
#include "domainmodel/ChatRecordOnServer.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DomainModelBuilder.h"
#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

using application::dm::ChatImpl;
using application::dm::Identity;
using test_support::ObjectClient;

namespace {

class ConnectionServerChat : public test_support::TwoClientsOnTheServer<ObjectClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        if (HasFatalFailure())
            return;
        for (ObjectClient* client : {&a, &b})
            client->run([client] { application::dm::addDefaultClientDM_Objects(client->objects); });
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
    static ChatImpl& chat(const ObjectClient::AnswerPtr& answer) { return dynamic_cast<ChatImpl&>(*answer->object); }
    static std::string nameOf(const ObjectClient::AnswerPtr& answer)
    {
        return Identity(chat(answer).identity()).name();
    }
    // The record on the server, through the control socket; null when there is none.
    static rapidjson::Document storeRecord(const std::string& key)
    {
        rapidjson::Document answer = test_support::control(R"({"op":"kvs_record","key":")" + key + "\"}");
        rapidjson::Document record;
        if (answer.HasMember("record"))
            record.CopyFrom(answer["record"], record.GetAllocator());
        return record;
    }
    // The client's chat shows a chat line of the text from the sender.
    static bool shows(ObjectClient& client, const ObjectClient::AnswerPtr& answer, const std::string& sender,
                      const std::string& text)
    {
        return client.eventually([&] {
            for (const auto& entry : chat(answer).getChatRecord())
                if (entry.second && entry.second->senderName == sender && entry.second->text == text)
                    return true;
            return false;
        });
    }
};

TEST_F(ConnectionServerChat, TheChatOneClientCreatesCarriesEachSidesPostingsToTheOther)
{
    const auto mine = chatOf(a);
    ASSERT_TRUE(mine->object) << mine->error;
    const std::string identity = chat(mine).getIdentity();
    const auto theirs = chatOf(b, identity);
    ASSERT_TRUE(theirs->object) << theirs->error;
    b.run([&] { EXPECT_EQ(chat(theirs).identity(), identity); });

    a.run([&] { chat(mine).postChat("Anna", application::dm::UserIdentity("A/Supporter~anna"), "Guten Tag"); });
    EXPECT_TRUE(shows(b, theirs, "Anna", "Guten Tag"));
    b.run([&] { chat(theirs).postChat("Bo~b", application::dm::UserIdentity("B/LoggedOnUser~bob"), "Hallo"); });
    EXPECT_TRUE(shows(a, mine, "Bo~b", "Hallo"));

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
