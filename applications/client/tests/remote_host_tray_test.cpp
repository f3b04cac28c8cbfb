// The Rareri-Doza's tray offscreen: what icon, tooltip and proxy-login entry each connection
// history and session give, the connection errors' texts, the menu and its entries following the
// session, the support request with and without a preferred company, the remote-access switch
// behind the settings password, the restart question and its administrator start, the Print key
// through a signal double, and the confirmation hook following the logged-on user; under a
// window manager, the menu's dialogs with their title bar on the screen.
#include "applet/CloseClientHelper.h"
#include "doubles/RecordingExecuteService.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "io/Path.h"
#include "presentation/UI/AdHoc_TrayLook.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/RH_Tray.h"
#include "presentation/UI/RH_TrayLook.h"
#include "presentation/settings/SettingsDialogs.h"
#include "private/PerformSleep.h"
#include "service/ServiceRepository.h"
#include "startup/Applet/AppEvent.h"
#include "support/ClientObjectsTest.h"
#include "support/ConsoleLog.h"
#include "support/HostDoubles.h"
#include "support/SettledGrab.h"
#include "support/TitleBarOnScreen.h"
#include "support/WindowManagerRerun.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::AppEvent;
using application::dm::CONNECTING;
using application::dm::NEED_USER_INPUT;
using application::dm::OFFLINE;
using application::dm::ONLINE;
using test_support::serveTurns;
using Look = RH_TrayLook;

const char* const cGenericError = "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                                  "Fehlercode %1 an den quvenal Support.";

QString genericError(hx::ErrorID error)
{
    return QString::fromUtf8(cGenericError).arg(static_cast<qulonglong>(error));
}

TEST(RemoteHostTrayLook, EachConnectionErrorHasItsText)
{
    const struct {
        hx::ErrorID error;
        QString text;
    } rows[] = {
        {hx::sl_NotConnectedToInternet,
         QString::fromUtf8("Keine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung.")},
        {hx::sl_WrongSSHTunnelCredentials, "Fehler beim Anmelden am Server."},
        {hx::sl_ServerOverload,
         "Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an."},
        {hx::sl_WrongProxyCredentials, QString::fromUtf8("Die Login-Daten fürden Proxy-Server sind nicht korrekt! "
                                                         "Bitte geben Sie die Daten in den Einstellungen ein.")},
        {hx::sl_DisconnectByServer, "Verbindung zum Server wurde getrennt."},
        {hx::sl_UnknownNetworkProperties,
         "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt."},
        {hx::NoError, genericError(hx::NoError)},
        {hx::sl_TimeOut, genericError(hx::sl_TimeOut)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RH_Tray::formatError(row.error), row.text) << row.error;
}

QPushButton* trayDialogButton(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The newest visible dialog of the basic kind with that title; null when none is open.
QUVbasicDialog* openTrayDialog(const QString& title)
{
    QUVbasicDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QUVbasicDialog*>(widget))
            if (dialog->isVisible() && dialog->windowTitle() == title)
                found = dialog;
    return found;
}

// The services the shared objects are made over; a base of its own, so that they exist first.
struct TrayServices {
    TrayServices()
    {
        services->registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute.get()));
    }
    ~TrayServices() { delete services; }
    service::ServiceRepository* services = new service::ServiceRepository;
    SmartPtr<test_support::RecordingExecuteService> execute{new test_support::RecordingExecuteService};
};

