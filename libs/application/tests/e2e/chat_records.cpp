// A chat's record on the server against the test connection server, run as the command of
// `testing/connection-server run -- …`: client A appends postings, the store (read through the
// control socket) holds one key per posting, its time and sender name with "{TILDE}" for a
// "~"; client B reads them back with the "~".
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "support/ObjectClient.h"
#include "support/RecordOfClient.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using application::dm::ChatRecord;
using application::dm::ChatRecordOnServer;
using application::dm::DateTime;
using application::dm::Posting;
using test_support::ObjectClient;

namespace {

const std::string cChat = "3d0f7c52-8a41-4e6b-b9a2-5f1e0c7d9a34";

class ConnectionServerChatRecords : public test_support::TwoClientsOnTheServer<ObjectClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        for (ObjectClient* client : {&a, &b})
            client->run([client] { client->repository().creator()->registerType<ChatRecordOnServer>(); });
    }

    // The record's user fields as the store holds them, read through the control socket.
    static std::map<std::string, std::string> stored()
    {
        const rapidjson::Document answer =
            test_support::control(R"({"op":"kvs_record","key":"ChatRecordOnServer~)" + cChat + "\"}");
        std::map<std::string, std::string> fields;
        if (!answer.HasMember("record") || !answer["record"].IsObject())
            return fields;
        for (const auto& field : answer["record"].GetObject())
            if (field.name.GetString()[0] != '$')
                fields[field.name.GetString()] = field.value.GetString();
        return fields;
    }
};

SmartPtr<Posting> chatLine(const std::string& sender, int64_t milliseconds, const std::string& text)
{
    SmartPtr<Posting> made(new Posting);
    made->postType = application::dm::CHAT;
    made->senderName = sender;
    made->time = DateTime(1709629507, milliseconds);
    made->tokens = {"-1"};
    made->text = text;
    return made;
}

TEST_F(ConnectionServerChatRecords, EveryPostingKeepsItsKeyOfTimeAndEscapedSenderOnTheServer)
{
    const SmartPtr<ChatRecordOnServer> written = test_support::recordOf<ChatRecordOnServer>(a, cChat, true);
    ASSERT_TRUE(written);
    const SmartPtr<Posting> first = chatLine("Anna~Berg", 42, "Hallo"), second = chatLine("Bernd", 43, "Moin");
    a.run([&] {
        written->append(first);
        written->append(second);
    });
    const std::map<std::string, std::string> expected{
        {"2024-03-05T09:05:07:042Z~Anna{TILDE}Berg", ChatRecordOnServer::valueText(first)},
        {"2024-03-05T09:05:07:043Z~Bernd", ChatRecordOnServer::valueText(second)}};
    ASSERT_TRUE(a.eventually([&] { return stored() == expected; })) << stored().size();

    const SmartPtr<ChatRecordOnServer> read = test_support::recordOf<ChatRecordOnServer>(b, cChat, false);
    ASSERT_TRUE(read);
    b.run([&] {
        const ChatRecord& entries = read->getRecord();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries.begin()->first.second, "Anna~Berg");
        EXPECT_EQ(entries.begin()->second->text, "Hallo");
        EXPECT_EQ(entries.rbegin()->first.second, "Bernd");
    });
}

} // namespace
