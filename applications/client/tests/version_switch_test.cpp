// The switch to the product generation of a typed session number, offscreen, over the landed
// generation switch with a scripted update service and a recording execute service: a client
// already there is started with the number as an argument of its own, a download runs under
// its progress dialog and can be cancelled, without a setup one download page opens, and a
// client that fails to start is a failure; the progress dialog's values, close and cancel; the
// version-switch notice's texts.
#include "applet/SwitchProductVersionState.h"
#include "doubles/RecordingExecuteService.h"
#include "doubles/ScriptedUpdateService.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "domainmodel/SwitchProductGeneration.h"
#include "presentation/UI/DesktopOpener.h"
#include "presentation/UI/DownloadAndUnpackSetupForProductSwitch.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/SwitchVersionView.h"
#include "service/ServiceRepository.h"
#include "service/LocalConnectionService.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"
#include "support/ClientObjectsTest.h"
#include "support/SettledGrab.h"
#include "support/WindowManagerRerun.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::AppEvent;
using application::dm::SwitchProductGeneration;
using test_support::serveTurns;
using SwitchEvent = AppEvent<application::SWITCH_PRODUCT_GENERATION, std::string>;

// Stands in for the desktop browser.
class SwitchBrowser : public QObject {
    Q_OBJECT
public:
    // The opener is set through a free function and so outlives this object, while the lambda
    // keeps a raw pointer to it. Construction and destruction must therefore stay paired.
    // Returning true tells the caller that the page was opened, so code under test takes its
    // success path.
    SwitchBrowser()
    {
        tools::setDesktopOpener([this](const QUrl& url) {
            open(url);
            return true;
        });
    }
    // An empty function replaces the lambda before the object goes; otherwise a later call to the
    // opener would write into a destroyed vector.
    ~SwitchBrowser() override { tools::setDesktopOpener({}); }
    std::vector<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url); }
};

// The server connection with the jump-link base a server announced.
class SwitchBases : public service::LocalConnectionService {
public:
    // Only the query of the opened page is compared by the tests, so the host and path here are
    // free to change, while the code under test adds its own query items to this base.
    sl::Url getJumpLinkBaseUrl() const override { return sl::Url("https://www.quvenal.com/functionurl.php"); }
};

// Keeps just the type numbers, in order of arrival. Nothing clears the list, so a count covers the
// whole test, including what was emitted while the fixture started its machine.
class SwitchBusLog : public application::EventBusEndpoint {
public:
    using EventBusEndpoint::EventBusEndpoint;
    std::vector<int> names;

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override { names.push_back(event->type()); }
};

// The number N alone decides whether the transition fires, so an event with a payload and one
// without take the same row. Adding the transition hands its ownership to the source state, which
// is why nobody deletes it.
template <int N> void switchRow(QState* from, QAbstractState* to)
{
    auto* transition = new application::AppTransition<N>();
    transition->setTargetState(to);
    from->addTransition(transition);
}

// The dialog is recognised by its window title and must be visible, so one that was closed but
// still waits for its deletion counts as gone. The tests rely on that when they read nullptr as
// "no download dialog".
QUVbasicDialog* openDownloadDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QUVbasicDialog*>(widget))
            if (dialog->isVisible() && dialog->windowTitle() == "Nachladen notwendiger Komponenten")
                return dialog;
    return nullptr;
}

// Compares the exact label and yields nullptr when no button carries it. Callers that click the
// result directly need the button to exist.
QPushButton* switchButton(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The services the shared objects are made over; a base of its own, so that they exist first.
struct SwitchServices {
    SwitchServices()
    {
        // The repository gets a second SmartPtr made from the raw pointer, which relies on the
        // reference count living in the object itself. The fixture keeps its own handle and so can
        // script and inspect the same doubles the client code talks to.
        services->registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute.get()));
        services->registerType(service::UpdateService::cTypeName, SmartPtr<service::Service>(updates.get()));
        services->registerType(service::NetworkConnectionService::cTypeName, SmartPtr<service::Service>(bases.get()));
    }
    // Takes effect only if the fixture did not get as far as its own destructor body, which
    // deletes the repository itself and sets the pointer to null. The doubles are members and go
    // after this body, so they are still there while the repository is destroyed.
    ~SwitchServices() { delete services; }
    service::ServiceRepository* services = new service::ServiceRepository;
    SmartPtr<test_support::RecordingExecuteService> execute{new test_support::RecordingExecuteService};
    SmartPtr<test_support::ScriptedUpdateService> updates{new test_support::ScriptedUpdateService};
    SmartPtr<SwitchBases> bases{new SwitchBases};
};

