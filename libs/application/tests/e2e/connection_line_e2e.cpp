// The connection line and the proxy login, offscreen. Against a scripted desired connection:
// every error text of the line byte for byte, the first error kept through a reconnect loop, the
// icons, the case-sensitive link words with the settings dialog of each process role, and a
// second proxy login replacing the first; the proxy dialog's form, what "Ok" stores and in which
// order, Cancel, and its modality. Against the test connection server, as its command, on the
// real desired connection: a refused sshd, the registration at the server before the line says
// the test succeeded, and tinyproxy refusing the stored login until the user enters the right
// one in the dialog that the line's link opens.
#include "e2e/DesiredConnectionOnServer.h"
#include "e2e/ServerConnectionRig.h"
#include "e2e/WindowShots.h"

#include "doubles/ConfigurationDouble.h"
#include "doubles/ScriptedConnection.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "presentation/UI/ConnectionStateView.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "support/FocusEdge.h"
#include "presentation/settings/SettingsDialogs.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "startup/Applet/EventBus.h"
#include "support/ConsoleLog.h"
#include "support/LoopbackPeers.h"
#include "support/StateIcons.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QThread>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using test_support::pumpUntil;
using namespace application::dm;

namespace {

// A desired connection whose states the test sets; asks for a reconnect are counted.
class ScriptedDesiredConnection : public DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override
    {
        ++reconnectAsks;
        return false;
    }
    void connect() override {}
    void disconnect() override {}
    void set(CurrentOnlineState state, hx::ErrorID error) { setCurrentConnectionState(state, error); }
    // The connection behind reports this proxy as the one used last.
    void usedProxy(const ::service::ProxySettings& proxy)
    {
        SmartPtr<test_support::ScriptedConnection> used(new test_support::ScriptedConnection);
        used->usedProxy = proxy;
        mNetworkConnection = used;
    }

    int reconnectAsks = 0;
};

// The configuration's stores written down in order, with what each was given.
class StoringConfiguration : public test_support::ConfigurationDouble {
public:
    void userNetworkSettings(const ::service::ProxySettings& settings) override
    {
        stores.push_back("user");
        stored.push_back(settings);
        ConfigurationDouble::userNetworkSettings(settings);
    }
    void sharedProxyLogin(const ::service::ProxySettings& settings) override
    {
        stores.push_back("all users");
        stored.push_back(settings);
    }
    std::vector<std::string> stores;
    std::vector<::service::ProxySettings> stored;
};

QLabel* lineText(ConnectionStateView& view)
{
    return view.findChild<QLabel*>("labelOnlineStatusText");
}

// Which of the three icons the line shows.
std::string lineIcon(ConnectionStateView& view)
{
    return test_support::stateIconOf(view.findChild<QLabel*>("labelOnlineStatusPixmap"));
}

void clickLink(ConnectionStateView& view, const char* target)
{
    QMetaObject::invokeMethod(lineText(view), "linkActivated", Q_ARG(QString, QString::fromUtf8(target)));
}

