// The settings dialogs' connection-state row on the real desired connection, run as the command
// of the test connection server: a refused sshd, the registration at the server before the row
// says the test succeeded, and tinyproxy refusing the stored login with the link that opens the
// proxy login; the Rareri-Doza's extended page finding a company whose records a second client
// wrote on the server. On an X display of their own: screenshots of the three dialogs with the
// looks the forms give (page size, fonts, field borders, the red borders of mismatching passwords, the
// orange link and border, the OK button), written beside the test program, the remote host's
// access page laid out alike with one and a half times the system's text size, and the remote
// host's dialog kept within a scaled small screen, its page scrolling.
#include "e2e/DesiredConnectionOnServer.h"
#include "e2e/ConnectionServerAccess.h"
#include "e2e/WindowShots.h"

#include "doubles/ConfigurationDouble.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/settings/SettingsDialogs.h"
#include "presentation/settings/SettingsTabConnection.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/LoopbackPeers.h"
#include "support/ObjectClient.h"
#include "support/SettingsRig.h"
#include "support/StateIcons.h"
#include "support/TestProgramRerun.h"

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using test_support::pumpUntil;
using namespace application::dm;

namespace {

void settingsTurns(int count = 5)
{
    for (int i = 0; i < count; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::string settingsRowText(QWidget& tab)
{
    return tab.findChild<QLabel*>("onlineStatusText")->text().toStdString();
}

std::string settingsRowIcon(QWidget& tab)
{
    return test_support::stateIconOf(tab.findChild<QLabel*>("onlineStatusIcon"));
}

// The row's text and icon written down after each of its updates: a state that lasts less than
// one turn of a polling pump on a loaded machine would go unseen there.
class SettingsRowWatch : public hx::delegate::CallBack {
public:
    explicit SettingsRowWatch(QWidget& tab) : mTab(tab) {}
    // The row follows both; connected after it, this runs after its update.
    void follow(application::dm::DesiredConnection& desired, application::service::DO_Repository& objects)
    {
        desired.getChangeEvent().connect(this, &SettingsRowWatch::note, hx::threading::currentThreadInfo());
        objects.changedConnectionEvent().connect(this, &SettingsRowWatch::note, hx::threading::currentThreadInfo());
    }
    const std::vector<std::string>& seen() const { return mSeen; }

private:
    void note()
    {
        const std::string now = settingsRowText(mTab) + " / " + settingsRowIcon(mTab);
        if (mSeen.empty() || mSeen.back() != now)
            mSeen.push_back(now);
    }

    QWidget& mTab;
    std::vector<std::string> mSeen;
};

const std::string cSettingsProxyText = "Die Login-Daten fürden Proxy-Server sind nicht korrekt, bitte geben Sie Ihre Daten "
                                       "<a href=\"open proxy auth\" style=\"color:#ffaa00\">hier</a> ein!";

// The connection page with its row on the real desired connection.
class SettingsRowE2E : public DesiredConnectionOnServer<test_support::ConfigurationDouble> {
protected:
    void dropWidgets() override { tab.reset(); }
    void create(const service::ProxySettings& network = service::ProxySettings())
    {
        makeObjects(network);
        tab = std::make_unique<SettingsTabConnection>(*objects, nullptr, boost::function<void()>(), false);
    }
    // The texts and icons the row went through until it shows `last`.
    bool rowReaches(const std::string& last, std::vector<std::string>& seen, int seconds = 90)
    {
        return pumpUntil([&] {
            const std::string now = settingsRowText(*tab) + " / " + settingsRowIcon(*tab);
            if (seen.empty() || seen.back() != now)
                seen.push_back(now);
            return settingsRowText(*tab) == last;
        }, seconds);
    }

    std::unique_ptr<SettingsTabConnection> tab;
};

} // namespace

TEST_F(SettingsRowE2E, ARefusedServerShowsItsNumberThenTheRegistrationBeforeTheSuccess)
{
    server.fault("ssh-refuse", true);
    create();
    ASSERT_TRUE(pumpUntil([&] { return desired->getCurrentConnectionState() == OFFLINE && desired->lastError() != hx::NoError; }, 90));
    settingsTurns();
    const std::string number = std::to_string(static_cast<unsigned long>(desired->lastError()));
    EXPECT_NE(settingsRowText(*tab).find("Fehlercode '" + number + "'"), std::string::npos) << settingsRowText(*tab);
    EXPECT_EQ(settingsRowIcon(*tab), "offline");
    EXPECT_EQ(tab->row().shownError, desired->lastError());
    SettingsRowWatch watch(*tab);
    watch.follow(*desired, *objects);
    server.fault("ssh-refuse", false);

    std::vector<std::string> seen;
    ASSERT_TRUE(rowReaches("Verbindungstest erfolgreich", seen)) << testing::PrintToString(seen);
    EXPECT_EQ(settingsRowIcon(*tab), "online");
    const std::vector<std::string>& updates = watch.seen();
    EXPECT_NE(std::find(updates.begin(), updates.end(), "Registrieren am Server ... / busy"), updates.end())
        << testing::PrintToString(updates);
    EXPECT_EQ(tab->row().shownError, hx::NoError);
    EXPECT_EQ(tab->row().stateText.toStdString(), "Verbindungsaufbau ...");
}

TEST_F(SettingsRowE2E, AProxyRefusingTheLoginShowsItsTextUntilTheRightLoginConnects)
{
    test_support::TinyproxyBasic proxy("alice", "right");
    ASSERT_TRUE(proxy.ready());
    service::ProxySettings network;
    network.addr = {"127.0.0.1", proxy.port};
    network.login = {"alice", "", "wrong"};
    network.autodetect = false;
    create(network);
    std::vector<std::string> seen;
    ASSERT_TRUE(rowReaches(cSettingsProxyText, seen)) << testing::PrintToString(seen);
    EXPECT_EQ(desired->lastError(), hx::sl_WrongProxyCredentials);
    EXPECT_EQ(settingsRowIcon(*tab), "offline");
    EXPECT_TRUE(tab->findChild<QCheckBox*>("checkBoxConfigureProxyManuel")->isChecked());
    EXPECT_EQ(tab->findChild<QLineEdit*>("lineEditPort")->text().toStdString(), std::to_string(proxy.port));

    QMetaObject::invokeMethod(tab->findChild<QLabel*>("onlineStatusText"), "linkActivated", Q_ARG(QString, "open proxy auth"));
    ASSERT_TRUE(tab->row().proxyLogin);
    ProxyNeedsAuth& dialog = *tab->row().proxyLogin;
    dialog.findChild<QLineEdit*>("proxyUser")->setText("alice");
    dialog.findChild<QLineEdit*>("proxyPassword")->setText("right");
    dialog.findChild<QPushButton*>("acceptButton")->click();

    // While it reconnects the row keeps the reason of the failure, then reports the success.
    seen.clear();
    ASSERT_TRUE(rowReaches("Verbindungstest erfolgreich", seen)) << testing::PrintToString(seen);
    for (const std::string& step : seen)
        EXPECT_EQ(step.find("Verbindungsaufbau ... / busy"), std::string::npos) << testing::PrintToString(seen);
    EXPECT_EQ(settingsRowIcon(*tab), "online");
}

namespace {

using window_shots::count;
using window_shots::near;
using window_shots::screenshot;

// A desired connection whose states the screenshots set.
class PosedDesiredConnection : public DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override {}
    void disconnect() override {}
    void set(CurrentOnlineState state, hx::ErrorID error) { setCurrentConnectionState(state, error); }
};

// The dialogs as the X server shows them; written beside the test program.
class SettingsScreenshots : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "runs on an X display of its own only (MELKO_DIALOG_SCREENSHOTS)";
        objects.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        objects->localRepository().creator().registerType<test_support::ConfigurationDouble>();
        objects->localRepository().creator().registerType<PosedDesiredConnection>();
        config = objects->instance<test_support::ConfigurationDouble>();
        desired = SmartPtr<PosedDesiredConnection>(dynamic_cast<PosedDesiredConnection*>(objects->instance<DesiredConnection>().get()));
    }
    void TearDown() override
    {
        test_support::deleteOpenSettingsDialogs();
        settingsTurns();
        desired.reset();
        config.reset();
        objects.reset();
    }
    // The field's rectangle in the window's coordinates.
    static QRect inWindow(QWidget& window, QWidget* widget)
    {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }
    // The colour of the field's top border line, in its middle.
    static QColor topBorder(const QImage& shot, QWidget& window, QWidget* field)
    {
        const QRect area = inWindow(window, field);
        return shot.pixelColor(area.center().x(), area.top());
    }
    void becomes(CurrentOnlineState state, hx::ErrorID error)
    {
        desired->set(state, error);
        settingsTurns();
    }
    static void closeMessages(QWidget* dialog)
    {
        for (QUVbasicDialog* message : dialog->findChildren<QUVbasicDialog*>())
            message->resetInstance();
        settingsTurns();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<test_support::ConfigurationDouble> config;
    SmartPtr<PosedDesiredConnection> desired;
};

} // namespace

