// The customer module's tray and the About box offscreen: the menu and its entries (no menu
// bar on this platform), the icon and tooltip per connection state, the chat badge with the
// alert of open dialogs, restoring, quitting and the autostart entry that shows the real state
// after a failed change; the tray of a running support case, whose icon follows the customer's
// screen in the case's session and whose quitting starts the closing of the client; the feedback
// launcher that starts nothing here. Screenshots of the
// About box and of the tray icon with a chat badge in a real tray (trayer) under Xvfb; the
// menu's dialogs with their title bar on the screen under a window manager.
#include "app_elements/SharedAppElements.h"
#include "doubles/ConfigurationDouble.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/online/DesiredConnection.h"
#include "log/FullLog.h"
#include "presentation/UI/About.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/AdHoc_TrayLook.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/settings/SettingsDialogs.h"
#include "private/MelkoApplication.h"
#include "private/PerformSleep.h"
#include "service/Autostart.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "support/ClientObjectsTest.h"
#include "support/ClientViewDoubles.h"
#include "support/ConsoleLog.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "support/SettledGrab.h"
#include "support/TitleBarOnScreen.h"
#include "support/UserDoubles.h"
#include "support/WindowManagerRerun.h"
#include "LibraryLifetime.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using application::AppEvent;
using TrayLook = AdHoc_TrayLook;

// Presence of this variable in the environment marks the process as the child; its value is not
// looked at. The parent test hands the name to rerunUnderWindowManager and skips itself where the
// variable is set, while the child test skips itself where it is missing. Without that second skip
// an ordinary offscreen run would fail at the child's check for the xcb platform.
const char* const cCustomerTrayScreenshotChild = "MELKO_CUSTOMER_TRAY_SCREENSHOT_CHILD";

using test_support::serveTurns;

// QIcon has no comparison of its pictures, so the tests render both icons at one size and in one
// pixel format and compare the images. A picture that cannot be loaded gives a null image, and two
// null images are equal: a test that relies on a resource has to rule that out first.
QImage trayPicture(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The shared client objects with the customer module's role.
class CustomerTrayTest : public test_support::ClientObjectsTest {
protected:
    CustomerTrayTest() : ClientObjectsTest("customer tray test")
    {
        // Registered in the constructor, before a test body builds a tray or asks objects for its
        // product version.
        objects->localRepository().creator().registerType<application::dm::ProductVersion>();
        setRole(melko::guest);
    }

    // Builds the plain tray, without a support case. The alert goes into the list instead of to
    // the window system, and it is replaced before the first turns are served, so an event
    // delivered in them is recorded too. The callback captures the fixture; the tests keep the
    // tray in a local variable, which ends before the fixture does.
    std::unique_ptr<AdHoc_Tray> makeTray()
    {
        std::unique_ptr<AdHoc_Tray> tray(new AdHoc_Tray(*objects, bus));
        tray->setAlert([this](QWidget* widget) { alerted.push_back(widget); });
        serveTurns();
        return tray;
    }

    // Sets the connection and serves the event loop, so a caller can check the tray on its next
    // line. A caller that also changes config does so before this call, because the tray takes up
    // the setting with the notification sent here.
    void setConnection(application::dm::CurrentOnlineState state, hx::ErrorID error = hx::NoError)
    {
        connection->set(state, error);
        // also when only the configuration changed: the tray hears the connection alone
        connection->notifyChange();
        serveTurns();
    }

    // The customer module's About box that opened over the parent; null when none did.
    QUVbasicDialog* showAboutOver(QWidget& parent)
    {
        // The new window is found by difference: what is top-level now, was not before and is
        // visible. The last such window in Qt's list decides the result, and the cast turns it
        // into null when it is of another type.
        const QWidgetList before = QApplication::topLevelWidgets();
        About::showAdhoc(&parent, *objects);
        serveTurns();
        QUVbasicDialog* shown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (!before.contains(widget) && widget->isVisible())
                shown = qobject_cast<QUVbasicDialog*>(widget);
        return shown;
    }

    // Posts the chat count as the bus event the tray listens to and serves the loop until it has
    // been delivered. The number travels as the event's payload.
    void postUnread(int unread)
    {
        poster.post2EventBus(AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(unread));
        serveTurns();
    }

    // Declared before the endpoint, which is built with the bus's address. Members end in reverse
    // order, so the endpoint is gone before the bus it points to.
    application::EventBus bus{50};
    application::EventBusEndpoint poster{&bus, 20};
    std::vector<QWidget*> alerted;
};

TEST_F(CustomerTrayTest, TheMenuHoldsItsEntriesAndNoMenuBarIsEverMade)
{
    auto tray = makeTray();
    // Separators are written as a dash so that they keep their place in the list. The positions
    // matter beyond this test: others reach the autostart entry at 2, the settings at 3, About at
    // 4 and quitting as the last one, so a new or moved entry means changing those numbers as
    // well.
    QStringList entries;
    for (QAction* action : tray->contextMenu()->actions())
        entries << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"quvenal Varnisk zeigen", "-", "quvenal Varnisk im Hintergrund ausführen",
                                    "Einstellungen...", "Über Varnisk ...", "Beenden"}));
    QAction* autostart = tray->contextMenu()->actions().at(2);
    EXPECT_TRUE(autostart->isCheckable());
    EXPECT_FALSE(autostart->isChecked()) << "the start at every login is off";
    EXPECT_EQ(tray->trayIcon()->contextMenu(), tray->contextMenu());

    // Counts the menu bars among the top-level windows; each comparison adds 0 or 1. It is called
    // after the tray was hidden, shown and hidden again, so a bar made by any of these steps and
    // still there would be counted.
    const auto menuBars = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<QMenuBar*>(widget) != nullptr;
        return count;
    };
    QAction* settings = tray->contextMenu()->actions().at(3);
    QAction* about = tray->contextMenu()->actions().at(4);
    // Hidden, shown and hidden again: the settings entry has to follow the tray icon both ways,
    // while the About entry keeps its visibility.
    tray->hide();
    EXPECT_FALSE(settings->isVisible());
    tray->show();
    EXPECT_TRUE(tray->trayIcon()->isVisible());
    EXPECT_TRUE(settings->isVisible());
    tray->hide();
    EXPECT_FALSE(tray->trayIcon()->isVisible());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(about->isVisible()) << "About stays";
    EXPECT_EQ(menuBars(), 0);

    // The tray is hidden at this point and the entry with it, yet triggering it still has to open
    // the settings. The dialog is searched below the context menu, which is therefore its parent.
    settings->trigger();
    SettingsAdHoc* dialog = tray->contextMenu()->findChild<SettingsAdHoc*>();
    ASSERT_NE(dialog, nullptr) << "the customer module's settings";
    EXPECT_TRUE(dialog->isVisible());
    // Deleting a child takes it out of its parent's list first, so the menu does not delete it a
    // second time when the tray ends.
    delete dialog;
}

