// The customer machine's checks on a real state machine, offscreen with doubles: the server
// change a start names on its command line, with the question between the maker's servers and
// others and its three answers; and the update check after the start screen closed, over the
// landed periodic updater with a scripted update service and the real execute service starting
// stub setups, watched on the stepped clock.
#include "applet/CheckForAndInstallUpdatesState.h"
#include "applet/CheckServerChangeState.h"
#include "command_line/CommandLine.h"
#include "doubles/IdTakingExecuteService.h"
#include "doubles/ScriptedUpdateService.h"
#include "doubles/StubSetups.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "service/Autostart.h"
#include "service/ServiceRepository.h"
#include "service/private/PeriodicUpdaterFactory.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/EventBusEndpoint.h"
#include "startup/Applet/DecisionState.h"
#include "support/ClientObjectsTest.h"
#include "support/OpenDialogs.h"
#include "support/ClientViewDoubles.h"
#include "support/SettledGrab.h"
#include "support/SteppedTimer.h"
#include "support/ViewTurns.h"
#include "support/WindowManagerRerun.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <set>
#include <string>
#include <vector>

namespace {

using application::AppEvent;
using application::dm::Url_w_SSH_Auth;
using test_support::serveTurns;

// The configuration's server rules as the landed configuration keeps them, over the two maker
// servers of its defaults; writes are counted and happen only for a different address.
class ServerRulesConfig : public test_support::ConfigurationDouble {
public:
    void setServerAddress(const Url_w_SSH_Auth& address) override
    {
        if (server.url().equals(address.url()))
            return;
        ++writes;
        ConfigurationDouble::setServerAddress(address);
    }
    void selectWorkingServer(const Url_w_SSH_Auth& candidate) override
    {
        if (candidate.url().isValidAddress())
            setServerAddress(candidate);
    }
    bool wouldSwitchToCustomerServer(const Url_w_SSH_Auth& candidate) const override
    {
        return bothValid(candidate) && !isMaker(candidate) && isMaker(server);
    }
    bool wouldSwitchFromCustomerServer(const Url_w_SSH_Auth& candidate) const override
    {
        return bothValid(candidate) && !isMaker(server) && isMaker(candidate);
    }

    int writes = 0;

private:
    bool bothValid(const Url_w_SSH_Auth& candidate) const
    {
        return candidate.url().isValidAddress() && server.url().isValidAddress();
    }
    static bool isMaker(const Url_w_SSH_Auth& address)
    {
        const std::string host = address.url().getServer();
        return host == "127.0.0.2" || host == "127.0.0.1";
    }
};

class ServerChangeTest : public test_support::ClientObjectsTest {
protected:
    ServerChangeTest() : ClientObjectsTest("applet checks test")
    {
        objects->localRepository().remove(config);
        put(rules);
    }
    ~ServerChangeTest() override
    {
        for (QUVbasicDialog* dialog : test_support::openDialogs())
            dialog->hide();
        serveTurns();
    }

    // Runs the check for a start with the given command line; answers the question when one
    // opens. The event the state posted.
    int run(const std::string& commandLine, const char* answer, QString* question = nullptr)
    {
        hx::commandLineInterface line(commandLine, nullptr, false);
        application::AppStateMachine machine;
        auto* check = CheckServerChangeState::createAndAddTo(machine, *objects, &line);
        auto* done = new QState(&machine);
        auto* quit = new QState(&machine);
        row<application::DONE_EVENT>(check, done);
        row<application::QUIT_EVENT>(check, quit);
        machine.setInitialState(check);
        const auto before = test_support::openDialogs();
        machine.start();
        serveTurns();
        for (QUVbasicDialog* dialog : test_support::openDialogs()) {
            if (before.count(dialog))
                continue;
            EXPECT_EQ(dialog->windowTitle(), "Verbindungsserver wird geändert");
            if (question)
                *question = dialog->findChild<QLabel*>("text")->text();
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (answer && button->text() == QString::fromUtf8(answer))
                    button->click();
            serveTurns();
        }
        if (machine.configuration().contains(done))
            return application::DONE_EVENT;
        return machine.configuration().contains(quit) ? application::QUIT_EVENT : 0;
    }
    template <int N> static void row(QState* from, QAbstractState* to)
    {
        auto* transition = new application::AppTransition<N>();
        transition->setTargetState(to);
        from->addTransition(transition);
    }
    void store(const std::string& address)
    {
        rules->server = Url_w_SSH_Auth(address, "", "", "");
        rules->writes = 0;
    }
    std::string stored() const { return rules->server.url().toString(); }

