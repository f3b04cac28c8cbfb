// The client executable run as the command of the test connection server, as the run script
// starts it: with no settings of its own it logs in at that server's sshd and its window
// (drawn off screen) reads ONLINE; a refused sshd shows OFFLINE with its error until the sshd
// answers again; SIGTERM ends the run as a regular quit with status 0, and so do SIGINT and
// SIGTERM while the connection keeps failing and the client keeps retrying. On an X display of
// its own the client opens its main window, found there by its title with xdotool. Over the
// HTTPS tunnel no TLS secret reaches the file SSLKEYLOGFILE names. Outside the server too: a
// second start of the same user and mode beside a running client shows no window and ends as a
// regular quit within the hand-over's wait, while the first keeps its window; a headless start
// with its standard output closed writes its state lines nowhere else; and one whose standard
// output's reader has gone lives on; a windowed start on a display of 8 bits, which Qt cannot
// paint on, ends with the colour depth named and status 1, while one of 16 bits opens its window
// and a headless start needs no display it can paint on; a windowed start on a desktop with a
// session bus runs no program that the display names as its accessibility bus.
#include "ClientProcess.h"
#include "XDisplayTools.h"
#include "e2e/ConnectionServerAccess.h"
#include "support/SessionBus.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace {

using test_support::ClientProcess;
using test_support::visibleWindowTitled;
using test_support::xdotoolOn;

const std::string cLinePrefix = ClientProcess::cLinePrefix;

class ClientOnlineE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("MELKO_TEST_SERVER"))
            GTEST_SKIP() << "runs under testing/connection-server only";
    }
};

TEST_F(ClientOnlineE2E, TheWindowReadsOnlineAndSigtermEndsTheRunAsAQuit)
{
    ClientProcess client;
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(client.showsLine("ONLINE")) << client.shown();
    EXPECT_EQ(client.lines.front(), cLinePrefix + "OFFLINE");
    EXPECT_EQ(client.lines.at(1), cLinePrefix + "CONNECTING");
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.shown();
}

TEST_F(ClientOnlineE2E, ARefusedSshdShowsOfflineWithItsErrorUntilTheRetryReachesIt)
{
    test_support::fault("ssh-refuse", true);
    ClientProcess client;
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(client.showsLineStartingWith("OFFLINE (")) << client.shown();
    test_support::fault("ssh-refuse", false);
    EXPECT_TRUE(client.showsLine("ONLINE")) << client.shown();
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.shown();
}