void turns(int count = 5)
{
    for (int i = 0; i < count; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <class W> W* dialogChild(ProxyNeedsAuth& dialog, const char* name)
{
    return dialog.findChild<W*>(name);
}

const QString cLineGeneral = QString::fromUtf8(
    "Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode '%1' an den quvenal Support.");

QString lineLink(const char* target, const char* text)
{
    return QString::fromUtf8("<a href=\"%1\" style=\"color:#ffaa00\">%2</a>").arg(target, QString::fromUtf8(text));
}

// The line and the proxy dialog over an isolated repository with a scripted desired connection.
class ConnectionLine : public testing::Test {
protected:
    void SetUp() override
    {
        objects.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        objects->localRepository().creator().registerType<StoringConfiguration>();
        objects->localRepository().creator().registerType<ScriptedDesiredConnection>();
        config = objects->instance<StoringConfiguration>();
        desired = SmartPtr<ScriptedDesiredConnection>(
            dynamic_cast<ScriptedDesiredConnection*>(objects->instance<DesiredConnection>().get()));
    }
    void TearDown() override
    {
        view.reset();
        desired.reset();
        config.reset();
        objects.reset();
    }
    ConnectionStateView& line()
    {
        if (!view) {
            view = std::make_unique<ConnectionStateView>();
            view->setup(*objects, bus);
        }
        return *view;
    }
    // Sets the state and lets the announcement reach the line.
    void becomes(CurrentOnlineState state, hx::ErrorID error)
    {
        desired->set(state, error);
        turns();
    }
    QString shown() { return lineText(line())->text(); }

    ::service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> objects;
    application::EventBus bus{20};
    SmartPtr<StoringConfiguration> config;
    SmartPtr<ScriptedDesiredConnection> desired;
    std::unique_ptr<ConnectionStateView> view;
};

} // namespace

TEST_F(ConnectionLine, EachErrorHasItsTextAndTheOthersTheGeneralOneWithTheErrorsName)
{
    const struct {
        hx::ErrorID error;
        QString text;
    } cases[] = {
        {hx::sl_ProtocollVersionToOld,
         QString::fromUtf8("Der Server lehnt Ihre Modul-Version ab. Bitten updaten Sie oder ändern Sie ")
             + lineLink("open config", "hier") + QString::fromUtf8(" den Verbindungsserver.")},
        {hx::sl_DisconnectByUser, QString::fromUtf8("Erzwungenes Neu verbinden")},
        {hx::sl_DisconnectByServer, QString::fromUtf8("Der Verbindungsaufbau ist fehlgeschlagen. ")
                                        + lineLink("OPEN_MAINTENANCE_URL", "Weitere Informationen")},
        {hx::sl_NotConnectedToInternet,
         QString::fromUtf8("Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.")},
        {hx::sl_UnknownNetworkProperties,
         QString::fromUtf8("Verbindungsaufbau fehlgeschlagen. ") + lineLink("open config", "Manuelle Einstellungen")},
        {hx::sl_WrongProxyCredentials, QString::fromUtf8("Das Login oder Passwort für Proxy ist falsch. Bitte ")
                                           + lineLink("open proxy auth", "hier") + QString::fromUtf8(" eingeben!")},
        {hx::sl_ServerOverload, QString::fromUtf8("Der Server nimmt derzeit keine weiteren Verbindungen an. ")
                                    + lineLink("OPEN_MAINTENANCE_URL", "Weitere Informationen")},
        {hx::sl_WrongSSHTunnelCredentials,
         QString::fromUtf8("Die verschlüsselte Authentifizierung des Varnisks ist fehlgeschlagen.")},
        {hx::sl_TimeOut, cLineGeneral.arg("sl_TimeOut")},
        {hx::NoError, cLineGeneral.arg("NoError")},
        {static_cast<hx::ErrorID>(4242424), cLineGeneral.arg("unknown ErrorID id (4242424)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        becomes(NEED_USER_INPUT, c.error);
        EXPECT_EQ(shown().toStdString(), c.text.toStdString());
        EXPECT_EQ(lineIcon(line()), "offline");
        EXPECT_EQ(lineText(line())->textFormat(), Qt::RichText);
        EXPECT_EQ(int(lineText(line())->textInteractionFlags()), 13);
        EXPECT_EQ(lineText(line())->focusPolicy(), c.text.contains("<a ") ? Qt::StrongFocus : Qt::NoFocus)
            << "a Tab stop only for a link";
        EXPECT_FALSE(lineText(line())->openExternalLinks());
        becomes(ONLINE, hx::NoError); // an announcement in between, so the next one is one
    }
}

TEST_F(ConnectionLine, TheStateBeforeSetupShowsWhenSetupReturns)
{
    desired->set(OFFLINE, hx::sl_UnknownNetworkProperties);
    ConnectionStateView& shownLine = line(); // no turn of the queue in between
    EXPECT_EQ(lineText(shownLine)->text().toStdString(),
              (QString::fromUtf8("Verbindungsaufbau fehlgeschlagen. ") + lineLink("open config", "Manuelle Einstellungen"))
                  .toStdString());
    EXPECT_EQ(lineIcon(shownLine), "offline");
    EXPECT_EQ(shownLine.size(), shownLine.minimumSizeHint().expandedTo(shownLine.minimumSize()));
}

TEST_F(ConnectionLine, TheFirstErrorStaysThroughAReconnectLoopUntilAConnectionSucceeded)
{
    line();
    becomes(CONNECTING, hx::NoError);
    EXPECT_EQ(lineIcon(line()), "busy");
    EXPECT_EQ(shown().toStdString(), "Verbindungsaufbau...");

    becomes(NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    const QString proxyText = shown();
    // Offline without an error: the waiting text, but the error stays remembered.
    becomes(OFFLINE, hx::NoError);
    EXPECT_EQ(shown().toStdString(), "Verbindungsaufbau...");
    EXPECT_EQ(lineIcon(line()), "offline");
    for (hx::ErrorID meanwhile : {hx::NoError, hx::sl_TimeOut, hx::sl_NotConnectedToInternet}) {
        becomes(CONNECTING, meanwhile);
        EXPECT_EQ(shown(), proxyText) << meanwhile;
        EXPECT_EQ(lineIcon(line()), "offline");
        becomes(OFFLINE, hx::NoError);
    }
    // Online while the RPC connection is down leaves the error remembered too.
    becomes(ONLINE, hx::NoError);
    EXPECT_EQ(shown().toStdString(), "Registrieren am Server ...");
    EXPECT_EQ(lineIcon(line()), "busy");
    becomes(CONNECTING, hx::NoError);
    EXPECT_EQ(shown(), proxyText);
    view->resetLastConnectionError();
    becomes(OFFLINE, hx::NoError);
    becomes(CONNECTING, hx::NoError);
    EXPECT_EQ(lineIcon(line()), "busy");
}

TEST_F(ConnectionLine, NoInternetWhileConnectingShowsAtOnce)
{
    line();
    becomes(CONNECTING, hx::sl_NotConnectedToInternet);
    EXPECT_EQ(shown().toStdString(), "Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.");
    EXPECT_EQ(lineIcon(line()), "offline");
}

TEST_F(ConnectionLine, LinkWordsOpenTheSettingsOfTheProcessRoleAndOnlyInTheirOwnCase)
{
    const struct {
        const char* link;
        std::optional<melko::COMPONENT_ROLE> role;
        const char* opened;
    } cases[] = {
        {"open config", std::nullopt, "SettingsAdHoc"},
        {"open config", melko::remoteHost, "SettingsRH"},
        {"open config", melko::host, "SettingsConnection"},
        {"open config", melko::guest, "SettingsAdHoc"},
        {"Open config", melko::host, nullptr},
        {"open Config", std::nullopt, nullptr},
        {"OPEN CONFIG", std::nullopt, nullptr},
        {"open_maintenance_url", std::nullopt, nullptr},
    };
    objects->localRepository().creator().registerType<ProductRole>();
    becomes(OFFLINE, hx::sl_UnknownNetworkProperties);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        SmartPtr<ProductRole> role;
        if (c.role) {
            role = objects->createLocalSingleton<ProductRole>();
            role->set(*c.role);
            objects->localRepository().add(role);
        }
        clickLink(line(), c.link);
        const QList<SettingsBaseDialog*> opened = line().findChildren<SettingsBaseDialog*>();
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_STREQ(opened.front()->metaObject()->className(), c.opened);
            EXPECT_TRUE(opened.front()->isVisible());
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
        qDeleteAll(opened);
        EXPECT_EQ(view->proxyLoginDialog(), nullptr);
        if (role)
            objects->localRepository().remove(role);
    }
}

TEST_F(ConnectionLine, ASecondProxyLoginReplacesAndDeletesTheFirst)
{
    becomes(NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    clickLink(line(), "open proxy auth");
    QPointer<ProxyNeedsAuth> first = view->proxyLoginDialog().get();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    dialogChild<QPushButton>(*first, "cancelButton")->click();
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(first) << "closing only hides";
    clickLink(line(), "open proxy auth");
    EXPECT_FALSE(first) << "the first dialog is deleted with its holder";
    ASSERT_TRUE(view->proxyLoginDialog());
    EXPECT_TRUE(view->proxyLoginDialog()->isVisible());
    // The line's dialog has it as parent: modal, a tool window on top.
    EXPECT_TRUE(view->proxyLoginDialog()->isModal());
    view.reset(); // the holder goes with the line; the dialog is deleted once
}

// The description names the proxy in a text of three lines or more for most host names; with
// the domain field shown the form left it room for two, so its end was cut off, and a long name
// took a fourth line even without the field. The form grows by what the text needs, the fields,
// the line and the buttons keep their order and the dialog its width.
TEST_F(ConnectionLine, TheProxyDialogShowsItsWholeDescriptionAboveItsFields)
{
    const struct {
        const char* host;
        bool domain;
    } cases[] = {
        {"10.0.0.1", true},
        {"proxy.firma-intern.example", true},
        {"proxy.firma-intern.example", false},
        {"gateway.niederlassung-sued.verwaltung.grosskonzern.example", false},
        {"gateway.niederlassung-sued.verwaltung.grosskonzern.example", true},
        {"gateway.niederlassungsuedverwaltung.grosskonzern.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + (c.domain ? " with domain" : ""));
        ::service::ProxySettings used;
        used.addr = {c.host, 8080};
        used.behaviour.authenticationNeedsDomain = c.domain;
        desired->usedProxy(used);
        auto dialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *objects);
        turns();
        QLabel* text = dialogChild<QLabel>(*dialog, "proxyDescriptionText");
        ASSERT_TRUE(QString(text->text()).remove(QChar(0x200B)).contains(QString::fromUtf8(c.host)));
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the whole description";
        EXPECT_LE(text->sizeHint().width(), text->width()) << "no name runs past the edge";
        int below = text->mapTo(dialog.get(), QPoint(0, text->height())).y();
        for (const char* name : {"proxyUser", "proxyPassword", "proxyDomain", "useForAllUsers"}) {
            QWidget* row = dialog->findChild<QWidget*>(name);
            if (row->isHidden())
                continue;
            const QRect placed(row->mapTo(dialog.get(), QPoint(0, 0)), row->size());
            EXPECT_GE(placed.top(), below) << name;
            EXPECT_GE(row->height(), row->minimumHeight()) << name;
            below = placed.bottom() + 1;
        }
        const int line = dialogChild<QWidget>(*dialog, "line")->geometry().center().y();
        EXPECT_LE(below, line) << "the fields stay above the line";
        for (const char* name : {"acceptButton", "cancelButton"})
            EXPECT_GT(dialogChild<QWidget>(*dialog, name)->y(), line) << name;
        EXPECT_GT(dialogChild<QWidget>(*dialog, "openNetworkSettings")->y(), dialogChild<QWidget>(*dialog, "acceptButton")->geometry().bottom());
        EXPECT_LE(dialogChild<QWidget>(*dialog, "openNetworkSettings")->geometry().bottom(), dialog->height());
        EXPECT_EQ(dialog->width(), 410);
    }
}

// The dialog asks for a login: it opens with the focus in the user field, so what the customer
// types goes there. It opened with the focus on the link button, where the typed name went
// nowhere and its first blank opened the connection settings.
TEST_F(ConnectionLine, TheProxyDialogOpensWithTheFocusInTheUserField)
{
    for (QWidget* parent : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&line())}) {
        SCOPED_TRACE(parent ? "over the line" : "without parent");
        auto dialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(parent, *objects);
        QApplication::setActiveWindow(dialog.get());
        turns();
        QLineEdit* user = dialogChild<QLineEdit>(*dialog, "proxyUser");
        ASSERT_EQ(QApplication::focusWidget(), user);
        const QWidgetList before = QApplication::topLevelWidgets();
        for (const QString& typed : {QString("a"), QString(" "), QString("b")}) {
            QKeyEvent key(QEvent::KeyPress, typed == " " ? Qt::Key_Space : Qt::Key_A + (typed[0].unicode() - 'a'),
                          Qt::NoModifier, typed);
            QApplication::sendEvent(QApplication::focusWidget(), &key);
        }
        turns();
        EXPECT_EQ(user->text().toStdString(), "a b");
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_TRUE(before.contains(window) || !window->isVisible()) << "no settings opened";
        dialog.reset();
        turns();
    }
}

TEST_F(ConnectionLine, ProxyDialogWithoutAProxyUsedYetAndWithoutParent)
{
    config->network.addr = {"proxy.lan", 3128};
    config->network.login = {"stored", "", "secret"};
    auto dialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *objects);
    EXPECT_EQ(dialogChild<QLabel>(*dialog, "proxyDescriptionText")->text().toStdString(),
              "Der Proxy-Server :0 benötigt einen Benutzernamen und ein Kennwort.");
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowFlags() & (Qt::Tool | Qt::WindowStaysOnTopHint), Qt::Tool | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->size(), QSize(410, 255));
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Anmeldedaten erforderlich");
    EXPECT_TRUE(dialogChild<QLineEdit>(*dialog, "proxyPassword")->text().isEmpty());
    EXPECT_TRUE(dialogChild<QLineEdit>(*dialog, "proxyDomain")->isHidden());
    EXPECT_EQ(dialogChild<QLineEdit>(*dialog, "proxyPassword")->echoMode(), QLineEdit::Password);

    // Cancel stores nothing and asks for no reconnect.
    dialogChild<QPushButton>(*dialog, "cancelButton")->click();
    EXPECT_TRUE(config->stores.empty());
    EXPECT_EQ(desired->reconnectAsks, 0);
    EXPECT_FALSE(dialog->isVisible());
}

