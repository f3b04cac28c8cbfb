// The customer machine's checks on a real state machine, offscreen with doubles: the server
// change a start names on its command line, with the question between the maker's servers and
// others and its three answers.
#include "applet/CheckServerChangeState.h"
#include "command_line/CommandLine.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"
#include "support/ClientObjectsTest.h"
#include "support/OpenDialogs.h"
#include "support/ClientViewDoubles.h"
#include "support/SettledGrab.h"
#include "support/ViewTurns.h"
#include "support/WindowManagerRerun.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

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

} // namespace
