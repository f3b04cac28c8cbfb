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

// The customer joins the supporter's case by its number and agrees to show his screen, which
// the supporter then controls.
void joinAndShowTheScreen(PartyProcess& customer, const SupporterEvents& events)
{
    const std::string number = std::getenv("MELKO_SESSION_NUMBER");
    ASSERT_TRUE(events.show("case-opened " + number));
    const std::string supporter = events.valueOf("logged-in");
    ASSERT_FALSE(supporter.empty());
    EXPECT_EQ(acceptedLogins(), std::vector<std::string>{"ann@example.org"});

    ASSERT_TRUE(customer.ready());
    ASSERT_TRUE(customer.does(cJoin, {number}));
    ASSERT_TRUE(events.show("customer-joined"));

    ASSERT_TRUE(events.show("screen-asked"));
    ASSERT_TRUE(customer.does(cAnswerScreen, {supporter})) << events.show("screen-granted", std::chrono::seconds(0)).message();
    ASSERT_TRUE(events.show("screen-granted"));
    ASSERT_TRUE(events.show("control-taken"));
}

bool underTheRunner(const SupporterEvents& events)
{
    return std::getenv("MELKO_SESSION_NUMBER") && events.known();
}

TEST(ScriptedSupporterE2E, TheSupporterFollowsHisScriptThroughACaseWithTheCustomer)
{
    const SupporterEvents events;
    if (!underTheRunner(events))
        GTEST_SKIP() << "runs under testing/connection-server run --supporter only";
    PartyProcess customer(cCustomer);
    ASSERT_NO_FATAL_FAILURE(joinAndShowTheScreen(customer, events));

    // The customer reads the supporter's greeting and answers; both lines passed the server.
    ASSERT_TRUE(customer.does(cChat));
    EXPECT_TRUE(events.show(std::string("chat-sent ") + cSupporterLine));
    ASSERT_TRUE(events.show(std::string("chat-received ") + cCustomerLine));
    EXPECT_TRUE(serverReceived(cSupporterLine));
    EXPECT_TRUE(serverReceived(cCustomerLine));

    ASSERT_TRUE(customer.does(cSessionClosed));
    EXPECT_TRUE(events.show("session-closed"));
    EXPECT_TRUE(events.show(std::string("case-closed ") + cEndCommentAnswer));
    EXPECT_TRUE(events.show("script-done"));
    const std::vector<std::string> lines = events.lines();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("step-failed", 0) == 0; }));
}

// A customer who publishes no SFTP server takes no file: the step's event names the file and the
// code, and the failed step ends the script before the case is closed.
TEST(ScriptedSupporterStepsE2E, AFileForACustomerWithoutSftpServerFailsWithItsCode)
{
    const SupporterEvents events;
    if (!underTheRunner(events))
        GTEST_SKIP() << "runs under testing/connection-server run --supporter only";
    PartyProcess customer(cCustomer);
    ASSERT_NO_FATAL_FAILURE(joinAndShowTheScreen(customer, events));

    const std::string failure = "file-failed os-release sl_NotConnectedToServer";
    ASSERT_TRUE(events.show(failure));
    EXPECT_TRUE(events.show("step-failed send-file: " + failure));
    const std::vector<std::string> lines = events.lines();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("session-closed", 0) == 0; }));
}

} // namespace