class RemoteHostTrayTest : public TrayServices, public test_support::ClientObjectsTest {
protected:
    RemoteHostTrayTest() : ClientObjectsTest("remote host tray test", services)
    {
        SmartPtr<application::dm::ProductVersion> version(new application::dm::ProductVersion);
        version->set(melko::VersionInfo(15, 0, 0, 0));
        put(version);
        computer->loggedOnUser = user;
    }
    ~RemoteHostTrayTest() override
    {
        tray.reset();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                widget->close();
        serveTurns();
        objects.reset();
        // Before the runtime goes with the shared objects' base.
        delete services;
        services = nullptr;
    }
    void makeTray()
    {
        tray.reset(new RH_Tray(*objects, bus));
        tray->setFeedbackLauncher([this] { ++feedbackStarts; });
        tray->show();
        serveTurns();
    }
    void setConnection(application::dm::CurrentOnlineState state, hx::ErrorID error = hx::NoError)
    {
        connection->set(state, error);
        connection->notifyChange();
        serveTurns();
    }
    QAction* entry(const QString& text) const
    {
        for (QAction* action : tray->contextMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // A case of this computer's user with that session.
    void giveCaseWith(const SmartPtr<test_support::HostSessionDouble>& session)
    {
        SmartPtr<test_support::CaseDouble> theCase(new test_support::CaseDouble("Inquiry~1"));
        theCase->mAssignedSession = SmartPtr<application::dm::Session>(session.get());
        caseLink->participant = SmartPtr<application::dm::User>(user.get());
        caseLink->current = theCase;
        caseLink->notifyChange();
        serveTurns();
    }
    void enterPassword(const char* password)
    {
        QUVbasicDialog* prompt = openTrayDialog("Passwortabfrage");
        ASSERT_NE(prompt, nullptr);
        prompt->findChild<QLineEdit*>("input")->setText(password);
        trayDialogButton(prompt, "OK")->click();
        serveTurns();
    }

    SmartPtr<test_support::TestLoggedOnUser> user{new test_support::TestLoggedOnUser};
    application::EventBus bus{50};
    test_support::BusRecorder log{&bus, 50};
    std::unique_ptr<RH_Tray> tray;
    int feedbackStarts = 0;
};

struct SessionLookRow {
    const char* name;
    bool allowed;
    Look::SessionFlags session;
    const char* icon;
    QStringList lines;
};

TEST_F(RemoteHostTrayTest, OnlineTheSwitchAndTheSessionChooseIconAndTooltipLines)
{
    const QString first = "quvenal 15.0 Rareri-Doza";
    const SessionLookRow rows[] = {
        {"remote access allowed", true, {}, ":/client/trayicon_16x16_haken.png", {first, "Fernzugriff aktiviert."}},
        {"remote access off", false, {}, ":/client/tray_icon_grau.png", {first, "Fernzugriff deaktiviert."}},
        {"showing", true, {true, false, false}, ":/client/tray_icon_show.png",
         {first, "Fernzugriff aktiviert.", "Sie zeigen Ihren Bildschirm."}},
        {"showing, recorded", true, {true, false, true}, ":/client/tray_icon_show_recording.png",
         {first, "Fernzugriff aktiviert.", "Sie zeigen Ihren Bildschirm.",
          QString::fromUtf8("Die Aufzeichnung der Fernwartung läuft.")}},
        {"controlled", true, {false, true, false}, ":/client/trayicon_16x16_hand.png",
         {first, "Fernzugriff aktiviert.", "Ihr Computer wird ferngesteuert."}},
        {"controlled, recorded", true, {false, true, true}, ":/client/tray_icon_controling_recording.png",
         {first, "Fernzugriff aktiviert.", "Ihr Computer wird ferngesteuert.",
          QString::fromUtf8("Die Aufzeichnung der Fernwartung läuft")}},
    };
    for (const SessionLookRow& row : rows) {
        Look::LastOnlineState history;
        history.overtakeStateIfChanged(ONLINE, hx::NoError);
        const Look::Look look = Look::look(history, ONLINE, hx::NoError, row.allowed, row.session);
        EXPECT_EQ(look.iconPath, row.icon) << row.name;
        EXPECT_EQ(look.toolTip.split('\n'), row.lines) << row.name;
        EXPECT_EQ(look.proxyEntry, Look::ProxyEntry::Hide) << row.name;
        EXPECT_FALSE(AdHoc_TrayLook::trayPicture(look.iconPath).isNull())
            << row.name << ": the picture is in the resources";
    }
}

struct TrayHistoryStep {
    const char* name;
    application::dm::CurrentOnlineState state;
    hx::ErrorID error;
    QString toolTip;
    bool proxyEntry;
};

TEST_F(RemoteHostTrayTest, TheTooltipFollowsTheConnectionFromStartToOnlineAndNamesTheLastFailure)
{
    config->allowRemoteAccess = true;
    makeTray();
    const QString first = "quvenal 15.0 Rareri-Doza";
    const TrayHistoryStep steps[] = {
        {"started, offline, no error", OFFLINE, hx::NoError, genericError(hx::NoError), false},
        {"first connect", CONNECTING, hx::NoError, first + "\nVerbindungsaufbau...", false},
        {"online", ONLINE, hx::NoError, first + "\nFernzugriff aktiviert.", false},
        {"dropped by the server", OFFLINE, hx::sl_DisconnectByServer, "Verbindung zum Server wurde getrennt.", false},
        {"reconnecting", CONNECTING, hx::sl_DisconnectByServer, first + "\nVerbindung zum Server wurde getrennt.", false},
        {"wrong proxy login", OFFLINE, hx::sl_WrongProxyCredentials, Look::formatError(hx::sl_WrongProxyCredentials),
         true},
        {"connecting again", CONNECTING, hx::sl_WrongProxyCredentials,
         first + "\n" + Look::formatError(hx::sl_WrongProxyCredentials), true},
        {"asking for input", NEED_USER_INPUT, hx::sl_TimeOut, genericError(hx::sl_TimeOut), true},
        {"online again", ONLINE, hx::NoError, first + "\nFernzugriff aktiviert.", false},
    };
    for (const TrayHistoryStep& step : steps) {
        setConnection(step.state, step.error);
        EXPECT_EQ(tray->trayIcon()->toolTip(), step.toolTip) << step.name;
        EXPECT_EQ(entry("Proxy Login Daten eingeben ...")->isVisible(), step.proxyEntry) << step.name;
    }
}

// The customer module's process keeps this tray hidden: it follows the connection without drawing
// anything, and shows what it has followed once it is shown.
TEST_F(RemoteHostTrayTest, AHiddenTrayDrawsNothingAndShowsTheLastFailureItFollowedOnceShown)
{
    config->allowRemoteAccess = true;
    tray.reset(new RH_Tray(*objects, bus));
    serveTurns();
    setConnection(CONNECTING);
    setConnection(OFFLINE, hx::sl_DisconnectByServer);
    setConnection(CONNECTING, hx::sl_DisconnectByServer);
    EXPECT_TRUE(tray->trayIcon()->toolTip().isEmpty()) << tray->trayIcon()->toolTip().toStdString();

    tray->show();
    EXPECT_EQ(tray->trayIcon()->toolTip(), "quvenal 15.0 Rareri-Doza\nVerbindung zum Server wurde getrennt.");
    EXPECT_FALSE(tray->trayIcon()->icon().isNull());
}

struct TraySessionRow {
    const char* name;
    bool localPresents;
    bool supporterControls;
    bool localControls;
    bool recording;
    bool paused;
    bool hidden;
    QStringList lines;
    const char* icon;
};

TEST_F(RemoteHostTrayTest, WhoPresentsAndControlsAndAVisibleRecordingShowInTheTooltip)
{
    config->allowRemoteAccess = true;
    connection->set(ONLINE, hx::NoError);
    makeTray();
    const QString first = "quvenal 15.0 Rareri-Doza";
    const QString on = "Fernzugriff aktiviert.";
    const QString recordingLine = QString::fromUtf8("Die Aufzeichnung der Fernwartung läuft");
    const TraySessionRow rows[] = {
        {"controlled and recorded", false, true, false, true, false, false,
         {first, on, "Ihr Computer wird ferngesteuert.", recordingLine}, ":/client/tray_icon_controling_recording.png"},
        {"controlled, recording paused", false, true, false, true, true, false,
         {first, on, "Ihr Computer wird ferngesteuert."}, ":/client/trayicon_16x16_hand.png"},
        {"controlled, recording hidden", false, true, false, true, false, true,
         {first, on, "Ihr Computer wird ferngesteuert."}, ":/client/trayicon_16x16_hand.png"},
        {"the local user presents and is named as controller", true, false, true, false, false, false,
         {first, on, "Sie zeigen Ihren Bildschirm."}, ":/client/tray_icon_show.png"},
        {"nobody", false, false, false, false, false, false, {first, on}, ":/client/trayicon_16x16_haken.png"},
    };
    const auto local = application::dm::LastingUserDescription::createByUser(SmartPtr<application::dm::User>(user.get()));
    const auto supporter =
        application::dm::LastingUserDescription::createByRegisteredSupporter("Ann", "ann@example.org", {});
    for (const TraySessionRow& row : rows) {
        SmartPtr<test_support::HostSessionDouble> session(new test_support::HostSessionDouble);
        session->presenter = row.localPresents ? local : nullptr;
        session->controller = row.supporterControls ? supporter : row.localControls ? local : nullptr;
        session->recording = row.recording;
        session->paused = row.paused;
        session->hidden = row.hidden;
        giveCaseWith(session);
        EXPECT_EQ(tray->trayIcon()->toolTip().split('\n'), row.lines) << row.name;
        const QImage shown = tray->trayIcon()->icon().pixmap(16, 16).toImage();
        EXPECT_EQ(shown, AdHoc_TrayLook::trayPicture(row.icon).pixmap(16, 16).toImage()) << row.name;
    }
    log.post2EventBus(AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(3));
    serveTurns();
    EXPECT_EQ(tray->trayIcon()->icon().pixmap(30, 30).toImage(),
              QIcon(AdHoc_TrayLook::chatBadge(3)).pixmap(30, 30).toImage())
        << "the chat badge replaces the state icon";
    EXPECT_EQ(tray->trayIcon()->toolTip().split('\n'), (QStringList{first, on})) << "the tooltip is unaffected";
}

TEST_F(RemoteHostTrayTest, TheMenuHoldsItsEntriesAndTheEndOfRemoteSupportFollowsTheSession)
{
    makeTray();
    QStringList entries;
    for (QAction* action : tray->contextMenu()->actions())
        entries << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"quvenal Varnisk zeigen", "Support anfordern ...", "-", "Einstellungen ...",
                                    "Proxy Login Daten eingeben ...", "Fernzugriff erlauben",
                                    "Rareri-Doza neu starten", "-", "Fernwartung beenden",
                                    QString::fromUtf8("Über Rareri-Doza ...")}));
    EXPECT_TRUE(entry("Fernzugriff erlauben")->isCheckable());
    EXPECT_FALSE(entry("Proxy Login Daten eingeben ...")->isVisible());
    EXPECT_FALSE(entry("Fernwartung beenden")->isVisible()) << "no session";

    giveCaseWith(SmartPtr<test_support::HostSessionDouble>(new test_support::HostSessionDouble));
    EXPECT_TRUE(entry("Fernwartung beenden")->isVisible());
    int ends = 0;
    tray->setEndRemoteSupport([&](const SmartPtr<application::dm::LoggedOnUser>& who,
                                  const SmartPtr<application::dm::InquiryRdModelProjection>& theCase) {
        ++ends;
        EXPECT_EQ(who.get(), user.get());
        EXPECT_EQ(theCase.get(), caseLink->current.get());
        return SmartPtr<CloseClientHelper>();
    });
    entry("Fernwartung beenden")->trigger();
    entry("Fernwartung beenden")->trigger();
    EXPECT_EQ(ends, 2) << "each request ends anew";

    caseLink->current.reset();
    caseLink->notifyChange();
    serveTurns();
    EXPECT_FALSE(entry("Fernwartung beenden")->isVisible()) << "hidden again when the session ends";
}

