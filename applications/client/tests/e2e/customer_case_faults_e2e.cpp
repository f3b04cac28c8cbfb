// The customer's side of a support case in the client program while the server side fails: the
// SSH port refused from the start (the client goes through the HTTPS tunnel, and with the
// HTTPS front refused too through the HTTP tunnel), every SSH session cut in the middle of the
// case (the client reconnects and the case goes on with its chat), the case closed and archived
// while the customer's sessions are cut (back online, he sees it end and its record stays gone),
// a line written while the store times its writes out (it reaches the supporter once the store
// takes writes again), and the supporter's program gone without a word (the customer sees the
// case end); and the customer's route gone dark for 5 s, for 40 s and for good (the case goes on
// once it is back, and the client still quits cleanly). The supporter (support_case_parties.cpp)
// reaches the server directly, so that the faults of the server's sshd are the customer's alone.
// The client's log names every state the applet enters; the pictures stay beside the test
// program, in "client_e2e_screenshots".
#include "ClientProcess.h"
#include "CustomerOnDesktop.h"
#include "PartyProcess.h"
#include "SlowLine.h"
#include "XDisplayTools.h"
#include "applet/AdHoc_RemoteAccessState.h"
#include "e2e/ConnectionServerAccess.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QSize>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support_case;
using namespace client_desktop;
using test_support::ClientProcess;

class CustomerCaseFaultsE2E : public CustomerDesktopTest {
protected:
    void TearDown() override
    {
        // The next test (or repetition) starts on a healthy server.
        for (const std::string& fault : mFaults)
            test_support::fault(fault, false);
    }
    void fault(const std::string& name, bool on)
    {
        test_support::fault(name, on);
        if (on)
            mFaults.push_back(name);
    }