// The state between a start screen and the closed view, in a main window, with the switch and
// its scripted services.
class VersionSwitchTest : public SwitchServices, public test_support::ClientObjectsTest {
protected:
    // SwitchServices comes before ClientObjectsTest in the list of bases, so the pointer passed
    // here is already set and its services are registered. With the bases swapped, an
    // uninitialised pointer would be handed over.
    VersionSwitchTest() : ClientObjectsTest("version switch test", services)
    {
        config->updateAddress = sl::Url("https://updates.melko.test/update.xml");
        SmartPtr<application::dm::ProductVersion> version(new application::dm::ProductVersion);
        // The running client is of generation 15, so the numbers for 14, 9 and 0 used below all
        // belong to another generation.
        version->set(melko::VersionInfo(15, 0, 0, 0));
        put(version);
        objects->localRepository().creator().registerType<SwitchProductGeneration>();
        window.reset(new MainView(*objects, machine.eventBus(), nullptr));
        startScreen = new application::AppState("StartScreen", &machine, objects.get());
        closed = new application::AppState("Closed", &machine, objects.get());
        // The lambda reads the member at each call instead of copying the pointer now. The state
        // therefore adds no owner of the window, and after the destructor has reset it the call
        // yields an empty pointer.
        state = SwitchProductVersionState::createAndAddTo(machine, *objects, [this] { return window; });
        // These rows make the outcome of a switch visible as a state: CANCEL_EVENT brings the
        // machine back to the start screen, CLOSE_VIEW_EVENT takes it to the closed state. The
        // tests check both the event counts and the active state.
        switchRow<application::SWITCH_PRODUCT_GENERATION>(startScreen, state);
        switchRow<application::CANCEL_EVENT>(state, startScreen);
        switchRow<application::CLOSE_VIEW_EVENT>(state, closed);
        switchRow<application::DONE_EVENT>(closed, startScreen);
        machine.setInitialState(startScreen);
        machine.start();
        // A state machine enters its initial state from the event loop, not inside start().
        // Without these turns the first posted event would find no active start screen and no
        // transition would be taken.
        serveTurns();
    }
    // The order matters: the machine stops first so that no state reacts any more, then the window
    // goes, then leftover dialogs, then the shared objects, and last the services those objects
    // were made over.
    ~VersionSwitchTest() override
    {
        machine.stop();
        serveTurns();
        window.reset();
        // A dialog that a test left open is a top-level widget of the application, not of the
        // fixture. It would otherwise still be there for openDownloadDialog in the next test of
        // the same process.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                delete widget;
        objects.reset();
        // Before the runtime goes with the shared objects' base.
        delete services;
        // The base's destructor runs after this one and deletes the same pointer; null makes that
        // second delete do nothing.
        services = nullptr;
    }
    // A session number of that generation, as the start view posts it.
    static std::string sessionOf(unsigned int generation)
    {
        // The generation is encoded into the number itself, so sessionOf(14) and sessionOf(9)
        // differ although both start from "12345678". The prefix makes it an identity string, from
        // which the tests take the bare number again with SessionNameIdentity.
        return "SessionName~" + application::dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId("12345678",
                                                                                                        generation);
    }
    // Works only while the start screen is active, since the one transition into the switch state
    // leaves from there. The assertion at the end leaves this helper alone: the calling test runs
    // on after a failure, so it needs checks of its own before it uses the results.
    void enter(const application::AppEventPtr& event)
    {
        log.post2EventBus(event);
        serveTurns(40);
        ASSERT_TRUE(state->isActive());
    }
    // Answers the last request of the update service.
    void answer(const std::vector<::service::IUpdateComponent::EntryPoint>& found, hx::ErrorID error = hx::NoError)
    {
        // Guards the back() below, which is undefined on an empty vector. An empty list of entry
        // points with the default error stands for a request that succeeded but found nothing,
        // which is a different case from a failed one.
        ASSERT_FALSE(updates->requests.empty());
        updates->requests.back().answer(error, found);
        serveTurns(40);
    }
    int count(int name) const { return static_cast<int>(std::count(log.names.begin(), log.names.end(), name)); }