TEST_F(RemoteHostTrayTest, ADoubleClickRequestsSupportWithThePreferredCompanyOrExplainsWhyNot)
{
    makeTray();
    config->preferredCompany = "123456789";
    Q_EMIT tray->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    serveTurns();
    ASSERT_EQ(log.names(), (std::vector<int>{application::CONNECT_TO_EVENT, application::UI_RESTORE}));
    const auto* connect = dynamic_cast<AppEvent<application::CONNECT_TO_EVENT, std::string>*>(log.events[0].get());
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->get<0>(), "F 123 456 789");

    log.events.clear();
    Q_EMIT tray->trayIcon()->activated(QSystemTrayIcon::Trigger);
    serveTurns();
    EXPECT_TRUE(log.events.empty()) << "a single click only opens the menu";

    config->preferredCompany.clear();
    Q_EMIT tray->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    serveTurns();
    EXPECT_TRUE(log.events.empty()) << "nothing before the explanation is closed";
    QUVbasicDialog* info = openTrayDialog("quvenal Support-Anfrage");
    ASSERT_NE(info, nullptr);
    bool explained = false;
    for (QLabel* label : info->findChildren<QLabel*>())
        explained = explained || label->text().startsWith(QString::fromUtf8(
                                     "Eine Support-Anfrage ist ohne Firmen-ID nicht möglich. Bitte hinterlegen Sie"));
    EXPECT_TRUE(explained);
    trayDialogButton(info, "OK")->click();
    serveTurns();
    EXPECT_EQ(log.names(), (std::vector<int>{application::UI_RESTORE}));
}