// A screen reader names the login's fields by the words their placeholders show, and Tab goes
// through them in their order on the screen, then the check box and the buttons, with no stop
// on the dialog's background; the button it reaches shows a dark edge.
TEST_F(ConnectionLine, TheProxyLoginsFieldsHaveNamesAndTabFollowsTheirOrder)
{
    auto dialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *objects);
    dialogChild<QLineEdit>(*dialog, "proxyDomain")->show(); // as for a proxy that needs a domain
    QApplication::setActiveWindow(dialog.get());
    dialogChild<QLineEdit>(*dialog, "proxyUser")->setFocus();
    std::vector<std::string> order;
    for (int press = 0; press < 8; ++press) {
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
        // The two buttons draw no focus of their own: the one Tab reached shows a dark edge.
        for (const char* button : {"acceptButton", "cancelButton"})
            EXPECT_EQ(test_support::focusEdgeOf(dialogChild<QPushButton>(*dialog, button)) == test_support::focusedEdge(),
                      order.back() == button)
                << button << " at " << order.back();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"proxyUser", "proxyPassword", "proxyDomain", "useForAllUsers",
                                               "acceptButton", "cancelButton", "openNetworkSettings", "proxyUser"}));
    const std::pair<const char*, const char*> names[] = {
        {"proxyUser", "Benutzername"}, {"proxyPassword", "Passwort"}, {"proxyDomain", "Domäne"}};
    for (const auto& [field, name] : names) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(dialogChild<QLineEdit>(*dialog, field));
        ASSERT_NE(read, nullptr) << field;
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), name) << field;
    }
}

