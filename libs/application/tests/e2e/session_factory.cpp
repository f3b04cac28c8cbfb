// The session factory against the store of the test connection server, run as the command of
// `testing/connection-server run -- …`: the supporter's client makes the session of its case
// again under an earlier session name that the customer's client holds under a lock code of
// its own, so the store refuses the name and the session is made under a new number; the
// destruction then removes the session's meter, the session, its chat and its name from the
// store, in this order, and leaves the other client's name alone.
#include "e2e/SessionOnTheServer.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "domainmodel/session/Taxameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

const char* const cHeldName = "SessionName~12345679";

// The answer of one creation or destruction; written on A's worker, read once it arrived.
struct Outcome {
    bool arrived = false;
    hx::ErrorID error = hx::NoError;
    SmartPtr<test_support::ObservedSession> session;
};

class ConnectionServerSessionFactory : public test_support::SessionOnTheServer {
protected:
    // The keys among the given ones in the order the server was asked to remove them.
    static std::vector<std::string> removalOrder(const std::vector<std::string>& keys)
    {
        std::vector<std::string> order;
        for (const std::string& text : test_support::logged("received")) {
            const rapidjson::Document call = test_support::readDocument(text);
            if (!call.IsObject() || !call.HasMember("method") || !call["method"].IsString() ||
                std::string(call["method"].GetString()).find("kvs::remove") == std::string::npos ||
                !call.HasMember("params") || !call["params"].IsArray() || call["params"].Empty() ||
                !call["params"][0].IsArray())
                continue;
            for (const auto& removed : call["params"][0].GetArray())
                if (removed.IsString() && std::find(keys.begin(), keys.end(), removed.GetString()) != keys.end())
                    order.push_back(removed.GetString());
        }
        return order;
    }
};

} // namespace

TEST_F(ConnectionServerSessionFactory, ANameHeldElsewhereEndsInANewNumberAndDestroyRemovesWhatTheSessionMade)
{
    const auto held = b.answer();
    b.run([&] { b.repository().create(Identity(cHeldName), "bbbbbbbb", b.onSuccess(held), b.onFailure(held)); });
    ASSERT_TRUE(b.answered(held));
    ASSERT_EQ(held->error, hx::NoError);

    const DateTime earlier(1700000000, 125);
    auto made = std::make_shared<Outcome>();
    std::string chat;
    a.run([&] {
        chat = a.inquiry->chatIdentity();
        a.objects->createSessionWithName(
            configuration(), a.inquiry, SessionNameIdentity(cHeldName), "aaaaaaaa", ChatIdentity(chat), earlier,
            a.supporter,
            [made](const SmartPtr<DomainObject>& object) {
                made->session = ::dynamic_pointer_cast<test_support::ObservedSession>(object);
                made->arrived = true;
            },
            [made](hx::ErrorID error) {
                made->error = error;
                made->arrived = true;
            });
    });
    ASSERT_TRUE(a.eventually([made] { return made->arrived; }));
    ASSERT_EQ(made->error, hx::NoError);
    ASSERT_TRUE(made->session);

    std::string name, lockCode, meter, session;
    int32_t major = -1;
    a.run([&] {
        name = made->session->sessionNameIdentity();
        lockCode = made->session->sessionNameLockCode();
        meter = made->session->taxameter()->getAddr();
        session = made->session->getAddr();
        major = a.objects->instanceOfProductVersion()->majorVersion();
        EXPECT_EQ(made->session->creationTime(), earlier);
        EXPECT_EQ(made->session->sessionChatIdentity(), chat);
    });
    EXPECT_NE(name, cHeldName);
    ASSERT_TRUE(std::regex_match(name, std::regex("SessionName~[0-9]{8}"))) << name;
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(Identity(name).name()),
              static_cast<uint32_t>(major));
    EXPECT_TRUE(std::regex_match(lockCode, std::regex("[0-8a-y]{8}"))) << lockCode;
    EXPECT_NE(lockCode, "aaaaaaaa");
    // The new name leads to the case.
    EXPECT_TRUE(a.recordEventually(name, [this](const auto& fields) {
        const auto key = fields.find("Inquiry");
        return key != fields.end() && key->second == "Inquiry~" + caseName;
    }));

    const std::string chatName = Identity(chat).name();
    const std::vector<std::string> keys = {meter, session, "ChatRecordOnServer~" + chatName, name};
    for (const std::string& key : keys)
        ASSERT_NE(stored(key, "$type"), "") << key << " is not stored";
    auto destroyed = std::make_shared<Outcome>();
    a.run([&] {
        a.objects->destroySession(
            SmartPtr<Session>(made->session.get()), [destroyed] { destroyed->arrived = true; },
            [destroyed](hx::ErrorID error) {
                destroyed->error = error;
                destroyed->arrived = true;
            });
    });
    ASSERT_TRUE(a.eventually([destroyed] { return destroyed->arrived; }));
    EXPECT_EQ(destroyed->error, hx::NoError);
    EXPECT_EQ(removalOrder(keys), keys);
    for (const std::string& key : keys)
        EXPECT_EQ(stored(key, "$type"), "") << key << " is still stored";
    EXPECT_EQ(stored("CurrentPosting~" + chatName, "$type"), "");
    EXPECT_EQ(stored(cHeldName, "$type"), "SessionName") << "the other client's name is gone";
    a.run([&] { made->session.reset(); });
}