TEST_F(RemoteHostTrayTest, TheExplanationClosedAfterTheTrayWentDoesNothing)
{
    makeTray();
    config->preferredCompany.clear();
    Q_EMIT tray->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    serveTurns();
    QUVbasicDialog* info = openTrayDialog("quvenal Support-Anfrage");
    ASSERT_NE(info, nullptr);
    tray.reset();
    trayDialogButton(info, "OK")->click();
    serveTurns();
    EXPECT_TRUE(log.events.empty());
}

TEST_F(RemoteHostTrayTest, RemoteAccessFlipsAtOnceOrOnlyBehindTheSettingsPasswordRelativeToTheValueAtOpening)
{
    makeTray();
    QAction* allow = entry("Fernzugriff erlauben");
    allow->trigger();
    EXPECT_TRUE(config->allowRemoteAccess) << "without a settings password at once";

    config->settingsPasswordRequested = true;
    config->rightSettingsPassword = "geheim";
    allow->trigger();
    EXPECT_TRUE(allow->isChecked()) << "the check mark falls back to the stored value";
    EXPECT_TRUE(config->allowRemoteAccess);
    enterPassword("falsch");
    EXPECT_TRUE(config->allowRemoteAccess) << "a wrong password changes nothing";
    QUVbasicDialog* prompt = openTrayDialog("Passwortabfrage");
    ASSERT_NE(prompt, nullptr) << "the prompt stays for another try";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(prompt->findChild<QLineEdit*>("input"))->text(QAccessible::Name),
              QString::fromUtf8("Das angebene Einstellungspasswort ist falsch, bitte geben Sie das richtige ein."))
        << "a screen reader names the field by the prompt's words, those that ask again after a wrong password";
    trayDialogButton(prompt, "Abbrechen")->click();
    serveTurns();
    EXPECT_TRUE(config->allowRemoteAccess) << "cancelled";

    // The wrong password's pause must pass before the next try is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    allow->trigger();
    config->allowRemoteAccess = false; // changed elsewhere while the prompt is open
    enterPassword("geheim");
    EXPECT_FALSE(config->allowRemoteAccess) << "the opposite of the value when the prompt opened";
    EXPECT_FALSE(allow->isChecked());
}