    // The supporter's process, the client online and the customer in the supporter's case
    // (whose identity goes to *caseIdentity when asked for).
    void startInCase(PartyProcess& supporter, std::unique_ptr<ClientProcess>& client, std::string& window,
                     std::string* caseIdentity = nullptr)
    {
        ASSERT_TRUE(supporter.ready());
        ASSERT_NO_FATAL_FAILURE(startOnline(client, window));
        ASSERT_NO_FATAL_FAILURE(joinCase(supporter, *client, window, caseIdentity));
    }
    // The supporter closes the session and the case; the case ends for the customer (1005) and
    // SIGTERM ends the client as a regular quit.
    void closeCase(PartyProcess& supporter, ClientProcess& client)
    {
        Values ignored;
        ASSERT_TRUE(supporter.does(cCloseSession, {}, &ignored));
        ASSERT_TRUE(supporter.does(cCloseCase, {}, &ignored));
        ASSERT_TRUE(client.showsLineContaining("AdHoc_InquiryEndState " + entered(1005), cStateWait))
            << client.shown();
        EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.shown();
    }
    // The case ends for the customer (1005), the start screen returns (1012) and the summary
    // opens in a window of its own, of the designed size (its picture written as shotName).
    void seeTheCaseEndWithItsSummary(ClientProcess& client, const std::string& window, const char* shotName)
    {
        ASSERT_TRUE(client.showsLineContaining("AdHoc_InquiryEndState " + entered(1005), cStateWait))
            << client.shown();
        ASSERT_TRUE(client.showsLineContaining("AdHoc_StartScreenState " + entered(1012), cStateWait))
            << client.shown();
        const std::string summary = otherWindow(window);
        ASSERT_FALSE(summary.empty()) << "one summary window";
        EXPECT_EQ(shot(summary, shotName).size(), QSize(340, 580));
    }
    // The supporter made his case and left it to whoever of his company takes it first; the
    // customer types its session number into the start screen and presses "Starten" (Return):
    // he joins the case as its first-time client and waits, until the supporter takes the case
    // and the in-session view follows.
    void joinCase(PartyProcess& supporter, ClientProcess& client, const std::string& window,
                  std::string* caseIdentity = nullptr)
    {
        Values made;
        ASSERT_TRUE(supporter.does(cCreateCase, {}, &made));
        ASSERT_EQ(made.size(), 3u);
        if (caseIdentity)
            *caseIdentity = made[0];
        test_support::xdotoolOn(display.name(), "windowactivate --sync " + window);
        test_support::xdotoolOn(display.name(), "type --delay 50 " + made[1]);
        ASSERT_TRUE(client.showsLineContaining("the company of the support case is known", cStateWait))
            << client.shown();
        ASSERT_TRUE(supporter.does(cReleaseCase));
        ASSERT_TRUE(showsTheFoundNumber(window, "faults_found_number.png")) << client.shown();
        test_support::xdotoolOn(display.name(), "key Return");
        ASSERT_TRUE(supporter.does(cFirstClient)) << client.shown();
        ASSERT_TRUE(client.showsLineContaining("AdHoc_WaitingState " + entered(1003), cStateWait)) << client.shown();
        ASSERT_TRUE(supporter.does(cTakeCase));
        ASSERT_TRUE(client.showsLineContaining("AdHoc_RemoteAccessState entered", cStateWait)) << client.shown();
        // The window shows the in-session view a moment after the state changed; it has no
        // grey information frame.
        EXPECT_TRUE(eventually(
            [&] {
                return test_support::pixelsOfColour(shot(window, "faults_in_session_view.png"), cInformationFrame) <
                       1000;
            },
            std::chrono::seconds(cStateWait)))
            << "the in-session view";
    }
    // The customer writes the line into the chat's input below the conversation and sends it
    // with Return.
    void write(const std::string& window, const std::string& line)
    {
        clickAt(window, 150, 525);
        test_support::xdotoolOn(display.name(), "type --delay 30 '" + line + "'");
        test_support::xdotoolOn(display.name(), "key Return");
    }
    // The supporter greets the customer, who answers in the client's chat; the supporter reads
    // both lines.
    void chat(PartyProcess& supporter, const std::string& window)
    {
        Values customer;
        ASSERT_TRUE(supporter.does(cCustomerAddress, {}, &customer));
        ASSERT_EQ(customer.size(), 1u);
        ASSERT_TRUE(supporter.does(cGreet, customer));
        ASSERT_TRUE(customerChatHolds(window, {cSupporterLine}));
        write(window, cCustomerLine);
        ASSERT_TRUE(supporter.does(cReadChat));
        EXPECT_TRUE(customerChatHolds(window, {cSupporterLine, cCustomerLine}));
    }
    // Whether the customer's chat shows the lines: the chat's copy button (above the
    // conversation, on the right) puts the conversation on the clipboard, read back with xclip.
    // A line takes as long as a party's step, as it comes the same way (through the HTTP
    // tunnel's polling, too). Each try brings the pointer onto the button afresh, as a person's
    // hand does: on a loaded display a second click of a pointer that has rested on the button
    // since the first is not taken, and the clipboard kept the first copy, made before the line came.
    bool customerChatHolds(const std::string& window, const std::vector<std::string>& lines)
    {
        std::string copied;
        const bool holds = eventually(
            [&] {
                test_support::xdotoolOn(display.name(), "mousemove --sync --window " + window + " 150 400");
                clickAt(window, 311, 272);
                copied = test_support::clipboardOn(display.name());
                return std::all_of(lines.begin(), lines.end(),
                                   [&](const std::string& line) { return copied.find(line) != std::string::npos; });
            },
            cStepWait);
        if (!holds) {
            ADD_FAILURE() << "the customer's chat:\n"
                          << copied << "\nthe focused window: "
                          << test_support::xdotoolOn(display.name(), "getactivewindow getwindowname");
            shot(window, "faults_chat_not_shown.png");
        }
        return holds;
    }
    // Whether the server's store holds a record under the key, asked through its control socket.
    static bool stored(const std::string& key)
    {
        const rapidjson::Document answer = test_support::control(R"({"op":"kvs_record","key":")" + key + "\"}");
        return answer.IsObject() && answer.HasMember("record") && !answer["record"].IsNull();
    }
    // The tunnel gateway's connects, the scheme of each in order.
    static std::vector<std::string> tunnelSchemes()
    {
        const rapidjson::Document calls = test_support::control(R"({"op":"calls","component":"tunnel_gateway"})");
        std::vector<std::string> schemes;
        for (const rapidjson::Value* entry : test_support::loggedEntries(calls, "connect"))
            schemes.push_back((*entry)["scheme"].GetString());
        return schemes;
    }

    const QColor cInformationFrame{247, 247, 247};
    std::vector<std::string> mFaults;
};

struct RefusedEntry {
    const char* name;
    std::vector<const char*> faults;
    const char* tunnel; // the scheme the tunnel gateway is reached with
};