// One row for the plain tray. The error is a bare number that is turned into hx::ErrorID when the
// row runs, the icon is a resource path, and the tooltip is read as UTF-8 because of its umlauts.
struct TrayStateCase {
    const char* name;
    application::dm::CurrentOnlineState state;
    int error;
    bool remoteAccessAllowed;
    const char* icon;
    const char* toolTip;
};

TEST_F(CustomerTrayTest, IconAndTooltipFollowTheConnectionAndTheRemoteAccessSetting)
{
    // The state is looked at before the error code: 100210 gives the text about the missing
    // internet when offline, but only "Verbindungsaufbau ..." while connecting. A code without a
    // text of its own is named in the general message, as 100599 is, and so is 0 when the client
    // is offline without an error. Switching the remote access off changes the icon alone; the
    // tooltip stays that of an online client.
    const TrayStateCase cases[] = {
        {"offline, proxy login wrong", application::dm::OFFLINE, 100236, true, ":/client/trayicon_16x16_achtung.png",
         "quvenal 15.0 - Varnisk\nDie Login-Daten für den Proxy-Server sind nicht korrekt, bitte "
         "<a href=\"open proxy auth\" style=\"color:#ffaa00\">hier</a> eingeben!"},
        {"online, remote access allowed", application::dm::ONLINE, 0, true, ":/client/trayicon_16x16_haken.png",
         "quvenal 15.0 - Varnisk"},
        {"online, remote access off", application::dm::ONLINE, 0, false, ":/client/tray_icon_grau.png",
         "quvenal 15.0 - Varnisk"},
        {"connecting", application::dm::CONNECTING, 100210, true, ":/client/trayicon_16x16_achtung.png",
         "quvenal 15.0 - Varnisk\nVerbindungsaufbau ..."},
        {"waiting for the user, wrong settings", application::dm::NEED_USER_INPUT, 100211, true,
         ":/client/trayicon_16x16_achtung.png",
         "quvenal 15.0 - Varnisk\nDie Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht "
         "korrekt."},
        {"offline, no internet", application::dm::OFFLINE, 100210, true, ":/client/trayicon_16x16_achtung.png",
         "quvenal 15.0 - Varnisk\nEs wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre "
         "Netzwerkverbindung."},
        {"offline, another code", application::dm::OFFLINE, 100599, true, ":/client/trayicon_16x16_achtung.png",
         "quvenal 15.0 - Varnisk\nEs ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit "
         "dem Fehlercode '100599' an den quvenal Support."},
        {"offline, no error yet", application::dm::OFFLINE, 0, true, ":/client/trayicon_16x16_achtung.png",
         "quvenal 15.0 - Varnisk\nEs ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit "
         "dem Fehlercode '0' an den quvenal Support."},
    };
    // One tray lives through all rows, so each row after the first also checks the change from the
    // row before it, for instance that the warning text goes away once the client is online.
    auto tray = makeTray();
    for (const TrayStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        config->allowRemoteAccess = c.remoteAccessAllowed;
        setConnection(c.state, hx::ErrorID(c.error));
        EXPECT_EQ(tray->trayIcon()->toolTip(), QString::fromUtf8(c.toolTip));
        const QImage expected = trayPicture(QIcon(c.icon));
        // Without this check a misspelt path on both sides would compare two null images and pass.
        ASSERT_FALSE(expected.isNull()) << "the picture is a resource";
        EXPECT_EQ(trayPicture(tray->trayIcon()->icon()), expected);
    }
}