TEST_F(RemoteHostTrayTest, TheSettingsEntryOpensTheRemoteHostsDialogBehindTheSettingsPassword)
{
    makeTray();
    entry("Einstellungen ...")->trigger();
    serveTurns();
    SettingsRH* dialog = tray->contextMenu()->findChild<SettingsRH*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Einstellungen");
    delete dialog;

    config->settingsPasswordRequested = true;
    config->rightSettingsPassword = "geheim";
    entry("Einstellungen ...")->trigger();
    serveTurns();
    EXPECT_EQ(tray->contextMenu()->findChild<SettingsRH*>(), nullptr) << "not before the password";
    enterPassword("geheim");
    dialog = tray->contextMenu()->findChild<SettingsRH*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(RemoteHostTrayTest, TheRestartAsksAndStartsThisProgramAsAdministratorAsAnArgumentVector)
{
    makeTray();
    entry("Rareri-Doza neu starten")->trigger();
    QUVbasicDialog* question = openTrayDialog("Rareri-Doza-Neustart");
    ASSERT_NE(question, nullptr);
    trayDialogButton(question, "Nein")->click();
    serveTurns();
    EXPECT_TRUE(execute->starts.empty()) << "\"Nein\" starts nothing";

    entry("Rareri-Doza neu starten")->trigger();
    question = openTrayDialog("Rareri-Doza-Neustart");
    ASSERT_NE(question, nullptr);
    trayDialogButton(question, "Ja")->click();
    serveTurns();
    ASSERT_EQ(execute->starts.size(), 1u);
    test_support::expectRestarterStart(execute->starts[0]);
}

TEST_F(RemoteHostTrayTest, OnlyTheReleaseOfThePrintKeyStartsTheFeedbackLauncherAndOnlyWhenAllowed)
{
    makeTray();
    RH_Tray::KeyEventSignal keys;
    tray->listenToKeys(keys);
    using Key = RH_Tray::KeyboardAction;
    const struct {
        const char* name;
        Key action;
        bool allowed;
        int starts;
    } rows[] = {
        {"press", Key(RH_Tray::cPrintKeysym, 0, true), true, 0},
        {"release, not allowed", Key(RH_Tray::cPrintKeysym, 0, false), false, 0},
        {"release of another key", Key(0xFF0D, 0, false), true, 0},
        {"release, allowed", Key(RH_Tray::cPrintKeysym, 0, false), true, 1},
    };
    for (const auto& row : rows) {
        feedbackStarts = 0;
        config->printKeyForSupportRequest = row.allowed;
        keys(row.action);
        serveTurns();
        EXPECT_EQ(feedbackStarts, row.starts) << row.name;
    }
    // An input control reporting from its own thread: the start happens on the tray's thread.
    feedbackStarts = 0;
    std::thread reporter([&] { keys(Key(RH_Tray::cPrintKeysym, 0, false)); });
    reporter.join();
    EXPECT_EQ(feedbackStarts, 0) << "not on the reporting thread";
    serveTurns();
    EXPECT_EQ(feedbackStarts, 1);
}

TEST_F(RemoteHostTrayTest, TheConfirmationHookFollowsTheLoggedOnUsers)
{
    makeTray();
    EXPECT_FALSE(user->currentGeneralConfirmationCallback().empty()) << "hooked at construction";
    computer->loggedOnUser.reset();
    computer->notifyChange();
    serveTurns();
    EXPECT_TRUE(user->currentGeneralConfirmationCallback().empty()) << "logged off: unhooked";
    SmartPtr<test_support::TestLoggedOnUser> next(new test_support::TestLoggedOnUser);
    computer->loggedOnUser = next;
    computer->notifyChange();
    serveTurns();
    EXPECT_FALSE(next->currentGeneralConfirmationCallback().empty()) << "the next user gets it";
    tray.reset();
    EXPECT_TRUE(next->currentGeneralConfirmationCallback().empty()) << "removed with the tray";
}

// The log is started before the shared objects, so that its records are captured.
struct TrayLogFirst {
    test_support::ConsoleLog consoleLog{hx::LogError | hx::LogInfo};
};

class RemoteHostTrayLogTest : public TrayLogFirst, public RemoteHostTrayTest {};

TEST_F(RemoteHostTrayLogTest, AFailedRestartWritesOneErrorRecordAndShowsNothing)
{
    makeTray();
    consoleLog.take();
    tray->onRestartProcessResult(hx::NoError, 42);
    tray->onRestartProcessResult(hx::hx_AccessDenied, -1);
    serveTurns();
    const std::string written = consoleLog.stop();
    size_t records = 0;
    for (size_t at = written.find("LogError:"); at != std::string::npos; at = written.find("LogError:", at + 1))
        ++records;
    EXPECT_EQ(records, 1u) << written;
    EXPECT_NE(written.find("ServiceRestart Problem - hx_AccessDenied"), std::string::npos) << written;
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog*>(widget) && widget->isVisible()) << "nothing shown";
}