    // Declared first and therefore destroyed last, so the desktop opener stays replaced while the
    // window, the machine and the log are taken down, and no real browser can be started by them.
    SwitchBrowser browser;
    boost::shared_ptr<MainView> window;
    application::AppStateMachine machine;
    // Bound to the machine's bus, so it has to be declared after the machine: it is then
    // constructed later and destroyed earlier than the bus it listens to.
    SwitchBusLog log{&machine.eventBus(), 50};
    application::AppState* startScreen = nullptr;
    application::AppState* closed = nullptr;
    SwitchProductVersionState* state = nullptr;
};

TEST_F(VersionSwitchTest, AClientAlreadyThereIsStartedWithTheSessionNumberAsItsOwnArguments)
{
    const std::string session = sessionOf(14);
    enter(SwitchEvent::create(session));
    EXPECT_NE(window->findChild<SwitchVersionView*>(), nullptr) << "the notice shows meanwhile";
    ASSERT_EQ(updates->requests.size(), 1u);
    // The first request merely searches for an installed client; a request with the download flag
    // follows only when that search comes back empty.
    EXPECT_FALSE(updates->requests[0].download);
    EXPECT_EQ(updates->requests[0].range.second, melko::VersionInfo(14, 0, 0, 0));
    answer({test_support::entryPoint("/opt/quvenal14/client", "14.2.0.0", "--Lang de")});
    ASSERT_EQ(execute->starts.size(), 1u);
    const std::string number = application::dm::SessionNameIdentity(session).name();
    EXPECT_EQ(execute->starts[0].program, "/opt/quvenal14/client");
    // The entry point's own argument string is split at the space, "--Lang de" giving two
    // arguments, and the session number is appended behind it as a further pair. The order is part
    // of the check, as whole vectors are compared.
    EXPECT_EQ(execute->starts[0].arguments, (std::vector<std::string>{"--Lang", "de", "--SessionId", number}));
    EXPECT_EQ(openDownloadDialog(), nullptr) << "no download";
    // Up to here the start is only requested. The callback with NoError is what lets the state
    // post CLOSE_VIEW_EVENT.
    execute->starts[0].started(hx::NoError, 4711);
    serveTurns(40);
    EXPECT_EQ(count(application::CLOSE_VIEW_EVENT), 1);
    EXPECT_EQ(count(application::CANCEL_EVENT), 0);
    EXPECT_TRUE(closed->isActive());
    EXPECT_EQ(window->findChild<SwitchVersionView*>(), nullptr) << "the notice goes with the state";
    // The number went along to the other client, so nothing is kept for this one. In the cancelled
    // and failed runs below the same field holds the number.
    EXPECT_TRUE(config->defaultConnectId.empty());
}

// The notice asks not to close the module while the other generation is fetched and started: a
// close of the window, once or again, keeps the window with its notice and the switch going.
TEST_F(VersionSwitchTest, ClosingTheWindowDuringTheSwitchKeepsTheNoticeShown)
{
    enter(SwitchEvent::create(sessionOf(14)));
    // A child widget is visible only when its window is, and the fixture does not show the window.
    // Without this line the visibility checks on the notice could not hold.
    window->show();
    serveTurns();
    auto* notice = window->findChild<SwitchVersionView*>();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());
    for (int round = 0; round < 2; ++round) {
        window->close();
        serveTurns(40);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(notice->isVisible()) << "the window keeps its notice, not an empty page";
        EXPECT_TRUE(state->isActive());
    }
    // A close that was turned into either event would have moved the machine out of the switch
    // state, so both counts must still be zero after the second round.
    EXPECT_EQ(count(application::CLOSE_VIEW_EVENT), 0);
    EXPECT_EQ(count(application::CANCEL_EVENT), 0);
}

// The generation is what the search must ask for, which is zero wherever the event gives no usable
// number.
struct SwitchEntry {
    const char* name;
    application::AppEventPtr event;
    unsigned int generation;
};