    SmartPtr<ServerRulesConfig> rules{new ServerRulesConfig};
};

struct ServerChangeCase {
    const char* name;
    const char* stored;
    const char* gateway;
    const char* answer; // the button pressed; nullptr when no question may open
    int posted;
    const char* storedAfter;
    int writes;
};

TEST_F(ServerChangeTest, AChangeAcrossTheMakersServersIsAskedAndEveryOtherIsTakenSilently)
{
    const ServerChangeCase cases[] = {
        {"maker to maker", "https://127.0.0.2:443", "127.0.0.1", nullptr, application::DONE_EVENT,
         "https://127.0.0.1:443/", 1},
        {"maker to customer, Übernehmen", "https://127.0.0.2:443", "gw.customer.example", "Übernehmen",
         application::DONE_EVENT, "https://gw.customer.example:443/", 1},
        {"maker to customer, Beibehalten", "https://127.0.0.2:443", "gw.customer.example", "Beibehalten",
         application::DONE_EVENT, "https://127.0.0.2:443/", 0},
        {"maker to customer, Abbrechen", "https://127.0.0.2:443", "gw.customer.example", "Abbrechen",
         application::QUIT_EVENT, "https://127.0.0.2:443/", 0},
        {"customer to maker, Übernehmen", "https://gw.customer.example:443", "127.0.0.2", "Übernehmen",
         application::DONE_EVENT, "https://127.0.0.2:443/", 1},
        {"customer to customer", "https://gw.customer.example:443", "http://other.example:8080/rpc", nullptr,
         application::DONE_EVENT, "https://other.example:443/rpc", 1},
        {"the same server", "https://gw.customer.example:443/", "gw.customer.example", nullptr,
         application::DONE_EVENT, "https://gw.customer.example:443/", 0},
        {"no gateway", "https://127.0.0.2:443", nullptr, nullptr, application::DONE_EVENT, "https://127.0.0.2:443/", 0},
        {"nothing stored", "", "gw.customer.example", nullptr, application::DONE_EVENT,
         "https://gw.customer.example:443/", 1},
    };
    for (const ServerChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        const std::string commandLine = c.gateway ? std::string("--gateway ") + c.gateway : std::string();
        QString question;
        EXPECT_EQ(run(commandLine, c.answer ? c.answer : "", &question), c.posted);
        EXPECT_EQ(question.isEmpty(), c.answer == nullptr) << question.toStdString();
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(rules->writes, c.writes);
    }
}

TEST_F(ServerChangeTest, TheQuestionNamesBothHostsOnlyAndOffersItsThreeAnswers)
{
    store("https://127.0.0.2:443");
    QString question;
    EXPECT_EQ(run("--gateway http://gw.customer.example:8080/x", nullptr, &question), 0) << "waits for an answer";
    EXPECT_EQ(question.toStdString(),
              "Der Aufruf dieses Moduls stellt den Verbindungsserver von '127.0.0.2' zu 'gw.customer.example' "
              "um.<br>Sie haben die Möglichkeit den neuen Server zu übernehmen, den derzeitigen Server "
              "beizubehalten oder den aktuellen Start ohne Änderungen abzubrechen.");
    QUVbasicDialog* dialog = nullptr;
    for (QUVbasicDialog* open : test_support::openDialogs())
        dialog = open;
    ASSERT_NE(dialog, nullptr);
    QStringList buttons;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisibleTo(dialog))
            buttons << button->text();
    EXPECT_TRUE(buttons.contains("Übernehmen") && buttons.contains("Beibehalten") && buttons.contains("Abbrechen"))
        << buttons.join(",").toStdString();
    EXPECT_FALSE(dialog->isModal());
}