class RefusedEntryE2E : public CustomerCaseFaultsE2E, public ::testing::WithParamInterface<RefusedEntry> {};

// With the SSH port refused from the start, route detection finds the way through the tunnel
// gateway on the server's front; the customer joins over it and the chat goes both ways.
TEST_P(RefusedEntryE2E, TheClientGoesThroughATunnelAndTheCaseWorks)
{
    for (const char* name : GetParam().faults)
        fault(name, true);
    PartyProcess supporter(cSupporter, PartyRoute::Direct);
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startInCase(supporter, client, window));
    const std::vector<std::string> schemes = tunnelSchemes();
    ASSERT_FALSE(schemes.empty()) << "no connect at the tunnel gateway\n" << client->shown();
    EXPECT_EQ(schemes.back(), GetParam().tunnel) << client->shown();

    ASSERT_NO_FATAL_FAILURE(chat(supporter, window));
    ASSERT_NO_FATAL_FAILURE(closeCase(supporter, *client));
}

INSTANTIATE_TEST_SUITE_P(Tunnels, RefusedEntryE2E,
                         ::testing::Values(RefusedEntry{"Https", {"ssh-direct-refuse"}, "https"},
                                           RefusedEntry{"Http", {"ssh-direct-refuse", "front-https-refuse"}, "http"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every SSH session is cut while the case runs: the client goes offline and, once the server
// takes sessions again, reconnects; the supporter still sees the customer in his case, the
// lines written before the cut are still in the conversation and a new line arrives.
TEST_F(CustomerCaseFaultsE2E, TheClientReconnectsAfterADroppedSessionAndTheCaseGoesOn)
{
    PartyProcess supporter(cSupporter, PartyRoute::Direct);
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startInCase(supporter, client, window));
    ASSERT_NO_FATAL_FAILURE(chat(supporter, window));

    fault("ssh-drop", true);
    ASSERT_TRUE(client->showsLineStartingWith("OFFLINE", cStateWait)) << client->shown();
    test_support::fault("ssh-drop", false);
    ASSERT_TRUE(client->showsLine("ONLINE")) << client->shown();
    shot(window, "faults_after_reconnect.png");
    ASSERT_TRUE(supporter.does(cFirstClient)) << "the customer is still the case's client\n" << client->shown();
    EXPECT_TRUE(customerChatHolds(window, {cSupporterLine, cCustomerLine})) << "nothing lost in the drop";
    write(window, cCustomerLaterLine);
    ASSERT_TRUE(supporter.does(cReadLine, {cCustomerLaterLine})) << client->shown();
    ASSERT_TRUE(supporter.does(cReadChat)) << "the lines before the cut";
    EXPECT_TRUE(customerChatHolds(window, {cSupporterLine, cCustomerLine, cCustomerLaterLine}));
    ASSERT_NO_FATAL_FAILURE(closeCase(supporter, *client));
}

// The supporter closes and archives the case while every SSH session of the customer is cut:
// the client never hears of the close, and back online it finds the case's record gone. It
// ends the case for the customer (1005), the start screen returns (1012) with the summary in its
// own window, and it writes nothing into the removed record, which would otherwise come back
// with the customer in it.
TEST_F(CustomerCaseFaultsE2E, ACaseArchivedWhileTheCustomerIsOfflineEndsForHimWhenHeIsBack)
{
    PartyProcess supporter(cSupporter, PartyRoute::Direct);
    std::unique_ptr<ClientProcess> client;
    std::string window, caseIdentity;
    ASSERT_NO_FATAL_FAILURE(startInCase(supporter, client, window, &caseIdentity));
    ASSERT_TRUE(stored(caseIdentity)) << caseIdentity;

    fault("ssh-drop", true);
    ASSERT_TRUE(client->showsLineStartingWith("OFFLINE", cStateWait)) << client->shown();
    Values ignored;
    ASSERT_TRUE(supporter.does(cCloseSession, {}, &ignored));
    ASSERT_TRUE(supporter.does(cCloseCase, {}, &ignored));
    ASSERT_FALSE(stored(caseIdentity)) << "archived";
    test_support::fault("ssh-drop", false);
    ASSERT_TRUE(client->showsLine("ONLINE")) << client->shown();
    ASSERT_NO_FATAL_FAILURE(
        seeTheCaseEndWithItsSummary(*client, window, "faults_summary_after_case_archived_while_offline.png"));
    EXPECT_FALSE(stored(caseIdentity)) << "the archived case's record came back";
    EXPECT_EQ(client->exitStatus(SIGTERM), 0) << client->shown();
}

// The store times its writes out while the customer writes a line: he sees it in his chat at
// once, and once the store takes writes again the line reaches the supporter without anything
// else being written after it.
TEST_F(CustomerCaseFaultsE2E, ALineWrittenWhileTheStoreTimesOutItsWritesReachesTheSupporterAfterwards)
{
    PartyProcess supporter(cSupporter, PartyRoute::Direct);
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startInCase(supporter, client, window));
    ASSERT_NO_FATAL_FAILURE(chat(supporter, window));

    fault("kvs-writes-fail", true);
    write(window, cCustomerLaterLine);
    EXPECT_TRUE(customerChatHolds(window, {cSupporterLine, cCustomerLine, cCustomerLaterLine}));
    test_support::fault("kvs-writes-fail", false);
    ASSERT_TRUE(supporter.does(cReadLine, {cCustomerLaterLine})) << client->shown();
    ASSERT_NO_FATAL_FAILURE(closeCase(supporter, *client));
}

// The supporter's program dies in the middle of the case, without closing anything: the
// server takes his connection's claim on the case away, and the customer's view shows him lost
// (dimmed). He does not come back within the wait, so the customer leaves the case: the case
// ends for him (1005), the start screen returns (1012) and the summary opens in its own window.
TEST_F(CustomerCaseFaultsE2E, TheCustomerSeesTheCaseEndWhenTheSupporterVanishes)
{
    PartyProcess supporter(cSupporter, PartyRoute::Direct);
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startInCase(supporter, client, window));

    supporter.vanish();
    const int wait = AdHoc_RemoteAccessState::cSupporterReturnWaitMs / 1000 + cStateWait;
    ASSERT_TRUE(client->showsLineContaining("did not come back", wait)) << client->shown();
    ASSERT_NO_FATAL_FAILURE(seeTheCaseEndWithItsSummary(*client, window, "faults_summary_after_supporter_vanished.png"));
    EXPECT_EQ(client->exitStatus(SIGTERM), 0) << client->shown();
}