TEST_F(VersionSwitchTest, ANumberOfAnotherLengthOrNoneAtAllLooksForGenerationZero)
{
    const SwitchEntry entries[] = {
        {"generation 9", SwitchEvent::create(sessionOf(9)), 9},
        {"seven digits", SwitchEvent::create(std::string("SessionName~1234567")), 0},
        {"an event without a payload", AppEvent<application::SWITCH_PRODUCT_GENERATION>::create(), 0},
    };
    for (const SwitchEntry& e : entries) {
        SCOPED_TRACE(e.name);
        // Requests pile up over the rows because the service is shared, so each row compares with
        // the count taken just before it. The first row goes from 0 to 1, for example.
        const size_t before = updates->requests.size();
        enter(e.event);
        ASSERT_EQ(updates->requests.size(), before + 1);
        EXPECT_EQ(updates->requests.back().range.second, melko::VersionInfo(e.generation, 0, 0, 0));
        // Brings the machine back to the start screen, from where alone the next row's event is
        // taken.
        log.post2EventBus(AppEvent<application::CANCEL_EVENT>::create());
        serveTurns(40);
    }
}

TEST_F(VersionSwitchTest, CancellingTheDownloadKeepsTheNumberStopsTheDownloadAndOpensNoPage)
{
    const std::string session = sessionOf(14);
    enter(SwitchEvent::create(session));
    // An empty search result makes the state ask a second time, now with the download flag, and
    // open the progress dialog.
    answer({});
    ASSERT_EQ(updates->requests.size(), 2u);
    ASSERT_TRUE(updates->requests[1].download);
    QUVbasicDialog* dialog = openDownloadDialog();
    ASSERT_NE(dialog, nullptr);
    // Copied, because it is called again after the cancel. The late call plays a service that has
    // not yet noticed that its download was stopped.
    auto progress = updates->requests[1].progress;
    progress(50, 100);
    serveTurns();
    EXPECT_EQ(dialog->findChild<QProgressBar*>()->value(), 50);

    switchButton(dialog, "Abbrechen")->click();
    serveTurns(40);
    EXPECT_EQ(count(application::CANCEL_EVENT), 1);
    EXPECT_TRUE(startScreen->isActive());
    // The typed number survives the cancel in the configuration, without the "SessionName~"
    // prefix.
    EXPECT_EQ(config->defaultConnectId, application::dm::SessionNameIdentity(session).name());
    EXPECT_TRUE(browser.opened.empty()) << "no download page after a cancel";
    EXPECT_EQ(updates->cancels, 1) << "the download is stopped";
    // The service's later reports of that download reach nobody.
    progress(90, 100);
    // Were this answer still heard, the setup at this path would be started, as in the test of the
    // successful setup below. The empty list of starts proves that the state has let go of the
    // request.
    updates->requests[1].answer(hx::NoError, {test_support::entryPoint("/tmp/setup14", "14.0.0.0")});
    serveTurns(40);
    EXPECT_EQ(count(application::CANCEL_EVENT), 1);
    EXPECT_EQ(count(application::CLOSE_VIEW_EVENT), 0);
    EXPECT_TRUE(execute->starts.empty()) << "no setup runs";
}

TEST_F(VersionSwitchTest, WithoutASetupExactlyOnePageOpensWithTheGenerationLastInItsQuery)
{
    const std::string session = sessionOf(14);
    enter(SwitchEvent::create(session));
    // Two empty answers are needed: the first ends the search for an installed client, the second
    // ends the download without a setup. Only then is the page opened.
    answer({});
    answer({});
    ASSERT_EQ(browser.opened.size(), 1u);
    const QList<QPair<QString, QString>> pairs = QUrlQuery(browser.opened[0]).queryItems();
    ASSERT_FALSE(pairs.isEmpty());
    EXPECT_EQ(pairs.last(), qMakePair(QString("version"), QString("14")));
    EXPECT_EQ(QUrlQuery(browser.opened[0]).queryItemValue("func"), "startguest");
    EXPECT_EQ(config->defaultConnectId, application::dm::SessionNameIdentity(session).name());
    EXPECT_EQ(count(application::CANCEL_EVENT), 1);
    EXPECT_TRUE(startScreen->isActive());
}

