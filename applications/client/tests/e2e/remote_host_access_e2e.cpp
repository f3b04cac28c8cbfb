// The Rareri-Doza's interactive process through the client program itself, on an X display with
// a window manager and a tray, as the ordinary user it is started for: the set-up mode registers
// the computer with the supporter's company first. The process waits in the tray without a
// window; a supporter of that company (support_case_parties.cpp) opens an access session on
// this computer and joins its logged-on user, which opens the main window with the in-session
// view; his control shows in the tray's tooltip; the end of the access session brings the
// process back to the tray without a summary, as nothing was chatted; and "Support anfordern
// ..." opens the start screen with the company's ID. The tray's tooltip is read from the
// program's log, which writes each new one; the pictures stay beside the test program, in
// "client_e2e_screenshots". One supporter may also open and end two accesses in a row, "NOT-AUS"
// ends his control in each of two accesses, and a host stopped for a while as the access begins
// still takes its end. A host stopped while its screen is shared, alone or with all its programs,
// leaves none of them and no shared memory of its screen server.
#include "ClientOnDesktop.h"
#include "ClientProcess.h"
#include "PartyProcess.h"
#include "XDisplayTools.h"
#include "e2e/ClientRunHome.h"
#include "e2e/ConnectionServerAccess.h"
#include "support/ServerProgramTools.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace support_case;
using test_support::ClientHome;
using test_support::ClientProcess;
using test_support::server_program::descendantsOf;
using test_support::server_program::procFileText;
using test_support::server_program::sharedMemoryMadeBy;

using namespace client_desktop;
constexpr const char* cAccessTooltip = "the tray's tooltip reads: ";

class RemoteHostAccessE2E : public DesktopTest {
protected:
    // The set-up mode as the installer runs it: this computer joins the company.
    void registerWith(const std::string& company)
    {
        ClientProcess setup({"--StartMode", "AsRemoteHostConfigurator", "--enableLog", "4", "63",
                             "--registerAtCompanyAccount", "F" + company},
                            home);
        ASSERT_TRUE(setup.started());
        EXPECT_EQ(setup.exitStatusWithin(120), 0) << setup.shown();
    }
    // The interactive process as the installed Rareri-Doza starts it for the logged-on user,
    // its log (states and tooltips) on its output.
    std::unique_ptr<ClientProcess> startHost()
    {
        return std::make_unique<ClientProcess>(
            std::vector<std::string>{"--startPrivilege", "STARTED_BY_SERVICE_AS_INTERACTIVE", "--enableLog", "4", "15"},
            home, test_support::qtOnDisplay(display.name()), cDesktopUser);
    }
    // The computer registered with the supporter's company, and the host started and waiting in
    // the tray, online.
    std::unique_ptr<ClientProcess> hostInTheTray(PartyProcess& supporter)
    {
        EXPECT_TRUE(supporter.ready());
        Values company;
        EXPECT_TRUE(supporter.does(cCompanyNumber, {}, &company));
        if (company.size() != 1)
            return {};
        registerWith(company[0]);
        if (::testing::Test::HasFatalFailure())
            return {};
        auto host = startHost();
        if (!host->started() || !wrote(*host, "RH_AwaitSessionState entered") || !host->showsLine("ONLINE")) {
            ADD_FAILURE() << "not waiting in the tray\n" << host->shown();
            return {};
        }
        return host;
    }
    // Two access sessions of the supporter in a row on the running host, with the step done in
    // each while it is open; the host back in the tray after each end.
    void twoAccessesInARow(PartyProcess& supporter, ClientProcess& host, const std::function<void()>& inEach)
    {
        for (int access = 1; access <= 2; ++access) {
            SCOPED_TRACE("access " + std::to_string(access));
            const size_t from = host.lines.size();
            ASSERT_TRUE(supporter.does(cOpenAccess, {test_support::thisHostName()})) << logOf(host);
            ASSERT_TRUE(wrote(host, "RH_SupportSessionState entered on event 1002", cStateWait, from)) << host.shown();
            inEach();
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(supporter.does(cEndAccess));
            ASSERT_TRUE(wrote(host, "RH_AwaitSessionState entered on event 1013", cStateWait, from)) << host.shown();
        }
    }
    // Whether the host wrote a line with the text, from the line numbered `from` on, before now or
    // within the time.
    static bool wrote(ClientProcess& host, const std::string& text, int seconds = cStateWait, size_t from = 0)
    {
        const auto has = [&] {
            return std::any_of(host.lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, host.lines.size())),
                               host.lines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!has()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Reads on for at most a second; a host that has ended writes nothing more.
            if (!host.showsLineContaining(text, 1) && !host.running())
                return has();
        }
        return true;
    }
    // Everything the host wrote until a moment ago, for a failure message.
    static std::string logOf(ClientProcess& host)
    {
        host.showsLineContaining("\n", 2);
        return host.shown();
    }
    std::vector<std::string> programWindows() const { return test_support::windowsNamed(display.name(), cTitle); }
    // One installation for all the tests, each starting it again: the server binds the
    // computer's record to the secret its first registration stored there.
    static std::shared_ptr<ClientHome> installation()
    {
        static const auto shared = std::make_shared<ClientHome>();
        return shared;
    }
    const std::shared_ptr<ClientHome> home = installation();
};