struct TrayIconCase {
    const char* name;
    application::dm::CurrentOnlineState state;
    bool presenting, controlled, recorded;
    TrayLook::StateForTrayIcon icon;
};

// Asks the look's static functions directly, without a tray or a bus. Control and recording count
// only while the customer presents, so a recording alone leaves the ready icon. Being offline
// beats all three flags: the same three that give ICON_CONTROLLED_RECORDED online give
// ICON_ATTENTION offline.
TEST(CustomerTrayLook, ShowingReplacesReadyAndControlledReplacesShowingEachWithItsRecordingVariant)
{
    const TrayIconCase cases[] = {
        {"presenting", application::dm::ONLINE, true, false, false, TrayLook::ICON_SHOWING},
        {"presenting, recorded", application::dm::ONLINE, true, false, true, TrayLook::ICON_SHOWING_RECORDED},
        {"presenting, controlled", application::dm::ONLINE, true, true, false, TrayLook::ICON_CONTROLLED},
        {"presenting, controlled, recorded", application::dm::ONLINE, true, true, true, TrayLook::ICON_CONTROLLED_RECORDED},
        {"recorded alone", application::dm::ONLINE, false, false, true, TrayLook::ICON_READY},
        {"offline while presenting", application::dm::OFFLINE, true, true, true, TrayLook::ICON_ATTENTION},
    };
    for (const TrayIconCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayLook::iconState(c.state, true, {c.presenting, c.controlled, c.recorded}), c.icon);
    }
    // The numbers 0 to 7 each have their entry. 8 and -1 lie just outside on either side and have
    // to fall back to the picture of 1.
    const std::pair<int, const char*> paths[] = {
        {0, ":/client/tray_icon_standard.png"},         {1, ":/client/trayicon_16x16_haken.png"},
        {2, ":/client/trayicon_16x16_achtung.png"},     {3, ":/client/tray_icon_grau.png"},
        {4, ":/client/tray_icon_show.png"},             {5, ":/client/trayicon_16x16_hand.png"},
        {6, ":/client/tray_icon_show_recording.png"},   {7, ":/client/tray_icon_controling_recording.png"},
        {8, ":/client/trayicon_16x16_haken.png"},       {-1, ":/client/trayicon_16x16_haken.png"}};
    for (const auto& [state, path] : paths)
        EXPECT_EQ(TrayLook::iconPath(state), path) << state;
}