TEST_F(VersionSwitchTest, AClientThatFailsToStartIsAFailureThatKeepsTheNumber)
{
    const std::string session = sessionOf(14);
    enter(SwitchEvent::create(session));
    answer({test_support::entryPoint("/opt/quvenal14/client", "14.2.0.0")});
    ASSERT_EQ(execute->starts.size(), 1u);
    // A start that fails takes the cancel path although a client was found, and the number is
    // kept. Unlike the run without a setup, it opens no download page.
    execute->starts[0].started(hx::hx_CouldNotExecuteProcess, -1);
    serveTurns(40);
    EXPECT_EQ(count(application::CANCEL_EVENT), 1);
    EXPECT_EQ(count(application::CLOSE_VIEW_EVENT), 0);
    EXPECT_EQ(config->defaultConnectId, application::dm::SessionNameIdentity(session).name());
    EXPECT_TRUE(browser.opened.empty());
}

// The longest path through the state: search, download, setup, search again, client. That makes
// three requests and two starts, and the view closes only once the second start has succeeded.
TEST_F(VersionSwitchTest, ASetupThatBringsTheClientLeadsToItsStart)
{
    const std::string session = sessionOf(14);
    enter(SwitchEvent::create(session));
    answer({});
    answer({test_support::entryPoint("/tmp/setup14", "14.0.0.0")});
    ASSERT_EQ(execute->starts.size(), 1u);
    EXPECT_EQ(execute->starts[0].program, "/tmp/setup14");
    EXPECT_EQ(openDownloadDialog(), nullptr) << "the download's 100 closed the dialog";
    // The setup could not be awaited: the search follows all the same, asked from the state's
    // thread although a pool thread waited for the setup, and finds the client.
    execute->starts[0].started(hx::hx_CouldNotExecuteProcess, -1);
    serveTurns(40);
    ASSERT_EQ(updates->requests.size(), 3u);
    // The test's thread is the one the machine runs in. A request made directly from the waiting
    // pool thread would carry a different id here.
    EXPECT_EQ(updates->requests.back().thread, std::this_thread::get_id());
    answer({test_support::entryPoint("/opt/quvenal14/client", "14.2.0.0")});
    ASSERT_EQ(execute->starts.size(), 2u);
    EXPECT_EQ(execute->starts[1].program, "/opt/quvenal14/client");
    execute->starts[1].started(hx::NoError, 4712);
    serveTurns(40);
    EXPECT_EQ(count(application::CLOSE_VIEW_EVENT), 1);
    EXPECT_TRUE(browser.opened.empty());
}

// ---- the progress dialog ----

class DownloadDialogTest : public test_support::ClientObjectsTest {
protected:
    DownloadDialogTest() : ClientObjectsTest("download dialog test") {}
    ~DownloadDialogTest() override
    {
        // Letting go of the wrapper closes a dialog still open, and the turns afterwards let
        // deferred deletions happen before the next test begins.
        wrapper.reset();
        serveTurns();
    }
    // Null once the dialog is gone, so a test has to check the pointer before it reads a value
    // from the bar.
    QProgressBar* bar() const { return wrapper->dialog() ? wrapper->dialog()->findChild<QProgressBar*>() : nullptr; }

    boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> wrapper = DownloadAndUnpackSetupForProductSwitch::create();
    int cancels = 0;
};