TEST_F(ConnectionLine, OkChangesOnlyTheLoginOfTheSettingsAsStoredNow)
{
    const struct {
        bool forAllUsers;
        const char* password;
        std::vector<std::string> stores;
        const char* storedPassword;
    } cases[] = {
        {true, "right", {"all users", "user"}, "right"},
        {false, "right", {"user"}, "right"},
        {false, "", {"user"}, "secret"}, // an empty field keeps the stored password
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stores.size());
        config->network = {};
        config->network.addr = {"proxy.lan", 3128};
        config->network.login = {"stored", "", "secret"};
        config->stores.clear();
        config->stored.clear();
        desired->reconnectAsks = 0;
        auto dialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *objects);
        // Changed elsewhere while the dialog is open: kept.
        config->network.addr = {"other.lan", 8080};
        config->network.autodetect = false;
        dialogChild<QLineEdit>(*dialog, "proxyUser")->setText(QString::fromUtf8("jürgen"));
        dialogChild<QLineEdit>(*dialog, "proxyPassword")->setText(c.password);
        dialogChild<QCheckBox>(*dialog, "useForAllUsers")->setChecked(c.forAllUsers);
        dialogChild<QPushButton>(*dialog, "acceptButton")->click();
        EXPECT_EQ(config->stores, c.stores);
        for (const ::service::ProxySettings& stored : config->stored) {
            EXPECT_EQ(stored.addr.host, "other.lan");
            EXPECT_EQ(stored.addr.port, 8080);
            EXPECT_FALSE(stored.autodetect);
            EXPECT_EQ(stored.login.user, "jürgen");
            EXPECT_EQ(stored.login.domain, "") << "a hidden domain field stores an empty domain";
            EXPECT_EQ(stored.login.password, c.storedPassword);
        }
        EXPECT_EQ(desired->reconnectAsks, 1);
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(ConnectionLine, SecretsOfTheDialogNeverReachTheLog)
{
    test_support::ConsoleLog log(8);
    config->network.login = {"stored", "", "st0red-secret"};
    auto dialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *objects);
    dialogChild<QLineEdit>(*dialog, "proxyPassword")->setText("typ3d-secret");
    dialogChild<QPushButton>(*dialog, "acceptButton")->click();
    dialogChild<QPushButton>(*dialog, "openNetworkSettings")->click();
    turns();
    const std::string written = log.stop();
    const QList<SettingsConnection*> settings = dialog->findChildren<SettingsConnection*>();
    ASSERT_EQ(settings.size(), 1);
    EXPECT_TRUE(settings.front()->isVisible());
    EXPECT_EQ(written.find("secret"), std::string::npos) << written;
}