TEST_F(CustomerTrayTest, UnreadChatShowsTheBadgeAndAlertsOpenDialogsUntilTheCountIsBackAtZero)
{
    config->allowRemoteAccess = true;
    // Set before the tray exists and without a notification, so the tray has to take its first
    // state from the connection itself.
    connection->set(application::dm::ONLINE, hx::NoError);
    auto tray = makeTray();
    // One dialog and one plain widget, both visible: the pair shows that the alert picks by type
    // and not merely by visibility.
    QDialog dialog;
    dialog.show();
    QWidget plainWindow;
    plainWindow.show();

    postUnread(5);
    EXPECT_EQ(tray->chatCounter(), 5);
    const QImage five = trayPicture(tray->trayIcon()->icon());
    EXPECT_EQ(five, trayPicture(QIcon(TrayLook::chatBadge(5))));
    // The badges for 0 and 6 are the counter-checks. If the number were not drawn, all three
    // pictures would be the same and the comparison above would prove nothing.
    EXPECT_NE(five, trayPicture(QIcon(TrayLook::chatBadge(0)))) << "the number is drawn on the chat picture";
    EXPECT_NE(five, trayPicture(QIcon(TrayLook::chatBadge(6))));
    EXPECT_EQ(alerted, std::vector<QWidget*>{&dialog}) << "only dialogs are alerted";

    // Emptied here so that the check after the next two steps covers both of them: neither a
    // change of the connection nor a count of zero may alert a dialog.
    alerted.clear();
    setConnection(application::dm::OFFLINE, hx::sl_NotConnectedToInternet);
    EXPECT_EQ(trayPicture(tray->trayIcon()->icon()), five) << "the badge stays over any state";

    // With the count at zero the icon of the connection returns. The client went offline while the
    // badge was up, so it is the attention icon and not the one from before the badge.
    postUnread(0);
    EXPECT_TRUE(alerted.empty());
    EXPECT_EQ(trayPicture(tray->trayIcon()->icon()), trayPicture(QIcon(":/client/trayicon_16x16_achtung.png")));

    // The drawing is capped, the count is not: 120 looks like 100 and different from 99, while
    // chatCounter still gives 120 below.
    postUnread(120);
    EXPECT_EQ(trayPicture(tray->trayIcon()->icon()), trayPicture(QIcon(TrayLook::chatBadge(100))))
        << "a star above 99";
    EXPECT_NE(trayPicture(tray->trayIcon()->icon()), trayPicture(QIcon(TrayLook::chatBadge(99))));

    // The same event type, created without a payload. Were the missing number taken for zero, the
    // counter would fall back from 120 and the badge would disappear.
    poster.post2EventBus(AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE>::create());
    serveTurns();
    EXPECT_EQ(tray->chatCounter(), 120) << "an event without its number is ignored";
}

struct TrayActivationCase {
    QSystemTrayIcon::ActivationReason reason;
    int restores;
};

TEST_F(CustomerTrayTest, ADoubleClickOrTheShowEntryRestoresAndQuitOnTheStartScreenPosts1016)
{
    auto tray = makeTray();
    // Counts what is posted on the bus from here on. The counts add up over the whole test, so
    // each row takes the difference to the count before it.
    test_support::BusCounter counter(&bus);
    const TrayActivationCase cases[] = {{QSystemTrayIcon::DoubleClick, 1},
                                        {QSystemTrayIcon::Trigger, 0},
                                        {QSystemTrayIcon::Context, 0},
                                        {QSystemTrayIcon::MiddleClick, 0}};
    for (const TrayActivationCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        const int before = counter.heard(application::UI_RESTORE);
        // The signal is emitted by hand, since no tray is there to be clicked in an offscreen run.
        Q_EMIT tray->trayIcon()->activated(c.reason);
        serveTurns();
        EXPECT_EQ(counter.heard(application::UI_RESTORE) - before, c.restores);
    }
    tray->contextMenu()->actions().at(0)->trigger();
    serveTurns();
    // One from the double click in the rows and one from the show entry. With the quit below that
    // makes the three events in all.
    EXPECT_EQ(counter.heard(application::UI_RESTORE), 2);

    tray->contextMenu()->actions().back()->trigger();
    serveTurns();
    EXPECT_EQ(counter.heard(application::QUIT_EVENT), 1);
    EXPECT_EQ(counter.all(), 3) << "nothing else";

    // The tray ends before the connection changes and a chat count arrives. If it were still
    // registered with either of them, the call would reach a destroyed object.
    tray.reset();
    setConnection(application::dm::ONLINE);
    postUnread(3); // reaches no tray any more
}

// Switches the entry on and off and compares its check mark with what Autostart reports, then
// makes the writing fail. The last part changes XDG_CONFIG_HOME for the rest of the test, so steps
// that need a usable folder belong before it.
TEST_F(CustomerTrayTest, TheAutostartEntrySwitchesTheStartAtEveryLoginAndShowsTheRealStateWhenThatFails)
{
    config->updateAddress = sl::Url("https://update.example.org/quvenal/update.xml");
    auto tray = makeTray();
    QAction* autostart = tray->contextMenu()->actions().at(2);
    autostart->trigger();
    EXPECT_TRUE(autostart->isChecked());
    EXPECT_TRUE(service::Autostart::isAlwaysEnabled());
    EXPECT_FALSE(service::Autostart::isOnceEnabled());
    autostart->trigger();
    EXPECT_FALSE(autostart->isChecked());
    EXPECT_FALSE(service::Autostart::isAlwaysEnabled());

    // A configuration folder that cannot be made: the entry cannot be written.
    test_support::writeFile(autostartHome.configFolder() + "/plain", "a file");
    ::setenv("XDG_CONFIG_HOME", (autostartHome.configFolder() + "/plain/config").c_str(), 1);
    // The path leads through a regular file, so no folder can be made below it. Qt flips the check
    // mark of a checkable action before it reports the trigger; the mark is off here only if the
    // tray sets it back after the failure.
    autostart->trigger();
    EXPECT_FALSE(autostart->isChecked()) << "the real state";
}