TEST_F(SettingsScreenshots, TheRemoteHostsAccessPageBeforeAndAfterAFailedCheck)
{
    SettingsRH* dialog = SettingsRH::createAndShow(*objects, nullptr);
    QWidget* page = dialog->findChild<QWidget*>("SettingsTabAccessOnRH");
    EXPECT_EQ(page->size(), QSize(516, 373));
    QPushButton* ok = dialog->findChild<QPushButton*>("pushButtonOkay");
    EXPECT_EQ(ok->size(), QSize(96, 26));
    EXPECT_EQ(ok->text().toStdString(), "OK");
    EXPECT_EQ(ok->toolTip().toStdString(), "Schließt die Einstellungen");
    for (QCheckBox* box : page->findChildren<QCheckBox*>())
        EXPECT_EQ(QFontInfo(box->font()).pixelSize(), 14) << box->objectName().toStdString();
    QLineEdit* access = dialog->findChild<QLineEdit*>("lineEditPasswordAccess");
    QLineEdit* confirm = dialog->findChild<QLineEdit*>("lineEditPasswordAccessConfirm");
    QLineEdit* settings = dialog->findChild<QLineEdit*>("lineEditPasswordSettings");
    QImage shot = screenshot(*dialog, "settings_rh_access.png");
    EXPECT_TRUE(near(topBorder(shot, *dialog, access), QColor(199, 196, 196))) << topBorder(shot, *dialog, access).name().toStdString();

    access->setText("eins");
    confirm->setText("zwei");
    ok->click();
    closeMessages(dialog);
    shot = screenshot(*dialog, "settings_rh_access_mismatch.png");
    EXPECT_TRUE(near(topBorder(shot, *dialog, access), QColor("#c92f06"))) << topBorder(shot, *dialog, access).name().toStdString();
    EXPECT_TRUE(near(topBorder(shot, *dialog, confirm), QColor("#c92f06")));
    EXPECT_TRUE(near(topBorder(shot, *dialog, settings), QColor("#c7c7c4"))) << "reset with the check";

    confirm->setText("eins");
    EXPECT_TRUE(dialog->passwordConfirmed());
    shot = screenshot(*dialog, "settings_rh_access_corrected.png");
    EXPECT_TRUE(near(topBorder(shot, *dialog, access), QColor("#c7c7c4"))) << topBorder(shot, *dialog, access).name().toStdString();
}