TEST_F(ServerChangeTest, AnAnswerAfterTheCheckWasLeftChangesNothing)
{
    for (const char* answer : {"Übernehmen", "Beibehalten", "Abbrechen"}) {
        SCOPED_TRACE(answer);
        store("https://127.0.0.2:443");
        rules->writes = 0;
        hx::commandLineInterface line("--gateway gw.customer.example", nullptr, false);
        application::AppStateMachine machine;
        auto* check = CheckServerChangeState::createAndAddTo(machine, *objects, &line);
        auto* gone = new QState(&machine);
        row<application::LOST_RIGHT_TO_LIFE>(check, gone);
        machine.setInitialState(check);
        const auto before = test_support::openDialogs();
        machine.start();
        serveTurns();
        QUVbasicDialog* dialog = nullptr;
        for (QUVbasicDialog* open : test_support::openDialogs())
            if (!before.count(open))
                dialog = open;
        ASSERT_NE(dialog, nullptr);
        application::EventBusEndpoint bus(&machine.eventBus(), 20);
        bus.post2EventBus(AppEvent<application::LOST_RIGHT_TO_LIFE>::create());
        serveTurns();
        ASSERT_TRUE(machine.configuration().contains(gone));
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == answer)
                button->click();
        serveTurns();
        EXPECT_EQ(stored(), "https://127.0.0.2:443/");
        EXPECT_EQ(rules->writes, 0);
        EXPECT_EQ(bus.findNewestOf(application::DONE_EVENT), nullptr);
        EXPECT_EQ(bus.findNewestOf(application::QUIT_EVENT), nullptr);
        // Left, the state still hears the bus, as every state does.
        const size_t heard = check->eventHistorySize();
        bus.post2EventBus(AppEvent<application::LOST_RIGHT_TO_LIFE>::create());
        serveTurns();
        EXPECT_GT(check->eventHistorySize(), heard);
    }
}

TEST(ServerChangeScreenshots, UnderAWindowManager)
{
    if (std::getenv("MELKO_SERVER_CHANGE_SCREENSHOT_CHILD"))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("ServerChangeTest.ScreenshotsInTheChild",
                                                    "MELKO_SERVER_CHANGE_SCREENSHOT_CHILD"),
              0);
}

TEST_F(ServerChangeTest, ScreenshotsInTheChild)
{
    if (!std::getenv("MELKO_SERVER_CHANGE_SCREENSHOT_CHILD"))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    store("https://127.0.0.2:443");
    hx::commandLineInterface line("--gateway gw.customer.example", nullptr, false);
    application::AppStateMachine machine;
    auto* check = CheckServerChangeState::createAndAddTo(machine, *objects, &line);
    machine.setInitialState(check);
    machine.start();
    serveTurns();
    QUVbasicDialog* dialog = nullptr;
    for (QUVbasicDialog* open : test_support::openDialogs())
        dialog = open;
    ASSERT_NE(dialog, nullptr);
    const QImage shot = test_support::settledGrab(dialog, [](const QImage& image) { return !image.isNull(); });
    const QString folder = test_support::screenshotFolder("server_change_screenshots");
    ASSERT_TRUE(shot.save(folder + "/server_change_question.png"));
    int shown = 0;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisible() &&
            (button->text() == "Übernehmen" || button->text() == "Beibehalten" || button->text() == "Abbrechen")) {
            ++shown;
            const QRect area(button->mapTo(dialog, QPoint()), button->size());
            EXPECT_TRUE(QRect(QPoint(), shot.size()).contains(area)) << button->text().toStdString();
        }
    EXPECT_EQ(shown, 3);
}

// The services the update check reaches, made before the objects over them: the scripted update
// service and the real execute service, so that setups really run and end.
struct UpdateCheckServices {
    UpdateCheckServices()
    {
        services->registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute.get()));
        services->registerType(service::UpdateService::cTypeName, SmartPtr<service::Service>(updates.get()));
    }
    ~UpdateCheckServices() { delete services; }
    service::ServiceRepository* services = new service::ServiceRepository;
    SmartPtr<test_support::IdTakingExecuteService> execute{new test_support::IdTakingExecuteService};
    SmartPtr<test_support::ScriptedUpdateService> updates{new test_support::ScriptedUpdateService};
};

constexpr int kUpdateTicksPerSecond = 1000 / 16;

