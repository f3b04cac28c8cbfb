// The name record of a session on the test connection server, run as the command of
// `testing/connection-server run -- …`: one client creates it under a lock code and writes the
// support case into its key "Inquiry", the server is told that the key goes when that client
// logs off, the other client finds the record by the session number and reads the case, and
// when the writing client's connection drops the key leaves the store and the other copy.
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "doubles/IdentityOnlyInquiry.h"
#include "support/ObjectClient.h"

#include "domainmodel/session/SessionName.h"

#include <gtest/gtest.h>

#include <string>

using application::dm::SessionName;
using application::dm::SessionNameIdentity;
using test_support::ObjectClient;

namespace {

class ConnectionServerSessionName : public test_support::TwoClientsOnTheServer<ObjectClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        for (ObjectClient* client : {&a, &b})
            client->run([client] { client->repository().creator()->registerType<SessionName>(); });
    }

    // One field of the store's record, read through the control socket; "" when absent.
    static std::string stored(const std::string& key, const std::string& name)
    {
        const rapidjson::Document answer = test_support::control(R"({"op":"kvs_record","key":")" + key + "\"}");
        if (!answer.HasMember("record") || !answer["record"].IsObject() || !answer["record"].HasMember(name.c_str()))
            return std::string();
        return answer["record"][name.c_str()].GetString();
    }
    // Whether the server was asked to remove the field from the record when the caller logs off.
    static bool removedAtLogoff(const std::string& key, const std::string& name)
    {
        for (const std::string& text : test_support::logged("received")) {
            const rapidjson::Document call = test_support::readDocument(text);
            if (!call.IsObject() || !call.HasMember("method") || !call["method"].IsString() ||
                std::string(call["method"].GetString()).find("kvs::combine_and_rm_after_logoff") == std::string::npos ||
                !call.HasMember("params") || !call["params"].IsArray() || call["params"].Size() != 4 ||
                !call["params"][0].IsString() || key != call["params"][0].GetString() || !call["params"][3].IsArray())
                continue;
            for (const auto& removed : call["params"][3].GetArray())
                if (removed.IsString() && name == removed.GetString())
                    return true;
        }
        return false;
    }
    static SessionName& name(const ObjectClient::Object& object) { return *dynamic_cast<SessionName*>(object.get()); }
};

TEST_F(ConnectionServerSessionName, TheCaseOfASessionNumberLastsAsLongAsTheWritingClientIsLoggedOn)
{
    const std::string identity = SessionNameIdentity("12345678");
    auto mine = a.answer(), theirs = b.answer();
    a.run([&] {
        a.repository().create<SessionName>(
            "12345678", "lockcode",
            boost::function<void(const SmartPtr<SessionName>&)>([](const SmartPtr<SessionName>& made) {
                made->set(SmartPtr<application::dm::Inquiry>(new test_support::IdentityOnlyInquiry("Inquiry~e2e")));
            }),
            a.onSuccess(mine), a.onFailure(mine));
    });
    ASSERT_TRUE(a.answered(mine));
    ASSERT_TRUE(mine->object) << mine->error;
    ASSERT_TRUE(a.eventually([&] { return stored(identity, "Inquiry") == "Inquiry~e2e"; }));
    EXPECT_EQ(stored(identity, "$type"), "SessionName");
    EXPECT_EQ(stored(identity, "$version"), "1.0");
    EXPECT_TRUE(removedAtLogoff(identity, "Inquiry")) << "the key is expiring";

    b.run([&] { b.repository().find(identity, b.onSuccess(theirs), b.onFailure(theirs)); });
    ASSERT_TRUE(b.answered(theirs));
    ASSERT_TRUE(theirs->object) << theirs->error;
    b.run([&] {
        EXPECT_EQ(name(theirs->object).sessionNameIdentity(), identity);
        EXPECT_TRUE(name(theirs->object).hasInquiryName());
        EXPECT_EQ(name(theirs->object).inquiryIdentity(), "Inquiry~e2e");
    });

    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(b.eventually([&] { return !name(theirs->object).hasInquiryName(); }));
    b.run([&] { EXPECT_EQ(name(theirs->object).inquiryIdentity(), ""); });
    EXPECT_EQ(stored(identity, "Inquiry"), "");
    EXPECT_EQ(stored(identity, "$type"), "SessionName") << "the record itself stays";
}

} // namespace