TEST_F(ClientOnlineE2E, OnADisplayTheMainWindowOpensAt340By580AndTheRunReachesOnline)
{
    test_support::VirtualDisplay display({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(display.name().empty()) << display.failure();
    ClientProcess client({}, std::make_shared<test_support::ClientHome>(),
                         test_support::qtOnDisplay(display.name()));
    ASSERT_TRUE(client.started());
    const std::string window = visibleWindowTitled(display.name(), "quvenal 15.0 Varnisk");
    ASSERT_FALSE(window.empty()) << client.errors();
    EXPECT_NE(xdotoolOn(display.name(), "getwindowgeometry " + window).find("Geometry: 340x580"), std::string::npos)
        << xdotoolOn(display.name(), "getwindowgeometry " + window);
    ASSERT_TRUE(client.showsLine("ONLINE")) << client.shown();
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.shown();
}

// libcurl would write the secrets of the route probe's and the tunnel's TLS sessions to the file
// SSLKEYLOGFILE names, readable by all: with the SSH port refused the client goes online through
// the HTTPS tunnel, and says once that it leaves the variable out.
TEST_F(ClientOnlineE2E, OverTheHttpsTunnelNoTlsSecretReachesTheFileSslKeyLogFileNames)
{
    struct DirectPortRefused {
        DirectPortRefused() { test_support::fault("ssh-direct-refuse", true); }
        ~DirectPortRefused() { test_support::fault("ssh-direct-refuse", false); }
    } refused;
    const test_support::TempFolder folder;
    const std::string keyLog = folder / "keys.txt";
    ClientProcess client({"--operatorRootCertificate", test_support::serverInfo()["ca_file"].GetString()},
                         std::make_shared<test_support::ClientHome>(), {{"SSLKEYLOGFILE", keyLog}});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(client.showsLine("ONLINE")) << client.shown();
    EXPECT_FALSE(test_support::existsNoFollow(keyLog)) << "the TLS secrets were written to SSLKEYLOGFILE";
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.shown();
    const std::string shown = client.shown();
    const size_t said = shown.find("SSLKEYLOGFILE is not used");
    EXPECT_NE(said, std::string::npos) << shown;
    EXPECT_EQ(shown.find("SSLKEYLOGFILE is not used", said + 1), std::string::npos) << "said more than once";
}

struct SignalDuringRetries {
    const char* fault;
    int signal;
    const char* name;
};

// Each case switches its fault off again, so the next case (or repetition) starts on a healthy
// server even when this one failed half-way.
class ClientRetryingE2E : public ClientOnlineE2E, public testing::WithParamInterface<SignalDuringRetries> {
protected:
    void TearDown() override
    {
        if (std::getenv("MELKO_TEST_SERVER"))
            test_support::fault(GetParam().fault, false);
    }
};

// The signal comes right after a failure is shown, while the reconnect time-out is armed and
// the failed attempt's connection is being torn down: the teardown must not crash, trip a
// sanitizer or wait for a thread that never ends.
TEST_P(ClientRetryingE2E, ASignalWhileTheConnectionKeepsFailingEndsTheRunAsAQuit)
{
    test_support::fault(GetParam().fault, true);
    ClientProcess client;
    ASSERT_TRUE(client.started());
    // The first failure and two more after retries.
    for (int failure = 0; failure < 3; ++failure)
        ASSERT_TRUE(client.showsLineStartingWith("OFFLINE (")) << client.shown();
    EXPECT_EQ(client.exitStatus(GetParam().signal), 0) << client.shown();
    const std::string errors = client.errors();
    EXPECT_EQ(errors.find("runtime error"), std::string::npos);
    EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(FaultsAndSignals, ClientRetryingE2E,
                         testing::Values(SignalDuringRetries{"ssh-refuse", SIGINT, "RefusedSshdSigint"},
                                         SignalDuringRetries{"ssh-refuse", SIGTERM, "RefusedSshdSigterm"},
                                         SignalDuringRetries{"ssh-drop", SIGINT, "DroppedSessionsSigint"},
                                         SignalDuringRetries{"ssh-drop", SIGTERM, "DroppedSessionsSigterm"}),
                         [](const testing::TestParamInfo<SignalDuringRetries>& info) { return info.param.name; });

// The second start decides within about 2 s (a connection wait and an answer wait of 1 s
// each); the rest of the allowance is the start and the end of a sanitizer build of the program
// on a machine that runs the whole suite beside it (up to 12 s seen). The bound catches a
// second start that hangs or keeps running, not one that is slow.
constexpr long cSecondStartAllowanceMs = 2000 + 25000;

TEST(SecondStartE2E, ASecondStartOfTheSameUserAndModeShowsNoWindowAndQuitsWhileTheFirstRuns)
{
    test_support::VirtualDisplay display({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(display.name().empty()) << display.failure();
    const auto home = std::make_shared<test_support::ClientHome>();
    const std::map<std::string, std::string> environment = test_support::qtOnDisplay(display.name());
    ClientProcess first({}, home, environment);
    ASSERT_TRUE(first.started());
    const std::string window = visibleWindowTitled(display.name(), "quvenal 15.0 Varnisk");
    ASSERT_FALSE(window.empty()) << first.errors();

    const auto begin = std::chrono::steady_clock::now();
    ClientProcess second({}, home, environment);
    ASSERT_TRUE(second.started());
    std::string secondWindows;
    while (second.running() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
        secondWindows += xdotoolOn(display.name(), "search --onlyvisible --pid " + std::to_string(second.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    EXPECT_EQ(second.exitStatus(0), 0) << "a quit, not an error\n" << second.errors();
    EXPECT_LT(took.count(), cSecondStartAllowanceMs);
    EXPECT_TRUE(secondWindows.empty()) << "the second start showed " << secondWindows;

    EXPECT_TRUE(first.running());
    EXPECT_EQ(visibleWindowTitled(display.name(), "quvenal 15.0 Varnisk"), window);
    EXPECT_EQ(first.exitStatus(SIGTERM), 0) << first.errors();
}

// Qt's X back end gives the windows' accessibility tree to the bus the display's root window names
// in AT_SPI_BUS as well, which any client of the display may set: a "unixexec:" address there
// would run its program with the client's rights as the window opens, on a desktop with a
// session bus.
TEST(AccessibilityE2E, AWindowedClientRunsNoProgramTheDisplayNamesAsItsAccessibilityBus)
{
    test_support::VirtualDisplay display({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(display.name().empty()) << display.failure();
    const test_support::TempFolder folder;
    const test_support::SessionBus bus(folder);
    ASSERT_TRUE(bus.running());
    const std::string marker = folder / "ran";
    const std::string named = "unixexec:path=/bin/sh,argv1=-c,argv2=touch%20" + marker;
    ASSERT_EQ(std::system(("xprop -display " + display.name() + " -root -f AT_SPI_BUS 8s -set AT_SPI_BUS '" +
                           named + "'").c_str()),
              0);
    std::map<std::string, std::string> environment = test_support::qtOnDisplay(display.name());
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    environment.erase("QT_ACCESSIBILITY"); // as a desktop leaves it
    ClientProcess client({}, std::make_shared<test_support::ClientHome>(), environment);
    ASSERT_TRUE(client.started());
    EXPECT_FALSE(visibleWindowTitled(display.name(), "quvenal 15.0 Varnisk").empty()) << client.errors();
    std::this_thread::sleep_for(std::chrono::seconds(1)); // for a bridge that would open it meanwhile
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the display's address ran its program";
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.errors();
}

// Qt's X back end fails every paint device at 8 bits: the start screen's text field crashed the
// process there.
TEST(DisplayDepthE2E, AWindowedStartOnEightBitsEndsNamingTheDepthWhileSixteenBitsOpenTheWindow)
{
    test_support::VirtualDisplay low({"-screen", "0", "1024x768x8"});
    ASSERT_FALSE(low.name().empty()) << low.failure();
    const auto home = std::make_shared<test_support::ClientHome>();
    ClientProcess windowed({}, home, test_support::qtOnDisplay(low.name()));
    ASSERT_TRUE(windowed.started());
    EXPECT_EQ(windowed.exitStatusWithin(60), 1) << windowed.errors();
    EXPECT_NE(windowed.errors().find("client: the user interface cannot start: the display's colour depth (8 bits, "
                                     "PseudoColor) cannot be drawn at: windows need 15 bits or more in TrueColor or "
                                     "DirectColor (DISPLAY is \"" + low.name() + "\")"),
              std::string::npos)
        << windowed.errors();

    ClientProcess headless({"--startPrivilege", "STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE"}, home,
                           test_support::qtOnDisplay(low.name()));
    ASSERT_TRUE(headless.started());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(headless.running()) << headless.errors();
    EXPECT_EQ(headless.exitStatus(SIGTERM), 0) << headless.errors();

    test_support::VirtualDisplay sixteen({"-screen", "0", "1024x768x16"});
    ASSERT_FALSE(sixteen.name().empty()) << sixteen.failure();
    ClientProcess shown({}, home, test_support::qtOnDisplay(sixteen.name()));
    ASSERT_TRUE(shown.started());
    EXPECT_FALSE(visibleWindowTitled(sixteen.name(), "quvenal 15.0 Varnisk").empty()) << shown.errors();
    EXPECT_EQ(shown.exitStatus(SIGTERM), 0) << shown.errors();
}

// Started with its standard output closed, the client puts /dev/null there before it opens
// anything: its connection-state lines, several a second while it has no server, reach
// neither its lock file, the first descriptor it opens, nor any other that took the number.
TEST(ClosedOutputE2E, AHeadlessClientStartedWithoutStandardOutputWritesItsStateLinesNowhere)
{
    const auto home = std::make_shared<test_support::ClientHome>();
    ClientProcess client({"--startPrivilege", "STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE"}, home, {}, {},
                         ClientProcess::Output::Closed);
    ASSERT_TRUE(client.started());
    const std::filesystem::path locks = home->runtime / "melko-locks";
    std::filesystem::path lock;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lock.empty() && client.running() && std::chrono::steady_clock::now() < deadline) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(locks, ignored))
            lock = entry.path();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(lock.empty()) << client.errors();
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the time of a dozen state lines

    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(client.pid()) + "/fd/1"), "/dev/null");
    EXPECT_EQ(std::filesystem::file_size(lock), 0u) << lock;
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.errors();
}

// Piped into a reader that has already ended, the client's first state lines fail to be written
// (EPIPE) instead of ending it by SIGPIPE: it runs on and ends regularly on SIGTERM.
TEST(ClosedOutputE2E, AHeadlessClientWhoseOutputsReaderHasGoneLivesOn)
{
    ClientProcess client({"--startPrivilege", "STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE"},
                         std::make_shared<test_support::ClientHome>(), {}, {}, ClientProcess::Output::Broken);
    ASSERT_TRUE(client.started());
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the time of a dozen state lines
    ASSERT_TRUE(client.running()) << client.errors();
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << client.errors();
}

} // namespace
