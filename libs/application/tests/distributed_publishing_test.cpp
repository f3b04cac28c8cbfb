// Distributed objects between two clients of the test server's key-value store and
// authentication: the owner publishes, the other client finds the object by its address and
// follows it, a withdrawal reaches the follower as a removal, and the owner's logoff or closed
// connection marks the object offline for the follower.
#include "support/DomainClient.h"
#include "support/JsonRpcTestServer.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using application::dm::DistributedDO_Base;
using application::dm::DomainObject;
using test_support::Note;

namespace {

constexpr uint32_t cPresentAndConnected = DistributedDO_Base::cEntryPresent | DistributedDO_Base::cConnected;

class DistributedPublishing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        ASSERT_TRUE(owner.start());
        ASSERT_TRUE(follower.start());
    }
    // Creates a note with that text at the owner; its address.
    std::string publish(const std::string& text)
    {
        std::string address;
        owner.run([&] {
            SmartPtr<Note> note = owner.objects->createDistributed<Note>();
            note->setText(text);
            notes.push_back(note);
            address = note->getAddr();
        });
        return address;
    }
    bool followerSees(Note* proxy, uint32_t state, const std::string& text)
    {
        return follower.services.eventually([&] { return proxy->stateWord() == state && proxy->text == text; });
    }
    void TearDown() override
    {
        owner.run([&] { notes.clear(); });
    }

    test_support::JsonRpcTestServer server{{"--component", "kvs", "--component", "auth"}};
    test_support::DomainClient<0x3e8> owner{server.port};
    test_support::DomainClient<0x3e9> follower{server.port};
    std::vector<SmartPtr<Note>> notes;
};

TEST_F(DistributedPublishing, AnotherClientFollowsTheObjectUntilItIsWithdrawnOrItsOwnerIsGone)
{
    const std::string kept = publish("hello");
    const std::string withdrawn = publish("short-lived");
    EXPECT_EQ(kept, owner.home() + "/Note~1");

    Note* proxy = follower.follow(kept);
    Note* gone = follower.follow(withdrawn);
    ASSERT_TRUE(proxy && gone);
    EXPECT_TRUE(followerSees(proxy, DistributedDO_Base::cInSync, "hello"));
    EXPECT_EQ(proxy->getAddr(), kept);

    // The owner's first writes: the logoff action, the whole entry, and no rewrite of the
    // unchanged value; the change of the text is written as "$value" alone.
    // The follower's calls may come in between: only the owner's own calls count.
    std::vector<std::string> received = server.logged("received");
    const std::string ownerId = R"("id":[")" + owner.home() + R"(")";
    received.erase(std::remove_if(received.begin(), received.end(),
                                  [&](const std::string& text) { return text.find(ownerId) == std::string::npos; }),
                   received.end());
    const auto logoffAction = std::find_if(received.begin(), received.end(), [&](const std::string& text) {
        return text.find("combine_and_rm_after_logoff") != std::string::npos && text.find(kept) != std::string::npos;
    });
    ASSERT_NE(logoffAction, received.end());
    EXPECT_NE(logoffAction->find(R"([["$home","HOME_OFFLINE"]])"), std::string::npos) << *logoffAction;
    ASSERT_NE(logoffAction + 1, received.end());
    EXPECT_NE(logoffAction[1].find(R"(kvs::combine_and_expire","params":[")" + kept), std::string::npos) << logoffAction[1];
    EXPECT_NE(logoffAction[1].find(R"(["$type","Note"],["$value","[\"\"]"],["$version","2.1"]],259200])"),
              std::string::npos)
        << logoffAction[1];

    owner.run([&] { notes[0]->setText("changed"); });
    EXPECT_TRUE(followerSees(proxy, DistributedDO_Base::cInSync, "changed"));

    std::vector<int> removals;
    owner.run([&] { owner.objects->distributedRepository()->remove(notes[1], [&] { removals.push_back(1); }, {}); });
    EXPECT_TRUE(followerSees(gone, DistributedDO_Base::cHomeOnline, "short-lived"));
    EXPECT_EQ(gone->disconnects, std::vector<hx::ErrorID>{hx::dl_KeyRemoved});
    EXPECT_EQ(follower.follow(withdrawn), gone); // still cached

    owner.run([&] { notes.clear(); });
    owner.stop();
    EXPECT_TRUE(followerSees(proxy, cPresentAndConnected, "changed"));
}

TEST_F(DistributedPublishing, AfterTheOwnersLogoffAnotherClientReadsItOffline)
{
    const std::string address = publish("online");
    Note* proxy = follower.follow(address);
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(followerSees(proxy, DistributedDO_Base::cInSync, "online"));
    bool loggedOff = false;
    owner.run([&] {
        owner.services.rpc->rpc2server(
            "auth::logoff", "[]", [&](const std::string&) { loggedOff = true; }, {});
    });
    EXPECT_TRUE(owner.services.eventually([&] { return loggedOff; }));
    EXPECT_TRUE(followerSees(proxy, cPresentAndConnected, "online"));
}

} // namespace