namespace {

// The line and the proxy dialog on the real desired connection, run as the command of the test
// connection server.
class ConnectionLineE2E : public DesiredConnectionOnServer<StoringConfiguration> {
protected:
    void dropWidgets() override { view.reset(); }
    void create(const service::ProxySettings& network = service::ProxySettings())
    {
        makeObjects(network);
        view = std::make_unique<ConnectionStateView>();
        view->setup(*objects, bus);
    }
    bool lineShows(const std::string& text, int seconds = e2e_support::kWaitSeconds)
    {
        return pumpUntil([&] { return lineText(*view)->text().toStdString() == text; }, seconds);
    }

    application::EventBus bus{20};
    std::unique_ptr<ConnectionStateView> view;
};

} // namespace

TEST_F(ConnectionLineE2E, ARefusedServerShowsItsErrorThenTheRegistrationBeforeTheSuccess)
{
    server.fault("ssh-refuse", true);
    create();
    ASSERT_TRUE(pumpUntil([&] { return desired->getCurrentConnectionState() == OFFLINE && desired->lastError() != hx::NoError; }, 90));
    turns();
    std::ostringstream name;
    name << desired->lastError();
    EXPECT_EQ(lineText(*view)->text(), cLineGeneral.arg(QString::fromStdString(name.str())));
    EXPECT_EQ(lineIcon(*view), "offline");

    // Online first, registered at the server (the RPC connection up) afterwards. The server
    // holds the registration's answer until the line has shown it: a look between two turns
    // could miss it on a loaded machine.
    server.fault("jsonrpc-hold-bind", true);
    server.fault("ssh-refuse", false);
    std::string seen;
    EXPECT_TRUE(pumpUntil([&] {
        seen = lineText(*view)->text().toStdString() + " / " + lineIcon(*view);
        return seen == "Registrieren am Server ... / busy";
    }, 90)) << seen;
    server.fault("jsonrpc-hold-bind", false);
    ASSERT_TRUE(lineShows("Verbindungstest erfolgreich", 90)) << lineText(*view)->text().toStdString();
    EXPECT_EQ(lineIcon(*view), "online");
}