// The customer's route lost in the middle of his case: the client reaches the server's sshd
// through a line of the test's own that holds every byte while it stalls, as a route that went
// dark does, and the supporter reaches the server directly. A stall of 5 s passes unseen, one
// of 40 s outlasts ssh's keep-alive and the client comes back; a route lost for good (the line
// stalled and the server's sshd gone, so that no other route opens either) leaves a client that
// still quits at once and leaves none of its programs behind.
class RouteLossE2E : public CustomerCaseFaultsE2E {
protected:
    void SetUp() override
    {
        CustomerCaseFaultsE2E::SetUp();
        if (!readyForMore())
            return;
        mLine = std::make_unique<test_support::SlowLine>(0);
        ASSERT_TRUE(mLine->ready());
    }
    std::unique_ptr<ClientProcess> startClient() override
    {
        return startClientWith({}, {{"MELKO_TEST_SERVER", mLine->serverDocument()}});
    }
    // The supporter asks for the customer's screen, the customer agrees ("Ja") and the supporter
    // takes control of it.
    void shareTheScreen(PartyProcess& supporter, const std::string& window)
    {
        ASSERT_TRUE(supporter.does(cAskScreen));
        const std::string question = dialogOver(window);
        ASSERT_FALSE(question.empty()) << "the access question";
        waitOutTheQuestionsHold();
        clickAt(question, 241, 136);
        ASSERT_TRUE(supporter.does(cPresenting));
    }
    // The route goes dark and stays so: the line holds every byte, and the server's sshd is gone
    // from behind it, so that neither it nor a tunnel brings the client back.
    void loseTheRouteForGood()
    {
        ASSERT_TRUE(mLine->stall());
        fault("ssh-kill", true);
    }
    // SIGTERM ends the client as a regular quit, and nothing it started stays.
    void quitsCleanly(ClientProcess& client)
    {
        EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.shown();
        const std::string ownSettings = "XDG_CONFIG_HOME=" + home->config.path();
        std::vector<std::string> left;
        EXPECT_TRUE(eventually([&] { return (left = test_support::processesWith(ownSettings)).empty(); },
                               std::chrono::seconds(cStateWait)))
            << left.size() << " processes of the client are left, the first " << left.front();
    }