TEST_F(CustomerTrayTest, TheAboutBoxNamesTheModuleAndItsVersionInAnInformationDialog)
{
    QWidget parent;
    QUVbasicDialog* shown = showAboutOver(parent);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QString::fromUtf8("Über quvenal"));
    auto product = objects->instanceOfProductVersion();
    ASSERT_TRUE(product);
    const QString version = QString::fromStdString(product->fullVersion().asString());
    EXPECT_EQ(version.count('.'), 3) << "four numbers";
    // One label with the right beginning is enough, whichever place it has in the dialog. The
    // break after the version is part of the comparison, so a longer version that merely begins
    // the same does not pass.
    bool named = false;
    for (QLabel* label : shown->findChildren<QLabel*>())
        named = named || label->text().startsWith("quvenal Varnisk<br>Version " + version + "<br>");
    EXPECT_TRUE(named);
}

TEST(CustomerTrayFeedback, TheFeedbackLauncherStartsNothingHereAndSaysSoInOneLine)
{
    test_support::ConsoleLog log(hx::LogInfo | hx::LogWarning | hx::LogError);
    // Drops what was logged before, so that only the launcher's own output is counted.
    log.take();
    AdHoc_Tray::createAndShowZelbrin();
    const std::string written = log.stop();
    // Adds up the marks of all three levels, searching on from one position after each hit. A
    // warning plus an information line would give 2 and fail.
    size_t records = 0;
    for (const char* level : {"LogInfo:", "LogWarning:", "LogError:"})
        for (size_t at = written.find(level); at != std::string::npos; at = written.find(level, at + 1))
            ++records;
    EXPECT_EQ(records, 1u) << written;
    EXPECT_NE(written.find("feedback program not available"), std::string::npos) << written;
}

// ---- with a running support case ----

// A session whose presenter, controller and recording the test sets.
class TraySessionDouble : public application::dm::Session {
public:
    void serialize(sl::Message&) const override {}
    bool isCurrentPresentingParticipant(const SmartPtr<application::dm::User>& user) const override
    {
        // The check for null comes first because presenter is null by default: without it a null
        // user would count as the presenting one. Participants are compared by identity, not by
        // any id.
        return user && user.get() == presenter;
    }
    SmartPtr<application::dm::LastingUserDescription> currentControlingParticipant() const override
    {
        // Whoever is set here counts as controlling; null means that nobody does.
        return controller;
    }
    bool isRecording() const override { return recording; }
    bool isPauseRecording() const override { return paused; }
    bool isRecordingHidden() const override { return hidden; }

    // Not owned. It is only compared and not dereferenced in this class, so it may point to a user
    // that belongs to the test or its fixture.
    const application::dm::User* presenter = nullptr;
    SmartPtr<application::dm::LastingUserDescription> controller;
    bool recording = false, paused = false, hidden = false;
};

// Starts online with the remote access allowed, which gives the ready icon. Every other icon in
// these tests then comes from the session or from a later change of the connection.
class CaseTrayTest : public CustomerTrayTest {
protected:
    CaseTrayTest()
    {
        config->allowRemoteAccess = true;
        connection->set(application::dm::ONLINE, hx::NoError);
    }

    // Builds the tray of a running case: besides the objects and the bus it gets the user, the
    // read model and a callback for quitting. The callback counts here instead of closing a
    // client. Alerts are not redirected as in makeTray.
    std::unique_ptr<AdHoc_Tray> makeCaseTray()
    {
        std::unique_ptr<AdHoc_Tray> tray(new AdHoc_Tray(*objects, bus, SmartPtr<application::dm::LoggedOnUser>(user.get()),
                                                        SmartPtr<application::dm::InquiryRdModelProjection>(model.get()),
                                                        [this] { ++closings; }));
        serveTurns();
        return tray;
    }
    // The case's session as the read model announces it: assigned while the remote access runs.
    void announce(bool active)
    {
        // The model is changed before the event is sent, so a listener that reads the model
        // instead of the event's argument finds the same session. No turn is served here and the
        // icon is checked right afterwards: the tray has to react within the event's own call.
        model->mAssignedSession = active ? SmartPtr<application::dm::Session>(session.get())
                                         : SmartPtr<application::dm::Session>();
        model->sessionChangedEvent()(model->mAssignedSession);
    }