TEST_F(ConnectionLineE2E, TheRightProxyLoginEnteredThroughTheLinkConnects)
{
    test_support::TinyproxyBasic proxy("alice", "right");
    ASSERT_TRUE(proxy.ready());
    service::ProxySettings network;
    network.addr = {"127.0.0.1", proxy.port};
    network.login = {"alice", "", "wrong"};
    network.autodetect = false;
    create(network);
    const QString proxyText = QString::fromUtf8("Das Login oder Passwort für Proxy ist falsch. Bitte ")
        + lineLink("open proxy auth", "hier") + QString::fromUtf8(" eingeben!");
    ASSERT_TRUE(lineShows(proxyText.toStdString(), 90)) << lineText(*view)->text().toStdString();
    EXPECT_EQ(desired->lastError(), hx::sl_WrongProxyCredentials);

    clickLink(*view, "open proxy auth");
    ASSERT_TRUE(view->proxyLoginDialog());
    ProxyNeedsAuth& dialog = *view->proxyLoginDialog();
    EXPECT_EQ(dialogChild<QLabel>(dialog, "proxyDescriptionText")->text().toStdString(),
              "Der Proxy-Server 127.0.0.1:" + std::to_string(proxy.port) + " benötigt einen Benutzernamen und ein Kennwort.");
    EXPECT_TRUE(dialogChild<QLineEdit>(dialog, "proxyPassword")->text().isEmpty()) << "never pre-filled";
    EXPECT_TRUE(dialogChild<QLineEdit>(dialog, "proxyDomain")->isHidden());
    dialogChild<QLineEdit>(dialog, "proxyUser")->setText("alice");
    dialogChild<QLineEdit>(dialog, "proxyPassword")->setText("right");
    dialogChild<QCheckBox>(dialog, "useForAllUsers")->setChecked(true);
    dialogChild<QPushButton>(dialog, "acceptButton")->click();
    EXPECT_EQ(config->stores, (std::vector<std::string>{"all users", "user"}));
    EXPECT_EQ(config->network.login.password, "right");
    EXPECT_FALSE(dialog.isVisible());

    // While it reconnects the line keeps the reason of the failure, then reports the success.
    std::vector<std::string> seen;
    ASSERT_TRUE(pumpUntil([&] {
        const std::string now = lineText(*view)->text().toStdString() + " / " + lineIcon(*view);
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
        return lineText(*view)->text() == "Verbindungstest erfolgreich";
    }, 90)) << testing::PrintToString(seen);
    for (const std::string& text : seen)
        EXPECT_EQ(text.find("Verbindungsaufbau... / busy"), std::string::npos) << testing::PrintToString(seen);
    EXPECT_EQ(lineIcon(*view), "online");

    // The same login again asks for a reconnect that does not happen.
    clickLink(*view, "open proxy auth");
    const auto before = desired->getCurrentConnectionState();
    dialogChild<QLineEdit>(*view->proxyLoginDialog(), "proxyPassword")->setText("right");
    dialogChild<QPushButton>(*view->proxyLoginDialog(), "acceptButton")->click();
    turns(20);
    EXPECT_EQ(before, ONLINE);
    EXPECT_EQ(desired->getCurrentConnectionState(), ONLINE);
    EXPECT_EQ(lineText(*view)->text().toStdString(), "Verbindungstest erfolgreich");
}