    std::unique_ptr<test_support::SlowLine> mLine;
};

struct DarkSpell {
    const char* name;
    std::chrono::seconds time;
    bool endsTheConnection;
};

class RouteDarkE2E : public RouteLossE2E, public ::testing::WithParamInterface<DarkSpell> {};

// A line written while the route is dark reaches the supporter once the route is back. Dark for
// 5 s, less than ssh's keep-alive needs to give up, the connection never shows lost; dark for
// 40 s it ends, and the client is online again once the route is back. Either way the customer
// is still in his case and still presents his screen.
TEST_P(RouteDarkE2E, ALineWrittenInTheDarkReachesTheSupporterAndTheCaseGoesOn)
{
    PartyProcess supporter(cSupporter, PartyRoute::Direct);
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startInCase(supporter, client, window));
    ASSERT_NO_FATAL_FAILURE(chat(supporter, window));
    ASSERT_NO_FATAL_FAILURE(shareTheScreen(supporter, window));

    const auto back = std::chrono::steady_clock::now() + GetParam().time;
    ASSERT_TRUE(mLine->stall());
    write(window, cCustomerLaterLine);
    if (GetParam().endsTheConnection) {
        EXPECT_TRUE(client->showsLine("CONNECTING", int(GetParam().time.count()))) << client->shown();
    }
    std::this_thread::sleep_until(back);
    ASSERT_TRUE(mLine->go());
    if (GetParam().endsTheConnection) {
        ASSERT_TRUE(client->showsLine("ONLINE", cStateWait)) << client->shown();
    }
    ASSERT_TRUE(supporter.does(cCustomerAddress)) << "the customer is still in the case\n" << client->shown();
    ASSERT_TRUE(supporter.does(cReadLine, {cCustomerLaterLine})) << client->shown();
    if (!GetParam().endsTheConnection) {
        EXPECT_FALSE(client->showsLineStartingWith("", 0)) << client->shown();
    }
    ASSERT_TRUE(supporter.does(cPresenting)) << "the customer still presents\n" << client->shown();
    ASSERT_NO_FATAL_FAILURE(closeCase(supporter, *client));
}

INSTANTIATE_TEST_SUITE_P(InSession, RouteDarkE2E,
                         ::testing::Values(DarkSpell{"For5s", std::chrono::seconds(5), false},
                                           DarkSpell{"For40s", std::chrono::seconds(40), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The route lost for good while the customer presents his screen and writes a line: the client
// shows the connection lost and still quits at once, leaving none of its programs (ssh, the
// VNC server program with x11vnc, the SFTP server program) running.
TEST_F(RouteLossE2E, ARouteLostForGoodInTheSessionLeavesAClientThatQuitsCleanly)
{
    PartyProcess supporter(cSupporter, PartyRoute::Direct);
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startInCase(supporter, client, window));
    ASSERT_NO_FATAL_FAILURE(shareTheScreen(supporter, window));

    ASSERT_NO_FATAL_FAILURE(loseTheRouteForGood());
    write(window, cCustomerLaterLine);
    EXPECT_TRUE(client->showsLine("CONNECTING", cStateWait)) << client->shown();
    shot(window, "route_loss_for_good_in_session.png");
    quitsCleanly(*client);
}

// The route lost for good while the case's summary shows: the client quits at once and cleanly.
TEST_F(RouteLossE2E, ARouteLostForGoodAtTheSummaryLeavesAClientThatQuitsCleanly)
{
    PartyProcess supporter(cSupporter, PartyRoute::Direct);
    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startInCase(supporter, client, window));
    Values ignored;
    ASSERT_TRUE(supporter.does(cCloseSession, {}, &ignored));
    ASSERT_TRUE(supporter.does(cCloseCase, {}, &ignored));
    ASSERT_NO_FATAL_FAILURE(seeTheCaseEndWithItsSummary(*client, window, "route_loss_summary.png"));

    ASSERT_NO_FATAL_FAILURE(loseTheRouteForGood());
    EXPECT_TRUE(client->showsLine("CONNECTING", cStateWait)) << client->shown();
    quitsCleanly(*client);
}

} // namespace
