// The scripted supporter (testing/supporter) as the test connection server's runner starts it
// with `run --supporter scripted_supporter_case.script`, met by the customer party of the
// support-case scenario (support_case_parties.cpp, the client module's domain model without
// the client program): the customer joins by the session number the runner hands over, shows
// his screen when asked, the two talk, and the supporter closes session and case
// with his comment. Each step shows in the supporter's event log, and the chat lines and the
// supporter's login in the server's call log. With scripted_supporter_no_sftp.script his file
// finds no SFTP server at that customer, and the step's failure ends his script.
#include "PartyProcess.h"
#include "SupporterEvents.h"
#include "e2e/ConnectionServerAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace support_case;

// Whether a message the server's JSON-RPC front received carries the text.
bool serverReceived(const std::string& text)
{
    const std::vector<std::string> received = test_support::logged("received");
    return std::any_of(received.begin(), received.end(),
                       [&](const std::string& message) { return message.find(text) != std::string::npos; });
}

// The accounts the server's authentication let in, in order.
std::vector<std::string> acceptedLogins()
{
    const rapidjson::Document calls = test_support::control(R"({"op":"calls","component":"auth"})");
    std::vector<std::string> accounts;
    for (const rapidjson::Value* entry : test_support::loggedEntries(calls, "login"))
        if ((*entry)["ok"].GetBool())
            accounts.push_back((*entry)["account"].GetString());
    return accounts;
}

// Under the runner only: the customer joins the supporter's case by its number and agrees to
// show his screen, which the supporter then controls.
class ScriptedSupporterCase : public testing::Test {
protected:
    void SetUp() override
    {
        const char* number = std::getenv("MELKO_SESSION_NUMBER");
        if (!number || !events.known())
            GTEST_SKIP() << "runs under testing/connection-server run --supporter only";
        ASSERT_TRUE(events.show("case-opened " + std::string(number)));
        const std::string supporter = events.valueOf("logged-in");
        ASSERT_FALSE(supporter.empty());
        EXPECT_EQ(acceptedLogins(), std::vector<std::string>{"ann@example.org"});

        customer = std::make_unique<PartyProcess>(cCustomer);
        ASSERT_TRUE(customer->ready());
        ASSERT_TRUE(customer->does(cJoin, {number}));
        ASSERT_TRUE(events.show("customer-joined"));

        ASSERT_TRUE(events.show("screen-asked"));
        ASSERT_TRUE(customer->does(cAnswerScreen, {supporter}))
            << events.show("screen-granted", std::chrono::seconds(0)).message();
        ASSERT_TRUE(events.show("screen-granted"));
        ASSERT_TRUE(events.show("control-taken"));
    }

    const SupporterEvents events;
    std::unique_ptr<PartyProcess> customer;
};

using ScriptedSupporterE2E = ScriptedSupporterCase;
using ScriptedSupporterStepsE2E = ScriptedSupporterCase;

TEST_F(ScriptedSupporterE2E, TheSupporterFollowsHisScriptThroughACaseWithTheCustomer)
{
    // The customer reads the supporter's greeting and answers; both lines passed the server.
    ASSERT_TRUE(customer->does(cChat));
    EXPECT_TRUE(events.show(std::string("chat-sent ") + cSupporterLine));
    ASSERT_TRUE(events.show(std::string("chat-received ") + cCustomerLine));
    EXPECT_TRUE(serverReceived(cSupporterLine));
    EXPECT_TRUE(serverReceived(cCustomerLine));

    ASSERT_TRUE(customer->does(cSessionClosed));
    EXPECT_TRUE(events.show("session-closed"));
    EXPECT_TRUE(events.show(std::string("case-closed ") + cEndCommentAnswer));
    EXPECT_TRUE(events.show("script-done"));
    EXPECT_FALSE(events.noted("step-failed"));
}

// A customer who publishes no SFTP server takes no file: the step's event names the file and the
// code, and the failed step ends the script before the case is closed.
TEST_F(ScriptedSupporterStepsE2E, AFileForACustomerWithoutSftpServerFailsWithItsCode)
{
    // The supporter, who leaves once his step failed, waits for the customer's line.
    ASSERT_TRUE(customer->does(cChat));
    const std::string failure = "file-failed os-release sl_NotConnectedToServer";
    ASSERT_TRUE(events.show(failure));
    EXPECT_TRUE(events.show("step-failed send-file: " + failure));
    EXPECT_FALSE(events.noted("session-closed"));
}

} // namespace