namespace {

// The lines of a group's column, each the rectangle of its widgets in the page's coordinates.
// A wrapped text is left out: its lines may reach into the next line's spare height, as they
// do at the usual text size, where nothing is covered.
std::vector<QRect> linesOf(QGroupBox* group, QWidget* page)
{
    std::vector<QWidget*> widgets;
    std::vector<QRect> lines;
    QLayout* column = group->layout();
    for (int index = 0; index < column->count(); ++index) {
        QLayoutItem* item = column->itemAt(index);
        widgets.assign(1, item->widget());
        for (int inner = 0; item->layout() && inner < item->layout()->count(); ++inner)
            widgets.push_back(item->layout()->itemAt(inner)->widget());
        QRect line;
        for (QWidget* widget : widgets) {
            const auto* text = qobject_cast<QLabel*>(widget);
            if (widget && !(text && text->wordWrap()))
                line |= QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
        }
        if (!line.isNull())
            lines.push_back(line);
    }
    return lines;
}

void expectLinesApart(QWidget* page)
{
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget)) {
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << widget->objectName().toStdString();
        }
    }
    for (QGroupBox* group : page->findChildren<QGroupBox*>()) {
        const std::vector<QRect> lines = linesOf(group, page);
        const QRect inside(group->mapTo(page, group->contentsRect().topLeft()), group->contentsRect().size());
        for (std::size_t line = 0; line < lines.size(); ++line) {
            EXPECT_TRUE(inside.contains(lines[line])) << group->objectName().toStdString() << " line " << line;
            if (line > 0) {
                EXPECT_FALSE(lines[line].intersects(lines[line - 1])) << group->objectName().toStdString() << " line " << line;
            }
        }
    }
}