TEST_F(DownloadDialogTest, ReportsSetTheBarTruncatedAndAHundredClosesIt)
{
    wrapper->show([this] { ++cancels; });
    ASSERT_NE(wrapper->dialog(), nullptr);
    EXPECT_EQ(wrapper->dialog()->windowTitle(), "Nachladen notwendiger Komponenten");
    // Truncation is told apart from rounding by 0.9, which gives 0 and not 1, and by 99.99, which
    // gives 99 and not 100. The second matters most, since a hundred closes the dialog too early.
    // The repeated 12.7 shows that an unchanged value does no harm.
    const struct {
        float report;
        int bar;
    } rows[] = {{0.5f, 0}, {0.9f, 0}, {12.7f, 12}, {12.7f, 12}, {99.99f, 99}};
    for (const auto& row : rows) {
        wrapper->newValue(row.report);
        ASSERT_NE(bar(), nullptr);
        EXPECT_EQ(bar()->value(), row.bar) << row.report;
    }
    // The QPointer turns null if the dialog is deleted, so the check below accepts both ways of
    // going, deletion and mere hiding, without touching freed memory.
    QPointer<QUVbasicDialog> dialog(wrapper->dialog());
    wrapper->newValue(100.0f);
    serveTurns();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_EQ(wrapper->dialog(), nullptr);
    // A report that arrives after the end has no dialog to write to and must simply be dropped.
    wrapper->newValue(30.0f);
    EXPECT_EQ(cancels, 0) << "reaching the end is no cancel";
}

TEST_F(DownloadDialogTest, AFirstReportOfAHundredClosesTheDialog)
{
    wrapper->show([this] { ++cancels; });
    // No event turns are served before the check: the wrapper gives up its dialog within the call
    // itself, even when no smaller value came first.
    wrapper->newValue(100.0f);
    EXPECT_EQ(wrapper->dialog(), nullptr);
}

TEST_F(DownloadDialogTest, CancellingRunsTheCallbackOnceAfterTheClickAndClosesTheDialog)
{
    wrapper->show([this] { ++cancels; });
    // The callback is deferred to the event loop, as the zero right after the click shows. It may
    // therefore destroy the wrapper or the dialog without pulling the button away from under its
    // own click handler.
    switchButton(wrapper->dialog(), "Abbrechen")->click();
    EXPECT_EQ(cancels, 0) << "only after the click has been handled";
    serveTurns();
    EXPECT_EQ(cancels, 1);
    wrapper->newValue(40.0f);
    EXPECT_EQ(wrapper->dialog(), nullptr) << "a closed dialog takes no values";
}

TEST_F(DownloadDialogTest, AWrapperThatGoesClosesItsOpenDialogFirst)
{
    wrapper->show([this] { ++cancels; });
    QPointer<QUVbasicDialog> dialog(wrapper->dialog());
    // Assigning a new wrapper drops the fixture's reference to the old one while its dialog is
    // open. Closing the dialog this way is not the person's choice, so the cancel callback stays
    // silent.
    wrapper = DownloadAndUnpackSetupForProductSwitch::create();
    serveTurns();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "closed";
    EXPECT_EQ(cancels, 0);
}

// ---- the notice ----

TEST_F(DownloadDialogTest, TheVersionSwitchNoticeShowsItsThreeTexts)
{
    // This fixture has no state machine, so the view gets a bus of its own, declared before the
    // view and thus still alive when the view goes.
    application::EventBus bus(50);
    SwitchVersionView view(*objects, bus);
    QStringList texts;
    for (QLabel* label : {view.form().label_5, view.form().label_2, view.form().label_6})
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Die korrekte Version des quvenal Varnisks wird vorbereitet ...",
                                  "Bitte haben Sie ein wenig Geduld.",
                                  QString::fromUtf8("Das Varnisk bitte nicht schließen.")}));
    EXPECT_EQ(view.width(), 340);
    EXPECT_TRUE(view.findChildren<QPushButton*>().isEmpty()) << "nothing to click";
    // A null pixmap would mean that the label shows no picture, for instance because its resource
    // was not found.
    EXPECT_FALSE(view.form().label_3->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(view.form().label_4->pixmap(Qt::ReturnByValue).isNull());
}