    SmartPtr<test_support::TestLoggedOnUser> user{new test_support::TestLoggedOnUser};
    SmartPtr<test_support::InquiryRdModelProjectionDouble> model{new test_support::InquiryRdModelProjectionDouble};
    SmartPtr<TraySessionDouble> session{new TraySessionDouble};
    int closings = 0;
};

// One state of the case. Where active is false the session is filled in all the same but not
// assigned, so its flags must have no effect.
struct CaseTrayCase {
    const char* name;
    bool active;
    bool presenting;    // the customer presents; someone else does otherwise
    bool controlled;
    bool recording, paused, hidden;
    const char* icon;
};

TEST_F(CaseTrayTest, TheIconFollowsTheCustomersScreenInTheSessionOfTheCase)
{
    // The first row sets presenter, control and recording without an assigned session and still
    // expects the ready icon. A recording that is paused or hidden counts as none: the customer
    // sees the plain showing icon. The last row has control and recording while someone else
    // presents, which again leaves the ready icon.
    const CaseTrayCase cases[] = {
        {"no remote access", false, true, true, true, false, false, ":/client/trayicon_16x16_haken.png"},
        {"in the session, someone else presents", true, false, false, false, false, false,
         ":/client/trayicon_16x16_haken.png"},
        {"presenting", true, true, false, false, false, false, ":/client/tray_icon_show.png"},
        {"presenting, recorded", true, true, false, true, false, false, ":/client/tray_icon_show_recording.png"},
        {"presenting, recording paused", true, true, false, true, true, false, ":/client/tray_icon_show.png"},
        {"presenting, recording hidden", true, true, false, true, false, true, ":/client/tray_icon_show.png"},
        {"presenting, controlled", true, true, true, false, false, false, ":/client/trayicon_16x16_hand.png"},
        {"presenting, controlled, recorded", true, true, true, true, false, false,
         ":/client/tray_icon_controling_recording.png"},
        {"controlled while someone else presents", true, false, true, true, false, false,
         ":/client/trayicon_16x16_haken.png"},
    };
    auto tray = makeCaseTray();
    SmartPtr<test_support::TestLoggedOnUser> someoneElse(new test_support::TestLoggedOnUser);
    for (const CaseTrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        session->presenter = c.presenting ? static_cast<application::dm::User*>(user.get()) : someoneElse.get();
        // An empty description is enough, because the tray's icon depends on whether there is a
        // controlling participant and not on who it is.
        session->controller = c.controlled ? SmartPtr<application::dm::LastingUserDescription>(
                                                 new application::dm::LastingUserDescription)
                                           : SmartPtr<application::dm::LastingUserDescription>();
        session->recording = c.recording;
        session->paused = c.paused;
        session->hidden = c.hidden;
        announce(c.active);
        EXPECT_EQ(trayPicture(tray->trayIcon()->icon()), trayPicture(QIcon(c.icon)));
        // The session changes the icon only; the tooltip stays that of an online client in every
        // row.
        EXPECT_EQ(tray->trayIcon()->toolTip(), "quvenal 15.0 - Varnisk");
    }

    // A change of the logged-on user reads the session again; offline the attention icon wins.
    session->presenter = user.get();
    // The last row left a controller, an unpaused recording and an assigned session behind. Only
    // the presenter has changed since, without an announcement, so the icon of a controlled and
    // recorded customer appears only if the user's own change makes the tray read the session
    // again.
    user->notifyChange();
    serveTurns();
    EXPECT_EQ(trayPicture(tray->trayIcon()->icon()),
              trayPicture(QIcon(":/client/tray_icon_controling_recording.png")));
    setConnection(application::dm::OFFLINE, hx::sl_NotConnectedToInternet);
    EXPECT_EQ(trayPicture(tray->trayIcon()->icon()), trayPicture(QIcon(":/client/trayicon_16x16_achtung.png")));
}

TEST_F(CaseTrayTest, TheIconOfAPresentingCustomerIsRightFromTheStartAndQuittingStartsTheClosingOnTheNextTurn)
{
    session->presenter = user.get();
    // Assigned before the tray is built and without sending the event: a tray made in the middle
    // of a running session must read the model at its start and not wait for the next change.
    model->mAssignedSession = session;
    auto tray = makeCaseTray();
    EXPECT_EQ(trayPicture(tray->trayIcon()->icon()), trayPicture(QIcon(":/client/tray_icon_show.png")));

    QStringList entries;
    for (QAction* action : tray->contextMenu()->actions())
        entries << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"quvenal Varnisk zeigen", "-", "quvenal Varnisk im Hintergrund ausführen",
                                    "Einstellungen...", "Über Varnisk ...", "Beenden"}));

    test_support::BusCounter counter(&bus);
    // The callback has to be put off to a later turn. The closing may end the tray, and with it
    // the menu whose call is still running.
    tray->contextMenu()->actions().back()->trigger();
    EXPECT_EQ(closings, 0) << "not inside the menu's own call";
    serveTurns();
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(counter.heard(application::QUIT_EVENT), 0) << "the closing decides what follows";

    // A tray that is gone hears neither its quit nor the case.
    tray->contextMenu()->actions().back()->trigger();
    // The quit chosen just above is still waiting when the tray ends. It has to be dropped with
    // the tray, or the turns served below would raise closings to 2.
    tray.reset();
    announce(true);
    serveTurns();
    EXPECT_EQ(closings, 1);
}