namespace {

using window_shots::count;
using window_shots::near;
using window_shots::screenshot;

// The windows as the X server shows them, framed by openbox; written beside the test program.
class DialogScreenshots : public ConnectionLine {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "runs on an X display of its own only (MELKO_DIALOG_SCREENSHOTS)";
        ConnectionLine::SetUp();
    }
};

} // namespace

TEST_F(DialogScreenshots, TheConnectionLineOnItsDarkBackgroundWithIconAndOrangeLink)
{
    QWidget frame;
    frame.resize(400, 42);
    auto* layout = new QHBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    view = std::make_unique<ConnectionStateView>(&frame);
    // The line goes before its frame, however the test ends.
    const std::shared_ptr<void> lineFirst(nullptr, [this](void*) { view.reset(); });
    view->setup(*objects, bus);
    layout->addWidget(view.get());
    frame.show();
    const QColor dark(57, 58, 66);

    becomes(CONNECTING, hx::NoError);
    QImage shot = screenshot(frame, "connection_line_connecting.png");
    ASSERT_EQ(shot.size(), QSize(400, 42));
    EXPECT_TRUE(near(shot.pixelColor(3, 3), dark)) << shot.pixelColor(3, 3).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(397, 38), dark));
    // The 16 x 16 icon 20 pixels from the left, centred in height: the busy one is orange.
    EXPECT_EQ(view->findChild<QLabel*>("labelOnlineStatusPixmap")->geometry(), QRect(20, 13, 16, 16));
    EXPECT_TRUE(near(shot.pixelColor(28, 21), QColor(255, 170, 0), 8)) << shot.pixelColor(28, 21).name().toStdString();
    EXPECT_EQ(lineText(*view)->text().toStdString(), "Verbindungsaufbau...");

    becomes(NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    shot = screenshot(frame, "connection_line_proxy_login.png");
    EXPECT_TRUE(near(shot.pixelColor(28, 21), QColor(205, 50, 45), 8)) << shot.pixelColor(28, 21).name().toStdString();
    const QRect text = lineText(*view)->geometry();
    EXPECT_GT(count(shot, text, QColor(0xff, 0xaa, 0x00), 40), 5) << "the orange link";
    EXPECT_GT(count(shot, text, QColor(234, 234, 234), 40), 20) << "the light text";
}