class UpdateCheckTest : protected UpdateCheckServices, public test_support::ClientObjectsTest {
protected:
    UpdateCheckTest() : ClientObjectsTest("update check test", services)
    {
        auto& creator = objects->localRepository().creator();
        creator.registerType<application::dm::PeriodicUpdater>();
        creator.registerType<application::dm::ProductVersion>();
        objects->instanceOfProductVersion()->set(melko::VersionInfo(15, 0, 3, 7));
        setRole(melko::guest);
        config->updateAddress = sl::Url("https://updates.melko.test/update.xml");
    }
    ~UpdateCheckTest() override
    {
        for (const std::string& script : held)
            test_support::StubSetups::release(script);
        if (updater)
            objects->localRepository().remove(updater);
        updater.reset();
        factory.reset();
    }

    // The updater of this module, whose last search found the entries.
    void searchFound(const std::vector<service::IUpdateComponent::EntryPoint>& found)
    {
        factory = SmartPtr<application::service::PeriodicUpdaterFactory>(
            new application::service::PeriodicUpdaterFactory(objects.get()));
        updater = factory->instanceWithCurrentProperties();
        ASSERT_TRUE(updater);
        updater->searchNow({});
        ASSERT_FALSE(updates->requests.empty());
        updates->requests.back().answer(hx::NoError, found);
        serveTurns();
        ASSERT_EQ(updater->getUpdates().size(), found.size());
    }
    std::string heldSetup(const std::string& name, int exitCode)
    {
        held.push_back(setups.heldScript(name, exitCode));
        return held.back();
    }
    // Waits in real time until the execute service has collected the end of the process.
    bool endCollected(long processId)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int code = 0;
        while (!execute->exitCodeOf(processId, &code) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return execute->exitCodeOf(processId, &code);
    }
    void ticks(int n)
    {
        clock.ticks(n);
        serveTurns();
    }

    // Made after the runtime has started, so that its timer is the one every timer uses.
    test_support::SteppedTimer clock;
    test_support::StubSetups setups;
    std::vector<std::string> held;
    SmartPtr<application::service::PeriodicUpdaterFactory> factory;
    SmartPtr<application::dm::PeriodicUpdater> updater;
};

struct UpdateCheckCase {
    const char* name;
    int found;        // setups the last search found (the first is the one to run)
    bool startable;   // false: the first setup's program does not exist
    int exitCode;     // of the first setup
    bool endsInTime;  // released before the watch's 15 s are over
    bool onceInstalled, alwaysInstalled;
    std::vector<bool> renewed; // the autostart entries expected to be written anew, by "always"
    bool idTakenAfterEnd = false; // another process runs under the setup's id once it has ended
};