TEST_F(RemoteHostAccessE2E, ASupporterOfTheCompanyAccessesTheComputerAndTheTrayFollows)
{
    PartyProcess supporter(cSupporter);
    // Waiting in the tray: online with remote access allowed, no window.
    const auto host = hostInTheTray(supporter);
    ASSERT_TRUE(host);
    EXPECT_TRUE(wrote(*host, std::string(cAccessTooltip) + "quvenal 15.0 Rareri-Doza | Fernzugriff aktiviert.")) << host->shown();
    EXPECT_TRUE(eventually([&] { return test_support::windowsNamed(display.name(), cTrayName).size() == 1; },
                           std::chrono::seconds(cStateWait)))
        << "the icon in the tray";
    EXPECT_TRUE(programWindows().empty());

    // The supporter opens an access session on this computer: the in-session view in a new
    // main window.
    Values access;
    ASSERT_TRUE(supporter.does(cOpenAccess, {test_support::thisHostName()}, &access)) << logOf(*host);
    ASSERT_TRUE(wrote(*host, "RH_SupportSessionState entered on event 1002")) << host->shown();
    const std::string window = test_support::visibleWindowTitled(display.name(), cTitle);
    ASSERT_FALSE(window.empty()) << host->shown();
    // A picture may miss, or show the window still black, while it comes up: taken until the
    // view is painted (most of it is not black).
    EXPECT_TRUE(eventually(
        [&] {
            const QImage picture = shot(window, "remote_host_in_session.png");
            return picture.width() == 340 &&
                   test_support::pixelsOfColour(picture, Qt::black) < picture.width() * picture.height() / 2;
        },
        std::chrono::seconds(cStateWait)))
        << "the in-session view, painted";

    ASSERT_TRUE(supporter.does(cControl));
    // The access session shows this screen to the supporter, who controls it.
    EXPECT_TRUE(wrote(*host, std::string(cAccessTooltip) +
                                 "quvenal 15.0 Rareri-Doza | Fernzugriff aktiviert. | Sie zeigen Ihren Bildschirm. | "
                                 "Ihr Computer wird ferngesteuert."))
        << logOf(*host);

    // The end of an access without chat: no summary, back to the tray, the window gone.
    ASSERT_TRUE(supporter.does(cEndAccess));
    ASSERT_TRUE(wrote(*host, "RH_InquiryEndState entered on event 1005")) << host->shown();
    ASSERT_TRUE(wrote(*host, "RH_AwaitSessionState entered on event 1013")) << host->shown();
    EXPECT_TRUE(eventually([&] { return programWindows().empty(); }, std::chrono::seconds(cStateWait)))
        << "neither main nor summary window";

    // "Support anfordern ...", the menu's second entry:
    // the start screen opens on its "Fernwartung" tab; the "Support-Anfrage" tab holds the
    // preferred company's ID, found (green border).
    ASSERT_TRUE(test_support::pickTrayMenuEntry(display.name(), cTrayName, "Down Down Return", cStateWait,
                                                [&] { return wrote(*host, "RH_StartScreenState entered on event 1006", 1); }))
        << logOf(*host);
    const std::string start = test_support::visibleWindowTitled(display.name(), cTitle);
    ASSERT_FALSE(start.empty()) << logOf(*host);
    shot(start, "remote_host_support_request.png");
    test_support::xdotoolOn(display.name(), "windowactivate --sync " + start);
    test_support::xdotoolOn(display.name(), "mousemove --sync --window " + start + " 245 110 click 1");
    const QColor found{"#a1cf00"};
    EXPECT_TRUE(eventually(
        [&] { return test_support::pixelsOfColour(shot(start, "remote_host_company_preset.png"), found) > 100; },
        std::chrono::seconds(cStateWait)))
        << "the company's ID found\n"
        << logOf(*host);
    EXPECT_EQ(host->exitStatus(SIGTERM), 0) << host->shown();
}

// One supporter opens and ends two access sessions in a row: each end closes the session it
// opened, and the host goes back to the tray after each.
TEST_F(RemoteHostAccessE2E, TwoAccessesInARowEachEndTheirOwnSession)
{
    PartyProcess supporter(cSupporter);
    const auto host = hostInTheTray(supporter);
    ASSERT_TRUE(host);
    twoAccessesInARow(supporter, *host, [] {});
    EXPECT_EQ(host->exitStatus(SIGTERM), 0) << host->shown();
}