// ---- screenshots ----

QString customerTrayShotFolder()
{
    // Next to the test program, so the place does not depend on the working directory. Making a
    // folder that exists already is no error for mkpath.
    const QString folder = QCoreApplication::applicationDirPath() + "/customer_tray_screenshots";
    QDir().mkpath(folder);
    return folder;
}

// Counts the pixels a rule accepts. A null image has no width and height and gives 0, so a failed
// grab reads as not painted yet.
int trayCountPixels(const QImage& image, const std::function<bool(const QColor&)>& matches)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixelColor(x, y));
    return count;
}

bool isBadgeOrange(const QColor& colour)
{
    // A range and not one colour, because the tray scales the picture. A pixel of (255, 170, 0)
    // passes; white fails on its green and blue, and a grey fails as well, since its blue equals
    // its red.
    return colour.red() > 230 && colour.green() > 150 && colour.green() < 190 && colour.blue() < 40;
}

// The white digits, blended into the orange as the tray scales the badge: lighter than the badge
// and, by its full red, not the tray's grey.
bool isDigitOnBadge(const QColor& colour)
{
    // Halfway between white and an orange of (255, 170, 0) lies about (255, 212, 127), which
    // passes by its blue; the pure orange has none and fails. A grey of 200 fails on its red. No
    // pixel can pass both rules, as one wants blue below 40 and the other above 100.
    return colour.red() > 240 && colour.blue() > 100;
}

// Serves the loop until the condition holds or 15000 turns have gone by, so a tray that never
// appears ends in a failed test and not in a hang. The condition is asked once more for the
// result: it must bear being called again after it was met, and what it stores comes from that
// last call.
template <class Done> bool trayServeUntil(const Done& done)
{
    for (int turns = 0; turns < 15000 && !done(); ++turns)
        hx::performSleepEx(1);
    return done();
}

TEST(CustomerTrayScreenshots, UnderAWindowManagerWithATray)
{
    if (std::getenv(cCustomerTrayScreenshotChild))
        GTEST_SKIP() << "runs in the parent only";
    // The child test is named by a string, so a renamed test has to be renamed here too. The
    // result is expected to be 0, and anything else fails the parent.
    EXPECT_EQ(test_support::rerunUnderWindowManager("CustomerTrayTest.ScreenshotsInTheChild",
                                                    cCustomerTrayScreenshotChild),
              0);
}