// Each new tooltip is one record, its lines joined by " | "; an update that leaves it as it was
// writes nothing.
TEST_F(RemoteHostTrayLogTest, EachNewTooltipIsLoggedOnceOnOneLine)
{
    config->allowRemoteAccess = true;
    makeTray();
    setConnection(CONNECTING);
    consoleLog.take();
    setConnection(ONLINE);
    setConnection(ONLINE);
    SmartPtr<test_support::HostSessionDouble> session(new test_support::HostSessionDouble);
    giveCaseWith(session);
    const std::string written = consoleLog.stop();
    const std::string record = "the tray's tooltip reads: ";
    size_t records = 0;
    for (size_t at = written.find(record); at != std::string::npos; at = written.find(record, at + 1))
        ++records;
    EXPECT_EQ(records, 1u) << written;
    EXPECT_NE(written.find(record + "quvenal 15.0 Rareri-Doza | Fernzugriff aktiviert.\n"), std::string::npos)
        << written;
}

// ---- screenshots ----

const char* const cHostTrayScreenshotChild = "MELKO_HOST_TRAY_SCREENSHOT_CHILD";

QString hostTrayShotFolder()
{
    return test_support::screenshotFolder("remote_host_tray_screenshots");
}

// How far the grabbed icon is from the resource drawn at its size over the tray's background
// (the grab's corner): the mean difference per channel.
double hostTrayDistance(const QImage& grabbed, const QString& resource)
{
    QImage drawn(grabbed.size(), QImage::Format_ARGB32);
    drawn.fill(grabbed.pixelColor(0, 0));
    {
        QPainter painter(&drawn);
        painter.drawPixmap(drawn.rect(), AdHoc_TrayLook::trayPicture(resource).pixmap(grabbed.size()));
    }
    double sum = 0;
    for (int y = 0; y < grabbed.height(); ++y)
        for (int x = 0; x < grabbed.width(); ++x) {
            const QColor a = grabbed.pixelColor(x, y), b = drawn.pixelColor(x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
    return sum / (3.0 * grabbed.width() * grabbed.height());
}

// The resource of the three the grabbed icon is nearest to.
QString hostTrayNearest(const QImage& grabbed, const QStringList& resources)
{
    QString nearest;
    double best = std::numeric_limits<double>::max();
    for (const QString& resource : resources) {
        const double distance = hostTrayDistance(grabbed, resource);
        if (distance < best) {
            best = distance;
            nearest = resource;
        }
    }
    return nearest;
}

TEST(RemoteHostTrayScreenshots, UnderAWindowManagerWithATray)
{
    if (std::getenv(cHostTrayScreenshotChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("RemoteHostTrayTest.ScreenshotsInTheChild", cHostTrayScreenshotChild),
              0);
}

TEST_F(RemoteHostTrayTest, ScreenshotsInTheChild)
{
    if (!std::getenv(cHostTrayScreenshotChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QProcess trayer;
    trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "96",
                            "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"});
    ASSERT_TRUE(trayer.waitForStarted(10000)) << "trayer is installed by scripts/setup.sh";
    ASSERT_TRUE(test_support::serveUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 15000)) << "a tray to dock in";

    config->allowRemoteAccess = true;
    makeTray();
    const QStringList resources{":/client/trayicon_16x16_achtung.png", ":/client/trayicon_16x16_haken.png",
                                ":/client/tray_icon_controling_recording.png"};
    const struct {
        const char* name;
        std::function<void()> reach;
        int resource;
    } looks[] = {
        {"tray_offline", [&] { setConnection(OFFLINE); }, 0},
        {"tray_online_remote_access_allowed", [&] { setConnection(ONLINE); }, 1},
        {"tray_controlled_recorded",
         [&] {
             SmartPtr<test_support::HostSessionDouble> session(new test_support::HostSessionDouble);
             session->controller =
                 application::dm::LastingUserDescription::createByRegisteredSupporter("Ann", "ann@example.org", {});
             session->recording = true;
             giveCaseWith(session);
         },
         2},
    };
    for (const auto& look : looks) {
        look.reach();
        QRect place;
        QImage icon;
        const bool shown = test_support::serveUntil([&] {
            place = tray->trayIcon()->geometry();
            if (!place.isValid())
                return false;
            icon = QGuiApplication::primaryScreen()->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32);
            return hostTrayNearest(icon, resources) == resources[look.resource];
        }, 15000);
        ASSERT_TRUE(icon.save(hostTrayShotFolder() + "/" + look.name + ".png"));
        EXPECT_TRUE(shown) << look.name << ": nearest to " << hostTrayNearest(icon, resources).toStdString();
        EXPECT_GE(place.width(), 16) << look.name;
        EXPECT_LE(place.height(), 32) << look.name << ": within the tray's panel";
    }
    EXPECT_EQ(tray->trayIcon()->toolTip().split('\n').size(), 4) << "the four lines while controlled and recorded";

    // The menu as the screen shows it; answers the entries it shows.
    const auto menuShot = [&](const char* file) {
        QMenu* menu = tray->contextMenu();
        menu->popup(QPoint(200, 200));
        const QImage shot = test_support::settledGrab(menu, [](const QImage& grabbed) { return !grabbed.isNull(); });
        EXPECT_TRUE(shot.save(hostTrayShotFolder() + "/" + file));
        QStringList visible;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !menu->actionGeometry(action).isEmpty() && action->isVisible())
                visible << action->text();
        EXPECT_GT(shot.height(), visible.size() * 18) << file << ": every entry and the separators";
        EXPECT_GT(shot.width(), 120) << file;
        menu->hide();
        serveTurns();
        return visible;
    };
    const QStringList withoutSession{"quvenal Varnisk zeigen", "Support anfordern ...", "Einstellungen ...",
                                     "Fernzugriff erlauben", "Rareri-Doza neu starten",
                                     QString::fromUtf8("Über Rareri-Doza ...")};
    // While a session is held the end of remote support shows; the proxy login never while online.
    QStringList inSession = withoutSession;
    inSession.insert(5, "Fernwartung beenden");
    EXPECT_EQ(menuShot("tray_menu_in_session.png"), inSession);

    // The restart question.
    entry("Rareri-Doza neu starten")->trigger();
    QUVbasicDialog* question = openTrayDialog("Rareri-Doza-Neustart");
    ASSERT_NE(question, nullptr);
    const QImage questionShot = test_support::settledGrab(
        question, [](const QImage& shot) { return shot.pixelColor(3, 3) == QColor(247, 247, 247); });
    ASSERT_TRUE(questionShot.save(hostTrayShotFolder() + "/restart_question.png"));
    EXPECT_EQ(questionShot.pixelColor(3, 3), QColor(247, 247, 247)) << "the dialog's background";
    EXPECT_NE(trayDialogButton(question, "Ja"), nullptr);
    EXPECT_NE(trayDialogButton(question, "Nein"), nullptr);
    trayDialogButton(question, "Nein")->click();
    serveTurns();
    EXPECT_TRUE(execute->starts.empty());

    caseLink->current.reset();
    caseLink->notifyChange();
    serveTurns();
    EXPECT_EQ(menuShot("tray_menu_without_session.png"), withoutSession) << "the end of remote support hidden";

    tray.reset();
    trayer.terminate();
    trayer.waitForFinished(5000);
}