// "NOT-AUS" ends the supporter's control in every access session of one running host, the
// second clicked where the first left the pointer: the notice says so each time, and the
// supporter sees nobody presenting any more.
TEST_F(RemoteHostAccessE2E, NotAusStopsTheRemoteAccessInEachOfTwoAccesses)
{
    PartyProcess supporter(cSupporter);
    const auto host = hostInTheTray(supporter);
    ASSERT_TRUE(host);
    twoAccessesInARow(supporter, *host, [&] {
        ASSERT_TRUE(supporter.does(cControl));
        const std::string window = test_support::visibleWindowTitled(display.name(), cTitle);
        ASSERT_FALSE(window.empty()) << host->shown();
        clickAt(window, 270, 187);
        const std::string warning = dialogOver(window);
        ASSERT_FALSE(warning.empty()) << "the emergency-stop warning\n" << logOf(*host);
        EXPECT_EQ(test_support::xdotoolOn(display.name(), "getwindowname " + warning), "Fernzugriff deaktiviert\n");
        EXPECT_TRUE(supporter.does(cScreenStopped));
        test_support::xdotoolOn(display.name(), "key Return");
    });
    EXPECT_EQ(host->exitStatus(SIGTERM), 0) << host->shown();
}

// A host that is slow at the start of a short access (stopped as it enters the session, and
// the access and its case closed meanwhile, the time meter erased with the session) takes the
// case's end once it runs again and goes back to the tray.
TEST_F(RemoteHostAccessE2E, AHostStoppedAsItEntersTheSessionTakesTheEndOnceItRunsAgain)
{
    PartyProcess supporter(cSupporter);
    const auto host = hostInTheTray(supporter);
    ASSERT_TRUE(host);
    ASSERT_TRUE(supporter.asks(cOpenAccess, {test_support::thisHostName()}));
    ASSERT_TRUE(host->showsLineContaining("RH_SupportSessionState entered on event 1002", cStateWait))
        << host->shown();
    // The host may enter the session before its answer to the join has left, and a stopped host
    // cannot answer: it is stopped once the supporter has that answer.
    ASSERT_TRUE(supporter.reports(cOpenAccess, cJoinAnswered));
    ASSERT_EQ(::kill(host->pid(), SIGSTOP), 0);
    // The host runs again whatever the supporter's steps answer.
    const ::testing::AssertionResult opened = supporter.passes(cOpenAccess);
    const ::testing::AssertionResult ended = opened ? supporter.does(cEndAccess) : opened;
    ASSERT_EQ(::kill(host->pid(), SIGCONT), 0);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(wrote(*host, "RH_AwaitSessionState entered on event 1013")) << logOf(*host);
    EXPECT_TRUE(eventually([&] { return programWindows().empty(); }, std::chrono::seconds(cStateWait)))
        << "the session's window gone";
    EXPECT_EQ(host->exitStatus(SIGTERM), 0) << host->shown();
}

// The processes below `top`, each with its command name.
std::map<pid_t, std::string> processesBelow(pid_t top)
{
    std::map<pid_t, std::string> below;
    for (const pid_t process : descendantsOf(top)) {
        const std::string command = procFileText("/proc/" + std::to_string(process) + "/comm");
        if (!command.empty())
            below[process] = command.substr(0, command.size() - 1);
    }
    return below;
}

// A host stopped while its screen is shared ends as a quit and leaves no program of its own, nor
// the screen server's shared memory, which that server removes only when it may end by itself:
// stopped alone, as a person does, and stopped with all its programs at once, as a service
// manager stops every process of the unit.
TEST_F(RemoteHostAccessE2E, AHostStoppedWhileItsScreenIsSharedLeavesNeitherProgramsNorSharedMemory)
{
    for (const bool withItsPrograms : {false, true}) {
        SCOPED_TRACE(withItsPrograms ? "stopped with its programs" : "stopped alone");
        PartyProcess supporter(cSupporter);
        const auto host = hostInTheTray(supporter);
        ASSERT_TRUE(host);
        ASSERT_TRUE(supporter.does(cOpenAccess, {test_support::thisHostName()})) << logOf(*host);
        ASSERT_TRUE(wrote(*host, "RH_SupportSessionState entered on event 1002")) << host->shown();
        ASSERT_TRUE(supporter.does(cControl));
        std::map<pid_t, std::string> programs;
        pid_t screenServer = 0;
        ASSERT_TRUE(eventually(
            [&] {
                programs = processesBelow(host->pid());
                for (const auto& [process, command] : programs)
                    if (command == "x11vnc" && !sharedMemoryMadeBy(process).empty())
                        screenServer = process;
                return screenServer != 0;
            },
            std::chrono::seconds(cStateWait)))
            << "the screen server with its shared memory";
        if (withItsPrograms)
            for (const auto& program : programs)
                ::kill(program.first, SIGTERM);
        EXPECT_EQ(host->exitStatus(SIGTERM), 0) << host->shown();
        // watchrun ends what outlives its owner within 2 s
        EXPECT_TRUE(eventually(
            [&] {
                return std::none_of(programs.begin(), programs.end(),
                                    [](const auto& program) { return ::kill(program.first, 0) == 0; });
            },
            std::chrono::seconds(cStateWait)))
            << "programs of the host left";
        EXPECT_EQ(sharedMemoryMadeBy(screenServer), std::vector<std::string>{});
    }
}

} // namespace