// The main window's sheet names its light face for every page; the notice's heading and its
// plea keep the bold face there, as the waiting view's rows do.
TEST_F(VersionSwitchTest, TheNoticeKeepsItsBoldAndLightFacesInTheMainWindow)
{
    enter(SwitchEvent::create(sessionOf(14)));
    SwitchVersionView* view = window->findChild<SwitchVersionView*>();
    ASSERT_NE(view, nullptr);
    const struct {
        QLabel* label;
        const char* family;
        bool bold;
    } cases[] = {{view->form().label_5, "Interstate-Bold", true},
                 {view->form().label_2, "Interstate-Bold", true},
                 {view->form().label_6, "Interstate-Light", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        // Fonts from a style sheet are applied when a widget is polished, which normally happens
        // on its first show. The window is not shown in this test, so without this call font()
        // could still report the face from before the sheet.
        c.label->ensurePolished();
        EXPECT_EQ(c.label->font().family().toStdString(), c.family);
        EXPECT_EQ(c.label->font().bold(), c.bold);
        EXPECT_EQ(c.label->font().pixelSize(), 14);
    }
}

// ---- screenshots ----

const char* const cVersionSwitchScreenshotChild = "MELKO_VERSION_SWITCH_SCREENSHOT_CHILD";

TEST(VersionSwitchScreenshots, UnderAWindowManager)
{
    // The child process inherits the variable, and this check keeps it from starting a further
    // child should the test run there as well.
    if (std::getenv(cVersionSwitchScreenshotChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("VersionSwitchTest.ScreenshotsInTheChild",
                                                    cVersionSwitchScreenshotChild),
              0);
}

TEST_F(VersionSwitchTest, ScreenshotsInTheChild)
{
    // The test needs a real window manager and therefore skips itself in an ordinary run. The
    // parent test above names it by its full name, so renaming one requires changing the other.
    if (!std::getenv(cVersionSwitchScreenshotChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QString folder = test_support::screenshotFolder("version_switch_screenshots");
    window->show();
    enter(SwitchEvent::create(sessionOf(14)));
    SwitchVersionView* view = window->findChild<SwitchVersionView*>();
    ASSERT_NE(view, nullptr);
    const auto inWindow = [&](QWidget* widget, const QPoint& at) { return widget->mapTo(window.get(), at); };
    // Serves twice: the grab is repeated until this point has the frame's colour, and the same
    // point is then checked in the final picture. The small offset keeps it inside the frame's
    // corner.
    const QPoint upperFrame = inWindow(view->form().frame, QPoint(3, 3));
    const QImage viewShot = test_support::settledGrab(
        window.get(), [&](const QImage& shot) { return shot.pixelColor(upperFrame) == QColor(247, 247, 247); });
    ASSERT_TRUE(viewShot.save(folder + "/version_switch_view.png"));
    EXPECT_EQ(viewShot.size(), QSize(340, 580));
    EXPECT_EQ(viewShot.pixelColor(upperFrame), QColor(247, 247, 247)) << "the upper frame";
    EXPECT_EQ(viewShot.pixelColor(inWindow(view->form().frame_2, QPoint(3, 3))), QColor(255, 255, 255))
        << "the white page below";
    const QPoint tick = inWindow(view->form().label_3, QPoint(10, 10));
    EXPECT_GT(viewShot.pixelColor(tick).green(), 120) << "the green tick";
    EXPECT_TRUE(window->findChild<QPushButton*>("pushButtonSettings")->isHidden());

    // The empty search result moves the state on to its download, which opens the dialog that the
    // second picture shows.
    answer({});
    QUVbasicDialog* dialog = openDownloadDialog();
    ASSERT_NE(dialog, nullptr);
    updates->requests.back().progress(50, 100);
    serveTurns();
    QProgressBar* bar = dialog->findChild<QProgressBar*>();
    // The two points lie at a quarter and at three quarters of the width, well to either side of
    // the edge at 50 percent. In a bar 200 pixels wide they are at 50 and 150, with the edge at
    // 100, so their colours must differ.
    const QPoint filled = bar->mapTo(dialog, QPoint(bar->width() / 4, bar->height() / 2));
    const QPoint empty = bar->mapTo(dialog, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    const QImage dialogShot = test_support::settledGrab(
        dialog, [&](const QImage& shot) { return shot.pixelColor(filled) != shot.pixelColor(empty); });
    ASSERT_TRUE(dialogShot.save(folder + "/download_dialog_halfway.png"));
    EXPECT_EQ(bar->value(), 50);
    EXPECT_NE(dialogShot.pixelColor(filled), dialogShot.pixelColor(empty)) << "half the bar is filled";
    EXPECT_EQ(dialogShot.pixelColor(3, 3), QColor(247, 247, 247)) << "the dialog's background";
    EXPECT_NE(switchButton(dialog, "Abbrechen"), nullptr);
}

} // namespace


#include "version_switch_test.moc"