const char* const cHostTrayDialogsChild = "MELKO_HOST_TRAY_DIALOGS_CHILD";

// The menu pops up at the screen's top right corner, and Qt centres a dialog over its parent: the
// dialogs the entries open keep their title bar on the screen all the same.
TEST(RemoteHostTrayDialogs, UnderAWindowManager)
{
    if (std::getenv(cHostTrayDialogsChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("RemoteHostTrayTest.TheMenusDialogsKeepTheirTitleBarOnTheScreen",
                                                    cHostTrayDialogsChild),
              0);
}

TEST_F(RemoteHostTrayTest, TheMenusDialogsKeepTheirTitleBarOnTheScreen)
{
    if (!std::getenv(cHostTrayDialogsChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    makeTray();
    const auto choose = [this](const char* text) {
        test_support::chooseFromMenuAtTheTopRight(*tray->contextMenu(), *entry(QString::fromUtf8(text)));
    };
    const auto settings = [this]() -> QWidget* { return tray->contextMenu()->findChild<SettingsRH*>(); };
    const auto titled = [](const char* title) {
        return [title]() -> QWidget* { return openTrayDialog(QString::fromUtf8(title)); };
    };
    const struct {
        const char* entry;
        std::function<QWidget*()> dialog;
        const char* shot;
    } rows[] = {
        {"Einstellungen ...", settings, "settings_from_the_menu.png"},
        {"Über Rareri-Doza ...", titled("Über quvenal"), "about_from_the_menu.png"},
        {"Rareri-Doza neu starten", titled("Rareri-Doza-Neustart"), "restart_question_from_the_menu.png"},
        {"Support anfordern ...", titled("quvenal Support-Anfrage"), "support_request_from_the_menu.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        choose(row.entry);
        QWidget* dialog = row.dialog();
        ASSERT_NE(dialog, nullptr);
        test_support::expectTitleBarOnScreen(*dialog);
        EXPECT_TRUE(test_support::wholeScreen(*dialog).save(hostTrayShotFolder() + "/" + row.shot));
        dialog->close();
        serveTurns();
    }

    // Behind the settings password: its prompt, then the dialog.
    config->settingsPasswordRequested = true;
    config->rightSettingsPassword = "geheim";
    choose("Einstellungen ...");
    QUVbasicDialog* prompt = openTrayDialog("Passwortabfrage");
    ASSERT_NE(prompt, nullptr);
    test_support::expectTitleBarOnScreen(*prompt);
    enterPassword("geheim");
    ASSERT_NE(settings(), nullptr);
    test_support::expectTitleBarOnScreen(*settings());
}

} // namespace

// Weeks of a Rareri-Doza in the menu bar: the line lost and regained, case after case. The menu
// keeps its entries, the tooltip its lines, and an ended case's session is held by nothing.
TEST_F(RemoteHostTrayTest, LossesAndCasesOverALongRunLeaveTheMenuAndTooltipAsTheyWere)
{
    makeTray();
    setConnection(application::dm::ONLINE);
    const QList<QAction*> entries = tray->contextMenu()->actions();
    const QString online = tray->trayIcon()->toolTip();
    std::vector<SmartPtr<test_support::HostSessionDouble>> sessions;
    for (int round = 0; round < 60; ++round) {
        setConnection(application::dm::OFFLINE, hx::hx_UnknownOsNetworkError);
        setConnection(application::dm::CONNECTING);
        setConnection(application::dm::ONLINE);
        if (round % 10 != 0)
            continue;
        sessions.emplace_back(new test_support::HostSessionDouble);
        giveCaseWith(sessions.back());
        caseLink->current.reset();
        caseLink->notifyChange();
        serveTurns();
    }
    EXPECT_EQ(tray->contextMenu()->actions(), entries);
    EXPECT_EQ(tray->trayIcon()->toolTip(), online);
    for (size_t i = 0; i < sessions.size(); ++i)
        EXPECT_EQ(sessions[i]->refCount(), 1) << "the session of case " << i << " is held";
}