// Every widget of the page with its place, one a line.
std::string placesOf(QWidget* page)
{
    std::string places;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        const QRect place(widget->mapTo(page, QPoint(0, 0)), widget->size());
        places += QString("%1 %2,%3 %4x%5\n")
                      .arg(widget->objectName())
                      .arg(place.x())
                      .arg(place.y())
                      .arg(place.width())
                      .arg(place.height())
                      .toStdString();
    }
    return places;
}

// The file a child run with the larger text size writes the page's places into.
const char* const cLargerTextPlaces = "MELKO_SETTINGS_LARGER_TEXT_PLACES";

} // namespace

// The page is as high as the dialog leaves it. With one and a half times the system's text
// size (a child run on a display of its own) the style's margins and spacing grow, the texts,
// whose sizes are fixed in pixels, do not: the page is laid out as at the usual size, each text
// and check box as high as it needs and the lines of each group apart and inside it.
TEST_F(SettingsScreenshots, TheAccessPageIsLaidOutAlikeWithLargerSystemText)
{
    if (std::getenv(cLargerTextPlaces))
        GTEST_SKIP() << "runs in the parent only";
    SettingsRH* dialog = SettingsRH::createAndShow(*objects, nullptr);
    QWidget* page = dialog->findChild<QWidget*>("SettingsTabAccessOnRH");
    settingsTurns(20);
    expectLinesApart(page);

    QTemporaryDir folder;
    const std::string places = folder.filePath("places").toStdString();
    EXPECT_EQ(test_support::rerunTestProgram("SettingsScreenshots.TheAccessPageWithLargerSystemTextInAChild",
                                             {{cLargerTextPlaces, places}, {"QT_FONT_DPI", "144"}}),
              0);
    QFile written(QString::fromStdString(places));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), placesOf(page));
}

TEST_F(SettingsScreenshots, TheAccessPageWithLargerSystemTextInAChild)
{
    if (!std::getenv(cLargerTextPlaces))
        GTEST_SKIP() << "runs as a child only";
    SettingsRH* dialog = SettingsRH::createAndShow(*objects, nullptr);
    QWidget* page = dialog->findChild<QWidget*>("SettingsTabAccessOnRH");
    settingsTurns(20);
    ASSERT_EQ(page->logicalDpiY(), 144);
    screenshot(*dialog, "settings_rh_access_larger_text.png");
    expectLinesApart(page);
    QFile places(QString::fromLocal8Bit(std::getenv(cLargerTextPlaces)));
    ASSERT_TRUE(places.open(QIODevice::WriteOnly));
    places.write(placesOf(page).c_str());
}