TEST_F(UpdateCheckTest, OnlyTheFirstFoundSetupRunsAndOnlyItsRealSuccessfulEndRenewsTheAutostart)
{
    const UpdateCheckCase cases[] = {
        {"nothing found", 0, true, 0, true, true, true, {}},
        {"two found, both entries installed", 2, true, 0, true, true, true, {false, true}},
        {"the start at every login installed", 1, true, 0, true, false, true, {true}},
        {"no entry installed", 1, true, 0, true, false, false, {}},
        {"the setup fails", 2, true, 3, true, true, true, {}},
        {"the setup still runs after 15 s", 1, true, 0, false, true, true, {}},
        {"the setup cannot start", 1, false, 0, true, true, true, {}},
        {"another process takes the id of the ended setup", 1, true, 0, true, true, true, {false, true}, true},
        {"another process takes the id of the failed setup", 1, true, 3, true, true, true, {}, true},
    };
    for (const UpdateCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        execute->idTakenAfterEnd = c.idTakenAfterEnd;
        service::Autostart::disableOnce();
        service::Autostart::disableAlways();
        const std::string prefix = std::string("setup") + std::to_string(&c - cases);
        const std::string first = c.startable ? heldSetup(prefix + "-first", c.exitCode) : prefix + "-missing";
        const std::string second = heldSetup(prefix + "-second", 0);
        std::vector<service::IUpdateComponent::EntryPoint> found;
        if (c.found > 0)
            found.push_back(test_support::entryPoint(first, "15.0.3.9", "--update"));
        if (c.found > 1)
            found.push_back(test_support::entryPoint(second, "15.0.4.0"));
        searchFound(found);

        application::AppStateMachine machine;
        auto* check = CheckForAndInstallUpdatesState::createAndAddTo(machine, *objects);
        // The isolated repository has no updater factory of its own.
        check->setUpdaterSource([this] { return updater; });
        check->setInstalledAutostartQueries([&c] { return c.onceInstalled; }, [&c] { return c.alwaysInstalled; });
        auto* done = new QState(&machine);
        auto* transition = new application::AppTransition<application::DONE_EVENT>();
        transition->setTargetState(done);
        check->addTransition(transition);
        machine.setInitialState(check);
        machine.start();
        serveTurns();
        EXPECT_TRUE(machine.configuration().contains(done)) << "the leave decision waits for no setup";

        if (c.found > 0 && c.startable) {
            std::vector<std::string> words;
            ASSERT_TRUE(test_support::StubSetups::argumentsOf(first, &words));
            EXPECT_EQ(words, std::vector<std::string>{"--update"});
            const long installer = test_support::StubSetups::processIdOf(first);
            ASSERT_GT(installer, 0);
            ASSERT_TRUE(test_support::serveUntil([check] { return check->awaitsInstaller(); })) << "the start answered";
            ticks(kUpdateTicksPerSecond);
            EXPECT_TRUE(check->awaitsInstaller());
            EXPECT_FALSE(service::Autostart::isOnceEnabled() || service::Autostart::isAlwaysEnabled())
                << "nothing renewed while the setup runs";
            if (!c.endsInTime) {
                ticks(CheckForAndInstallUpdatesState::cInstallerWaitMs * kUpdateTicksPerSecond / 1000);
                EXPECT_FALSE(check->awaitsInstaller()) << "the watch gives up";
            }
            test_support::StubSetups::release(first);
            ASSERT_TRUE(endCollected(installer));
            ticks(8);
        } else {
            serveTurns();
        }
        EXPECT_FALSE(check->awaitsInstaller());
        std::vector<bool> renewed;
        if (service::Autostart::isOnceEnabled())
            renewed.push_back(false);
        if (service::Autostart::isAlwaysEnabled())
            renewed.push_back(true);
        EXPECT_EQ(renewed, c.renewed);
        size_t queries = 0; // the update search downloads; the renewed entries ask for the program
        for (const test_support::ScriptedUpdateService::Request& request : updates->requests) {
            if (request.download)
                continue;
            ++queries;
            EXPECT_EQ(request.role, melko::guest);
            EXPECT_EQ(request.description.toString(), "https://updates.melko.test:443/update.xml");
        }
        EXPECT_EQ(queries, c.renewed.size());
        updates->requests.clear();
        EXPECT_FALSE(std::ifstream(second + ".argv").good()) << "only the first found setup runs";
        objects->localRepository().remove(updater);
        updater.reset();
    }
}


// A start the person turned off in the desktop's session settings is not turned on again by
// the renewal after an update.
TEST_F(UpdateCheckTest, AStartTheDesktopTurnedOffStaysOffAfterASuccessfulSetup)
{
    const std::string entry = "[Desktop Entry]\nType=Application\nName=melko\nExec=\"/opt/melko/bin/client\"\n";
    const std::string hidden = entry + "Hidden=true\n";
    const std::string switchedOff = entry + "X-GNOME-Autostart-enabled=false\n";
    std::filesystem::create_directories(autostartHome.autostartFolder());
    test_support::writeFile(service::Autostart::alwaysFile(), hidden);
    test_support::writeFile(service::Autostart::onceFile(), switchedOff);
    const std::string setup = heldSetup("setup-turned-off", 0);
    searchFound({test_support::entryPoint(setup, "15.0.3.9")});

    application::AppStateMachine machine;
    auto* check = CheckForAndInstallUpdatesState::createAndAddTo(machine, *objects);
    check->setUpdaterSource([this] { return updater; });
    machine.setInitialState(check);
    machine.start();
    serveTurns();
    const long installer = test_support::StubSetups::processIdOf(setup);
    ASSERT_GT(installer, 0);
    ASSERT_TRUE(test_support::serveUntil([check] { return check->awaitsInstaller(); }));
    test_support::StubSetups::release(setup);
    ASSERT_TRUE(endCollected(installer));
    ticks(8);
    EXPECT_FALSE(check->awaitsInstaller()) << "the end of the setup was seen";
    EXPECT_EQ(test_support::readFile(service::Autostart::alwaysFile()), hidden);
    EXPECT_EQ(test_support::readFile(service::Autostart::onceFile()), switchedOff);
}

} // namespace