TEST_F(CustomerTrayTest, ScreenshotsInTheChild)
{
    if (!std::getenv(cCustomerTrayScreenshotChild))
        GTEST_SKIP() << "runs as a child only";
    // Grabbing the screen and docking in a tray need a real X11 display, so a child on another
    // platform stops here and not at some later picture.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    // The About box.
    QWidget parent;
    QUVbasicDialog* about = showAboutOver(parent);
    ASSERT_NE(about, nullptr);
    // Waits for the dialog's background in a corner pixel, so the picture is not taken before the
    // box has been painted. It is saved before the sizes are checked, which leaves it for a look
    // when one of them is wrong.
    const QImage aboutShot = test_support::settledGrab(
        about, [](const QImage& shot) { return shot.pixelColor(3, 3) == QColor(247, 247, 247); });
    ASSERT_TRUE(aboutShot.save(customerTrayShotFolder() + "/about_box.png"));
    EXPECT_EQ(aboutShot.width(), 400);
    EXPECT_GE(aboutShot.height(), 120);
    EXPECT_EQ(aboutShot.pixelColor(3, 3), QColor(247, 247, 247)) << "the dialog's background";
    EXPECT_EQ(about->windowTitle(), QString::fromUtf8("Über quvenal"));
    about->close();

    // The tray icon with a chat badge in a real tray.
    QProcess trayer;
    trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "96",
                            "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"});
    ASSERT_TRUE(trayer.waitForStarted(10000)) << "trayer is installed by scripts/setup.sh";
    // A started process does not own the system tray yet. The tray icon is made only after one is
    // available, so it has a place to dock from the start.
    ASSERT_TRUE(trayServeUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "a tray to dock in";

    config->allowRemoteAccess = true;
    setConnection(application::dm::ONLINE);
    auto tray = makeTray();
    tray->show();
    postUnread(5);
    QRect place;
    QImage icon;
    // Docking and painting happen one after the other: the geometry is invalid until the icon is
    // docked, and the picture may still be empty after that. Each try takes both again, so place
    // and icon belong together when the wait ends.
    ASSERT_TRUE(trayServeUntil([&] {
        place = tray->trayIcon()->geometry();
        if (!place.isValid())
            return false;
        // Window 0 is the whole screen, so this shows what the tray really displays and not what
        // the icon would draw.
        icon = QGuiApplication::primaryScreen()->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                   .toImage();
        return trayCountPixels(icon, isBadgeOrange) > 0;
    })) << "the badge is painted in the tray";
    // Some of the panel around the icon for the picture. It sits at the top edge, where 8 pixels
    // more would reach above the screen; the intersection cuts that off.
    const QRect panel = place.adjusted(-24, -8, 24, 8).intersected(QGuiApplication::primaryScreen()->geometry());
    const QImage panelShot =
        QGuiApplication::primaryScreen()->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height()).toImage();
    ASSERT_TRUE(panelShot.save(customerTrayShotFolder() + "/tray_chat_badge.png"));
    ASSERT_TRUE(icon.save(customerTrayShotFolder() + "/tray_chat_badge_icon.png"));
    EXPECT_GE(place.width(), 16);
    EXPECT_LE(place.height(), 32) << "within the tray's 32-pixel panel";
    // Relative to the real size, since the tray decides how large the icon becomes: at 32 by 32
    // pixels the area is 1024, and more than 341 of them must be orange.
    const int area = place.width() * place.height();
    EXPECT_GT(trayCountPixels(icon, isBadgeOrange), area / 3) << "the orange chat picture fills much of the icon";
    EXPECT_GT(trayCountPixels(icon, isDigitOnBadge), 5) << "the number on it";
    EXPECT_EQ(tray->trayIcon()->toolTip(), "quvenal 15.0 - Varnisk");

    // The icon leaves while the panel is still there, and the panel is then asked to end and given
    // five seconds. When an assertion leaves the test earlier, the destructor of QProcess kills
    // it.
    tray.reset();
    trayer.terminate();
    trayer.waitForFinished(5000);
}

// A variable of its own, so the child started for the dialogs does not also count as the child for
// the screenshots.
const char* const cCustomerTrayDialogsChild = "MELKO_CUSTOMER_TRAY_DIALOGS_CHILD";

// The menu pops up at the screen's top right corner, and Qt centres a dialog over its parent: the
// dialogs the entries open keep their title bar on the screen all the same.
TEST(CustomerTrayDialogs, UnderAWindowManager)
{
    if (std::getenv(cCustomerTrayDialogsChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("CustomerTrayTest.TheMenusDialogsKeepTheirTitleBarOnTheScreen",
                                                    cCustomerTrayDialogsChild),
              0);
}

TEST_F(CustomerTrayTest, TheMenusDialogsKeepTheirTitleBarOnTheScreen)
{
    if (!std::getenv(cCustomerTrayDialogsChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto tray = makeTray();
    QMenu& menu = *tray->contextMenu();
    // The dialog is given as a function because it does not exist until its entry has been chosen.
    // Both are searched below the menu, their parent, and the number is the entry's position in
    // it.
    const struct {
        int entry;
        std::function<QWidget*()> dialog;
        const char* shot;
    } rows[] = {
        {3, [&]() -> QWidget* { return menu.findChild<SettingsAdHoc*>(); }, "settings_from_the_menu.png"},
        {4, [&]() -> QWidget* { return menu.findChild<QUVbasicDialog*>(); }, "about_from_the_menu.png"},
    };
    for (const auto& row : rows) {
        QAction* entry = menu.actions().at(row.entry);
        SCOPED_TRACE(entry->text().toStdString());
        test_support::chooseFromMenuAtTheTopRight(menu, *entry);
        QWidget* dialog = row.dialog();
        ASSERT_NE(dialog, nullptr);
        test_support::expectTitleBarOnScreen(*dialog);
        EXPECT_TRUE(test_support::wholeScreen(*dialog).save(customerTrayShotFolder() + "/" + row.shot));
        // Closed, with the turns served, before the next row: each picture shows the whole screen,
        // and the dialog of this row would otherwise still be on it.
        dialog->close();
        serveTurns();
    }
}

} // namespace