namespace {

// The scale a child run on a display of its own is given.
const char* const cScaledSmallScreen = "MELKO_SETTINGS_SCALED_SMALL_SCREEN";

QRect onScreen(QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

} // namespace

// On the display's 800 x 600 the dialog has its designed size and nothing scrolls. Scaled by
// 1.25 (a child run) the screen is 640 points wide, narrower than the dialog, and by 1.5 it is
// 400 points high as well: there the dialog keeps to the screen with its title bar and client
// area, its page keeps the designed size, and every control of it scrolls into sight.
TEST_F(SettingsScreenshots, OnAScaledSmallScreenTheDialogFitsAndItsPageScrolls)
{
    if (std::getenv(cScaledSmallScreen))
        GTEST_SKIP() << "runs in the parent only";
    SettingsRH* dialog = SettingsRH::createAndShow(*objects, nullptr);
    settingsTurns(20);
    EXPECT_EQ(dialog->size(), QSize(692, 429));
    auto* area = dialog->findChild<QScrollArea*>("pageScrollArea");
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(area->widget()->size(), dialog->size());
    for (const std::string scale : {"1.25", "1.5"}) {
        EXPECT_EQ(test_support::rerunTestProgram("SettingsScreenshots.OnAScaledSmallScreenTheDialogInAChild",
                                                 {{cScaledSmallScreen, scale}, {"QT_SCALE_FACTOR", scale}}),
                  0)
            << "scale " << scale;
    }
}

TEST_F(SettingsScreenshots, OnAScaledSmallScreenTheDialogInAChild)
{
    if (!std::getenv(cScaledSmallScreen))
        GTEST_SKIP() << "runs as a child only";
    SettingsRH* dialog = SettingsRH::createAndShow(*objects, nullptr);
    const QRect available = dialog->screen()->availableGeometry();
    ASSERT_LT(available.width(), 692);
    const QWindow* native = dialog->windowHandle();
    // Framed, with a title bar, and the frame's title bar and client area on the screen.
    const auto inReach = [&] {
        return native->frameMargins().top() > 0 && available.contains(native->geometry()) &&
               native->frameGeometry().top() >= available.top();
    };
    pumpUntil(inReach, 5);
    EXPECT_TRUE(inReach()) << "client area " << native->geometry().x() << "," << native->geometry().y() << " "
                           << native->width() << "x" << native->height() << ", title bar at "
                           << native->frameGeometry().top() << ", available " << available.width() << "x"
                           << available.height();
    auto* area = dialog->findChild<QScrollArea*>("pageScrollArea");
    EXPECT_GE(area->widget()->width(), 692);
    EXPECT_GE(area->widget()->height(), 429);
    std::vector<QWidget*> controls{dialog->findChild<QPushButton*>("pushButtonOkay")};
    for (QWidget* widget : dialog->findChild<QWidget*>("SettingsTabAccessOnRH")->findChildren<QWidget*>())
        if (widget->isVisible() && widget->focusPolicy() != Qt::NoFocus)
            controls.push_back(widget);
    ASSERT_GT(controls.size(), 6u) << "the access page's fields and check boxes";
    for (QWidget* control : controls) {
        area->ensureWidgetVisible(control, 0, 0);
        settingsTurns();
        EXPECT_TRUE(onScreen(*area->viewport()).contains(onScreen(*control)) && available.contains(onScreen(*control)))
            << control->objectName().toStdString() << " at " << onScreen(*control).x() << "," << onScreen(*control).y()
            << " " << control->width() << "x" << control->height() << ", the view at " << onScreen(*area->viewport()).x()
            << "," << onScreen(*area->viewport()).y() << " " << area->viewport()->width() << "x"
            << area->viewport()->height();
    }
    area->ensureWidgetVisible(controls.front(), 0, 0);
    const std::string name = "settings_rh_scaled_" + std::string(std::getenv(cScaledSmallScreen)) + ".png";
    screenshot(*dialog, name.c_str());
}

TEST_F(SettingsScreenshots, TheOtherPagesOfTheRemoteHostsDialogWithAnUnknownCompany)
{
    config->preferredCompany = "123456789";
    SettingsRH* dialog = SettingsRH::createAndShow(*objects, nullptr);
    QListWidget* pages = dialog->findChild<QListWidget*>("listViewOptions");
    const char* const names[] = {"settings_rh_connection.png", "settings_rh_service.png", "settings_rh_extended.png"};
    for (int row = 1; row <= 3; ++row) {
        pages->setCurrentRow(row);
        settingsTurns(20);
        const QImage shot = screenshot(*dialog, names[row - 1]);
        EXPECT_EQ(shot.size(), dialog->size());
    }
    QLineEdit* id = dialog->findChild<QLineEdit*>("lineEditSupporterID");
    EXPECT_EQ(id->text().toStdString(), "F 123 456 789");
    ASSERT_TRUE(pumpUntil([&] { return id->styleSheet().contains("rgb(240,170,0)"); }, 30));
    const QImage shot = screenshot(*dialog, "settings_rh_extended_unknown_company.png");
    EXPECT_TRUE(near(topBorder(shot, *dialog, id), QColor(240, 170, 0))) << topBorder(shot, *dialog, id).name().toStdString();
    // The FAQ button shows its dark round picture with the white letter in the middle.
    const QRect faq = inWindow(*dialog, dialog->findChild<QPushButton*>("pushButtonCompanyIDFAQLink"));
    EXPECT_GT(count(shot, faq, QColor(57, 58, 66), 8), 100) << "the picture's disc";
    EXPECT_GT(count(shot, faq, Qt::white, 8), 10) << "its letter and the white background";
}

TEST_F(SettingsScreenshots, TheCustomerModulesDialogWithTheRowInItsStates)
{
    SettingsAdHoc* dialog = SettingsAdHoc::createAndShow(*objects, nullptr);
    // Both pages carry a row; the connection page is the one shown.
    QLabel* text = dialog->findChild<QWidget*>("SettingsTabConnection")->findChild<QLabel*>("onlineStatusText");
    becomes(CONNECTING, hx::NoError);
    screenshot(*dialog, "settings_adhoc_connecting.png");
    EXPECT_EQ(text->text().toStdString(), "Verbindungsaufbau ...");

    becomes(NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    QImage shot = screenshot(*dialog, "settings_adhoc_proxy_login.png");
    EXPECT_GT(count(shot, inWindow(*dialog, text), QColor(0xff, 0xaa, 0x00), 40), 5) << "the orange link";
    EXPECT_GT(count(shot, inWindow(*dialog, text), QColor(57, 58, 66), 40), 20) << "the dark text";

    becomes(ONLINE, hx::NoError);
    screenshot(*dialog, "settings_adhoc_registering.png");
    EXPECT_EQ(text->text().toStdString(), "Registrieren am Server ...");

    dialog->findChild<QListWidget*>("listViewOptions")->setCurrentRow(1);
    settingsTurns(20);
    screenshot(*dialog, "settings_adhoc_service.png");
    QWidget owner;
    SettingsConnection* connection = SettingsConnection::createAndShow(*objects, &owner, boost::function<void()>());
    settingsTurns(20);
    shot = screenshot(*connection, "settings_connection.png");
    EXPECT_TRUE(connection->findChild<QLabel*>("onlineStatusText")->isHidden());
    delete connection;
}

namespace {

const char* const cFoundCompanyId = "314159265";

// The extended page of the Rareri-Doza's dialog looking up companies in records that a second
// client of the server wrote: the account (its display name, e-mail and name record) and the
// name record that leads from the company ID to it.
class SettingsCompanyE2E : public DesiredConnectionOnServer<test_support::ConfigurationDouble> {
protected:
    void SetUp() override
    {
        DesiredConnectionOnServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(forward.ready);
        writer.start();
        writer.run([&] {
            writer.repository().creator()->registerType<CompanyAccount>();
            writer.repository().creator()->registerType<CompanyAccountName>();
        });
        ASSERT_TRUE(writer.working());
    }
    void dropWidgets() override
    {
        test_support::deleteOpenSettingsDialogs();
        settingsTurns();
    }
    template <class T> bool write(const std::string& name, std::function<void(T&)> configure)
    {
        auto answer = writer.answer();
        writer.run([&] {
            writer.repository().create<T>(
                name, "", boost::function<void(const SmartPtr<T>&)>([configure](const SmartPtr<T>& made) { configure(*made); }),
                writer.onSuccess(answer), writer.onFailure(answer));
        });
        return writer.answered(answer) && answer->object;
    }
    bool writeCompany()
    {
        return write<CompanyAccount>("acme", [](CompanyAccount& account) {
                   account.set(CompanyAccountNameIdentity(cFoundCompanyId));
                   account.namedByUser("Acme <Service> GmbH");
                   account.email("hilfe@acme.example");
               }) &&
               write<CompanyAccountName>(cFoundCompanyId, [](CompanyAccountName& name) {
                   name.set(CompanyAccountIdentity("acme"));
               });
    }
    // The Rareri-Doza's dialog on its extended page, over the server's records; before it opens,
    // beforeOpening runs once the client is online.
    SettingsRH* openExtendedPage(const std::function<void()>& beforeOpening = {})
    {
        makeCompanyObjects();
        if (!pumpUntil([&] { return desired->getCurrentConnectionState() == ONLINE && objects->isConnectedToServer(); }, 90))
            return nullptr;
        if (beforeOpening)
            beforeOpening();
        return showExtendedPage();
    }
    // The client's objects with the stored company ID, connecting to the server.
    void makeCompanyObjects()
    {
        makeObjects(service::ProxySettings(), true);
        objects->serverObjects()->creator()->registerType<CompanyAccount>();
        objects->serverObjects()->creator()->registerType<CompanyAccountName>();
        config->preferredCompany = cFoundCompanyId;
    }
    SettingsRH* showExtendedPage()
    {
        SettingsRH* dialog = SettingsRH::createAndShow(*objects, nullptr);
        dialog->findChild<QListWidget*>("listViewOptions")->setCurrentRow(3);
        settingsTurns(20);
        return dialog;
    }
    static std::string text(QWidget* dialog, const char* label)
    {
        return dialog->findChild<QLabel*>(label)->text().toStdString();
    }
    static bool bordered(QLineEdit* id, const char* colour) { return id->styleSheet().contains(colour); }

    test_support::ServerDynamicForward forward;
    test_support::ObjectClient writer{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
};

} // namespace

TEST_F(SettingsCompanyE2E, AStoredIdShowsTheCompanyOfTheServerAndOnlyTheLatestTypedIdCounts)
{
    ASSERT_TRUE(writeCompany());
    SettingsRH* dialog = openExtendedPage();
    ASSERT_TRUE(dialog) << "not online: " << desired->lastError();
    QLineEdit* id = dialog->findChild<QLineEdit*>("lineEditSupporterID");
    EXPECT_EQ(id->text().toStdString(), "F 314 159 265");
    ASSERT_TRUE(pumpUntil([&] { return text(dialog, "companyName") == "Acme <Service> GmbH"; }, 30))
        << text(dialog, "companyName");
    EXPECT_EQ(text(dialog, "companyMail"), "hilfe@acme.example");
    EXPECT_TRUE(bordered(id, "rgb(161,207,6)")) << id->styleSheet().toStdString();
    EXPECT_EQ(dialog->findChild<Label_w_Gravatar*>("labelCompanyLogo")->currentUsedEmailAddress().toStdString(),
              cFoundCompanyId)
        << "the logo is asked for the found company";
    if (QGuiApplication::platformName() == "xcb") {
        const QImage shot = window_shots::screenshot(*dialog, "settings_rh_extended_found_company.png");
        const QRect field(id->mapTo(dialog, QPoint(0, 0)), id->size());
        EXPECT_TRUE(near(shot.pixelColor(field.center().x(), field.top()), QColor(161, 207, 6)));
    }

    // An unknown ID clears the company; typed quickly after it, the known one is shown again, and
    // the unknown one's later answer changes nothing.
    id->setText("F 271 828 182");
    ASSERT_TRUE(pumpUntil([&] { return bordered(id, "rgb(240,170,0)"); }, 30)) << id->styleSheet().toStdString();
    EXPECT_EQ(text(dialog, "companyName"), "");
    EXPECT_EQ(text(dialog, "companyMail"), "");
    EXPECT_EQ(dialog->findChild<Label_w_Gravatar*>("labelCompanyLogo")->currentUsedEmailAddress().toStdString(), "");

    id->setText("F 999 999 999");
    id->setText("F 314 159 265");
    ASSERT_TRUE(pumpUntil([&] { return text(dialog, "companyName") == "Acme <Service> GmbH"; }, 30));
    settingsTurns(50);
    EXPECT_EQ(text(dialog, "companyName"), "Acme <Service> GmbH");
    EXPECT_TRUE(bordered(id, "rgb(161,207,6)"));
}

// A store that timed the stored ID's lookup out left a valid ID shown as unknown (orange, without
// the company's name and logo) for as long as nobody edited it: the page asks again after the
// store's pause and shows the company once the store answers.
TEST_F(SettingsCompanyE2E, ALookupTheStoreTimedOutIsAskedAgainAfterAPause)
{
    ASSERT_TRUE(writeCompany());
    struct StoreAnswersAgain {
        ~StoreAnswersAgain() { test_support::fault("kvs-subscribe-times-out", false); }
    } answersAgain;
    SettingsRH* dialog = openExtendedPage([] { test_support::fault("kvs-subscribe-times-out", true); });
    ASSERT_TRUE(dialog) << "not online: " << desired->lastError();
    QLineEdit* id = dialog->findChild<QLineEdit*>("lineEditSupporterID");
    ASSERT_TRUE(pumpUntil([&] { return bordered(id, "rgb(240,170,0)"); }, 30)) << "the lookup timed out";
    test_support::fault("kvs-subscribe-times-out", false);
    EXPECT_EQ(text(dialog, "companyName"), "");
    EXPECT_TRUE(pumpUntil([&] { return text(dialog, "companyName") == "Acme <Service> GmbH"; }, 30))
        << "the ID was left as it was";
    EXPECT_TRUE(bordered(id, "rgb(161,207,6)")) << id->styleSheet().toStdString();
}

// Settings opened before the client is online: the stored ID's lookup fails for want of a
// connection, and the page looks it up again once the connection comes up rather than showing a
// valid ID as unknown until it is edited.
TEST_F(SettingsCompanyE2E, AnIdLookedUpOfflineIsLookedUpAgainOnceTheConnectionComesUp)
{
    ASSERT_TRUE(writeCompany());
    struct SshListensAgain {
        e2e_support::TestServer& server;
        ~SshListensAgain() { server.fault("ssh-refuse", false); }
    } listensAgain{server};
    server.fault("ssh-refuse", true);
    makeCompanyObjects();
    SettingsRH* dialog = showExtendedPage();
    QLineEdit* id = dialog->findChild<QLineEdit*>("lineEditSupporterID");
    ASSERT_TRUE(pumpUntil([&] { return bordered(id, "rgb(240,170,0)"); }, 30)) << "the offline lookup failed";
    ASSERT_FALSE(objects->isConnectedToServer());
    server.fault("ssh-refuse", false);
    ASSERT_TRUE(pumpUntil([&] { return objects->isConnectedToServer(); }, 90)) << desired->lastError();
    EXPECT_TRUE(pumpUntil([&] { return text(dialog, "companyName") == "Acme <Service> GmbH"; }, 30))
        << "the ID was left as it was";
    EXPECT_TRUE(bordered(id, "rgb(161,207,6)")) << id->styleSheet().toStdString();
}