TEST_F(DialogScreenshots, TheProxyDialogWithItsIconSeparatorAndButtons)
{
    QWidget owner;
    owner.resize(500, 400);
    owner.show();
    // The pointer rests on the owner, off the dialog, until the hover below, and Qt has seen it
    // there: left on "Ok" by an earlier pass of the case, it would make the new dialog's button
    // take the pointer as it shows, and the button would not turn orange when the pointer comes.
    // The owner's place is known once the window manager has placed it.
    for (int waited = 0; waited < 3000 && !owner.underMouse(); waited += 10) {
        QCursor::setPos(owner.mapToGlobal(QPoint(5, 5)));
        QThread::msleep(10);
        window_shots::settle();
    }
    ASSERT_TRUE(owner.underMouse());
    config->network.login = {"alice", "", "secret"};
    auto dialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(&owner, *objects);
    dialogChild<QLineEdit>(*dialog, "proxyUser")->setText("alice");
    const QImage shot = screenshot(*dialog, "proxy_login.png");
    ASSERT_EQ(shot.size(), QSize(410, 255));
    EXPECT_EQ(dialogChild<QLabel>(*dialog, "label")->geometry(), QRect(10, 40, 64, 64));
    const QImage icon = QPixmap(":/shared_app_elements/res/label_security.png").scaled(64, 64).toImage();
    EXPECT_TRUE(near(shot.pixelColor(42, 72), icon.pixelColor(32, 32), 8)) << "the security icon";
    EXPECT_EQ(count(shot, QRect(200, 180, 1, 16), QColor(0xdc, 0xdb, 0xdb), 2), 2) << "a 2-pixel separator";
    EXPECT_TRUE(near(shot.pixelColor(193 + 3, 200 + 3), QColor(234, 234, 234))) << "the grey primary button";
    EXPECT_TRUE(near(shot.pixelColor(4, 4), Qt::white));
    EXPECT_TRUE(dialogChild<QLineEdit>(*dialog, "proxyDomain")->isHidden());
    EXPECT_EQ(dialogChild<QPushButton>(*dialog, "acceptButton")->text().toStdString(), "Ok");
    EXPECT_EQ(dialogChild<QPushButton>(*dialog, "cancelButton")->text().toStdString(), "Abbrechen");
    EXPECT_EQ(dialogChild<QPushButton>(*dialog, "openNetworkSettings")->text().toStdString(), "Verbindungseinstellungen öffnen");

    // The pointer over "Ok" turns it orange.
    QPushButton* ok = dialogChild<QPushButton>(*dialog, "acceptButton");
    QCursor::setPos(ok->mapToGlobal(ok->rect().center()));
    const QImage hovered = screenshot(*dialog, "proxy_login_hover.png");
    EXPECT_TRUE(near(hovered.pixelColor(193 + 3, 200 + 3), QColor(240, 170, 0)))
        << hovered.pixelColor(196, 203).name().toStdString();
}


