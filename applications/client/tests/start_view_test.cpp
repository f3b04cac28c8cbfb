// The customer's start screen offscreen: the model's normalisation, look-ups and their states;
// the form's widgets, validators and sizes; the session field's feedback, entering a support case
// (product generation, waiting for the owning company, the session password with its growing
// pause, automatic entering), the presets of connect IDs, computers without ad-hoc sessions, the
// terms notice, tabs and closing; the ad-hoc start-screen state on a real state machine. Screenshots
// of the start screen in the main window under Xvfb with openbox.
#include "app_elements/SharedAppElements.h"
#include "applet/AdHoc_StartScreenState.h"
#include "doubles/ConfigurationDouble.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/SingleEndView.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/StartView.h"
#include "private/MelkoApplication.h"
#include "private/PerformSleep.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"
#include "support/ClientObjectsTest.h"
#include "support/ConsoleLog.h"
#include "support/FocusEdge.h"
#include "support/InquiryDouble.h"
#include "support/LocalComputerDouble.h"
#include "support/ScriptedRpc.h"
#include "support/SettledGrab.h"
#include "support/UserDoubles.h"
#include "support/ViewTurns.h"
#include "support/WindowManagerRerun.h"
#include "support/WindowWithoutDefault.h"
#include "time/TestClock.h"
#include "LibraryLifetime.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>
#include <QValidator>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using application::AppEvent;
using application::dm::CompanyAccount;
using application::dm::Inquiry;
using test_support::serveTurns;

// Names the environment variable that splits the screenshots into two processes. The parent test
// hands it to rerunUnderWindowManager and skips itself where it is set, and ScreenshotsInTheChild
// skips itself where it is not. Both tests must read the same name: with two different names the
// child run would skip its body, and the screenshots would silently not be taken.
const char* const cStartViewScreenshotChild = "MELKO_START_VIEW_SCREENSHOT_CHILD";
// The border colours are written without blanks because the tests strip the blanks from the style
// sheet before they search it. The screenshot test checks the same three colours as hex values on
// real pixels: #a1cf00 is 161,207,0, #c92f06 is 201,47,6 and #f0aa00 is 240,170,0. A change of
// colour has to be made in both notations.
const char* const cStartViewGreen = "rgb(161,207,0)";
const char* const cStartViewRed = "rgb(201,47,6)";
const char* const cStartViewOrange = "rgb(240,170,0)";
const char* const cStartViewInvalidText = "Die von Ihnen eingegebene Fernwartungs-ID ist ungültig.";
const char* const cStartViewValidText = "Fernwartungs-ID gültig";

// A number of eight digits that carries the given product generation.
std::string startViewSessionNumber(const std::string& digits, unsigned int major = 15)
{
    // The default generation 15 equals the product version that StartViewTest installs, so such a
    // number can be joined here, while 14 leads to the switch of generation. The tests key their
    // records by the returned string and type that same string, and do not fall back on the digits
    // they passed in.
    return application::dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId(digits, major);
}

// The server's records as the start screen's look-ups find them; each answer on a later turn,
// or held back until the test lets it go.
struct StartViewRecords {
    // The key is the bare number, as name() of the identity gives it, without the "SessionName~"
    // part that getSessionName() shows. A key that is absent, or an entry holding an empty
    // pointer, is answered as not existing.
    std::map<std::string, SmartPtr<Inquiry>> cases;      // by session number
    std::map<std::string, SmartPtr<CompanyAccount>> owners; // by session number
    std::map<std::string, SmartPtr<CompanyAccount>> companies; // by company ID
    // The counters go up with each call of the look-up, also when nothing is found or the answer
    // is held back. The tests compare the difference across one step, because making a view and
    // going online start look-ups of their own.
    int caseLookups = 0;
    int ownerLookups = 0;
    int companyLookups = 0;
    // Read at the moment of the look-up. Clearing it lets later look-ups through but does not free
    // the answers already held; for that releaseOwners() is needed.
    bool holdOwners = false;
    // Each entry carries the owner as it was found when the look-up came in. A company added to
    // `owners` afterwards does not change a held answer: a look-up made while `owners` was empty
    // still fails on release.
    std::vector<std::function<void()>> heldOwners;
    // The support requests filed, with the company they went to; a refusal fails them.
    std::vector<std::pair<std::string, StartViewSupportRequest>> filed;
    // Copied when the request is filed, so changing it between the request and its answer has no
    // effect on that answer. NoError lets the creation succeed.
    hx::ErrorID creationRefusal = hx::NoError;

    // Letting an answer go only posts it, so the turns served at the end are what bring it to the
    // model. The list is emptied before those turns run: a look-up restarted by an answer may add
    // to it again while `holdOwners` is still set. The tests therefore clear that flag first, so
    // that restarted look-ups are answered directly.
    void releaseOwners()
    {
        // No callback of the model runs inside this loop, since each held function merely posts to
        // the current thread. The vector is therefore not changed while it is being walked.
        for (const auto& answer : heldOwners)
            answer();
        heldOwners.clear();
        serveTurns();
    }
};

// Answers the start screen's look-ups from shared records. Each view or model owns its own object
// of this class, but all of one test point to the same StartViewRecords, so the test can change
// the records after a view was made and the next look-up sees the change.
class ScriptedLookups : public StartViewLookups {
public:
    explicit ScriptedLookups(std::shared_ptr<StartViewRecords> records) : mRecords(std::move(records)) {}

    // Takes the record at the time of the call and delivers it on a later turn. A test that
    // changes `cases` after typing has to restart the look-ups, for instance with
    // updateViewModel(), before the view learns of it.
    void findInquiry(const application::dm::SessionNameIdentity& name, const Found<Inquiry>& success,
                     const Failure& failure) override
    {
        ++mRecords->caseLookups;
        later(find(mRecords->cases, name.name()), success, failure);
    }
    void findCompanyOfInquiryOwner(const application::dm::SessionNameIdentity& name,
                                   const Found<CompanyAccount>& success, const Failure& failure) override
    {
        // The owner is counted and looked up before the hold is considered, so a held look-up
        // shows in `ownerLookups` at once and keeps the result of this moment.
        ++mRecords->ownerLookups;
        const SmartPtr<CompanyAccount> owner = find(mRecords->owners, name.name());
        if (!mRecords->holdOwners)
            return later(owner, success, failure);
        // The function captures copies of the owner and of both callbacks and calls the static
        // later(), so it does not depend on this look-up object still being there when the test
        // releases it.
        mRecords->heldOwners.push_back([owner, success, failure] { later(owner, success, failure); });
    }
    void findCompanyAccount(const application::dm::CompanyAccountNameIdentity& name,
                            const Found<CompanyAccount>& success, const Failure& failure) override
    {
        ++mRecords->companyLookups;
        later(find(mRecords->companies, name.name()), success, failure);
    }
    // Files the request first and answers on a later turn, so a view is observed with its request
    // still out. The logged-on user is not recorded. A refused request is filed too: the test of
    // the failed creation counts two entries after two refused attempts.
    void createInquiryByClient(const application::dm::CompanyAccountNameIdentity& company,
                               const SmartPtr<application::dm::LoggedOnUser>&, const StartViewSupportRequest& request,
                               const Found<Inquiry>& success, const Failure& failure) override
    {
        mRecords->filed.emplace_back(company.name(), request);
        // A local copy lets the posted function work without this object or the records. A value
        // other than NoError is passed on to the failure callback as the reason.
        const hx::ErrorID refusal = mRecords->creationRefusal;
        hx::threading::post2current(hx::delegate::makeFunctorBox([refusal, success, failure] {
            if (refusal)
                failure(refusal);
            else
                success(SmartPtr<Inquiry>(new test_support::InquiryDouble));
        }));
    }

private:
    // Gives an empty pointer for an unknown key, which later() turns into a failure. That one
    // convention lets the cases, the owners and the companies share both helpers.
    template <class T>
    static SmartPtr<T> find(const std::map<std::string, SmartPtr<T>>& records, const std::string& key)
    {
        const auto found = records.find(key);
        return found == records.end() ? SmartPtr<T>() : found->second;
    }
    // Posts the answer to the current thread instead of calling back inside the look-up. The
    // caller thus returns before any answer arrives, and a test can type a second number or press
    // Return in between. Without this delay the tests of stale answers would have nothing to
    // observe. An empty hit becomes hx_DoesNotExists, the reason the log test searches for.
    template <class T> static void later(const SmartPtr<T>& hit, const Found<T>& success, const Failure& failure)
    {
        hx::threading::post2current(hx::delegate::makeFunctorBox([hit, success, failure] {
            if (hit)
                success(hit);
            else
                failure(hx::hx_DoesNotExists);
        }));
    }

    std::shared_ptr<StartViewRecords> mRecords;
};

// The session-log events emitted, with their texts.
class StartViewLogEvents : public hx::delegate::CallBack {
public:
    // The event hub lives in the client objects of the base class and is destroyed after this
    // receiver, which is a member of the derived fixture. Disconnecting here, before `events` is
    // destroyed, keeps the hub from calling into an object that is half gone.
    ~StartViewLogEvents() override { disconnect_all(); }
    void onEvent(const application::dm::LogEvent& event) { events.push_back(event); }
    std::vector<application::dm::LogEvent> events;
};

// Builds a case that hasOpenInquiry() accepts: not closed, and with the sync state 3. The look-up
// test shows both ways to lose that, close() and the sync state 1. With a password given,
// "Starten" asks for it before it joins.
SmartPtr<test_support::InquiryDouble> startViewOpenCase(const std::string& password = std::string())
{
    SmartPtr<test_support::InquiryDouble> found(new test_support::InquiryDouble);
    found->setSyncState(3);
    found->password(password);
    return found;
}

// With `termsActive` the start screen shows the terms notice, and a join writes the acceptance of
// the terms after the "participant added" event. The default leaves both out, so tests that expect
// a single log event use it.
SmartPtr<CompanyAccount> startViewCompany(const std::string& name, bool termsActive = false)
{
    SmartPtr<CompanyAccount> account(new CompanyAccount);
    account->namedByUser(name);
    account->AGBsAreActive(termsActive);
    return account;
}

// The services the start screen reaches: an RPC service whose connection the test switches.
struct StartViewServices {
    // Starts offline, so a test that needs the server has to call goOnline() or set `connected`
    // itself. The members below are already made when this body runs, because their initialisers
    // come before it, and the repository gets the same RPC object that the test keeps switching.
    StartViewServices()
    {
        rpc->connected = false;
        services->registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
    }
    std::unique_ptr<service::ServiceRepository> services{new service::ServiceRepository};
    SmartPtr<test_support::ScriptedRpc> rpc{new test_support::ScriptedRpc};
};

// The client's doubles over those services, with the product version 15.0, the session-log hub
// and a logged-on user on the local computer; the look-ups answer from `records`.
class StartViewTest : protected StartViewServices, public test_support::ClientObjectsTest {
protected:
    // The order of the base classes matters: StartViewServices comes first, so `services` exists
    // when its pointer is handed to ClientObjectsTest, and it is destroyed last, after the client
    // objects that use it.
    StartViewTest() : ClientObjectsTest("start view test", services.get())
    {
        SmartPtr<application::dm::ProductVersion> version(new application::dm::ProductVersion);
        // Generation 15 is what startViewSessionNumber() encodes by default. If one of the two is
        // changed alone, "Starten" hands the default numbers over to another generation and the
        // tests that expect a join see none.
        version->set(melko::VersionInfo(15, 0, 0, 0));
        put(version);
        // The type is registered before the next statement asks for its instance, whose hub then
        // reports to `logEvents`.
        objects->localRepository().creator().registerType<application::dm::LogEventService>();
        objects->instance<application::dm::LogEventService>()->logEvent().connect(&logEvents,
                                                                                   &StartViewLogEvents::onEvent);
        // The user whose display name the "participant added" event must carry, and whom the
        // start-screen state tests compare with the participant of the case.
        computer->loggedOnUser = user;
    }

    // Makes a view without a parent, with look-ups on the shared records, and serves the turns its
    // construction left behind. The tests read the events posted at the start, such as the stored
    // connect ID, right after this returns. The view is not shown, so they ask isHidden() or
    // isVisibleTo() about its labels instead of isVisible().
    std::unique_ptr<StartView> makeView()
    {
        std::unique_ptr<StartView> view(
            new StartView(*objects, bus, nullptr, std::unique_ptr<StartViewLookups>(new ScriptedLookups(records))));
        serveTurns();
        return view;
    }
    // Serves no turns, unlike makeView(), so a model test decides itself when the first answers
    // arrive.
    std::unique_ptr<StartViewModel> makeModel()
    {
        return std::unique_ptr<StartViewModel>(
            new StartViewModel(*objects, std::unique_ptr<StartViewLookups>(new ScriptedLookups(records))));
    }

    // Switches both places that tell of the connection, the connection state and the RPC service,
    // so that they do not contradict each other, and then lets the views react. A view that
    // already exists restarts its look-ups at this point. The state stays for the rest of the
    // test, so a test with online and offline rows sets it in each row.
    void goOnline(bool online)
    {
        connection->set(online ? application::dm::ONLINE : application::dm::OFFLINE, hx::NoError);
        rpc->setConnected(online);
        serveTurns();
    }

    // Online, a fresh view, and the number typed into it.
    std::unique_ptr<StartView> onlineViewWithTyped(const std::string& number)
    {
        // Going online comes first, so the look-ups that typing starts run while connected. An
        // unknown number is then shown as invalid at once instead of staying undecided.
        goOnline(true);
        auto view = makeView();
        typeInto(sessionField(*view), QString::fromStdString(number));
        return view;
    }

    // Gives null when no such child exists. The tests of the late request page rely on that to
    // show that the page has not been built yet; elsewhere the result is used unchecked, so a
    // renamed widget ends the test run there.
    template <class W> static W* child(QWidget& view, const char* name) { return view.findChild<W*>(name); }
    static QLineEdit* sessionField(QWidget& view) { return child<QLineEdit>(view, "lineEditRemoteSupportId"); }
    static QPushButton* startButton(QWidget& view) { return child<QPushButton>(view, "pushButtonStartRemoteSupport"); }

    // Types the text key by key, as the customer would: the field's validator sees each key.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        // The events go straight to the field, so it needs neither to be shown nor to have the
        // focus. The key code of a letter is that of its capital, as Qt numbers its keys, while
        // the text keeps the case: "s" arrives as Key_S with the text "s", and the validator
        // judges the text.
        for (const QChar c : text) {
            int key = c == ' ' ? int(Qt::Key_Space) : int(Qt::Key_unknown);
            if (c.isLetterOrNumber())
                key = c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
        // Turns are served once, after the last key. The look-ups started by the earlier keys are
        // then all answered together, and the field must settle on the state of the whole text.
        serveTurns();
    }
    // Serves turns only after the key has been handled. Whatever the field decides on Return is
    // decided with the look-up answers that had arrived before this call.
    static void pressReturn(QLineEdit* field)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        serveTurns();
    }

    // Attends of the case so far.
    static size_t attends(const SmartPtr<test_support::InquiryDouble>& found) { return found->calls.size(); }

    // Keeps the order of emission, so comparing with a list also checks that the participant is
    // added before the terms are accepted.
    std::vector<application::dm::LogID> logIds() const
    {
        std::vector<application::dm::LogID> ids;
        for (const auto& event : logEvents.events)
            ids.push_back(event.id);
        return ids;
    }

    // Windows shown after the given list was taken (a prompt, the terms).
    static QWidget* newWindow(const QWidgetList& before)
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (!before.contains(widget) && widget->isVisible())
                return widget;
        return nullptr;
    }

    // Looks up the newest event by its number and then checks its payload type with the cast. A
    // missing event or another payload type fails the test and yields a default value instead of
    // stopping it. Calls inside a test macro need a second pair of parentheses, since the macro
    // would split its arguments at the comma between N and P.
    template <int N, class P> P payloadOf(const char* what)
    {
        auto* event = dynamic_cast<AppEvent<N, P>*>(poster.findNewestOf(static_cast<application::AppEventName>(N)));
        EXPECT_NE(event, nullptr) << what;
        return event ? event->template get<0>() : P();
    }

    SmartPtr<test_support::TestLoggedOnUser> user{new test_support::TestLoggedOnUser};
    std::shared_ptr<StartViewRecords> records{new StartViewRecords};
    StartViewLogEvents logEvents;
    application::EventBus bus{50};
    // Declared after `bus`, because it is built on the bus's address and has to be destroyed
    // before it.
    application::EventBusEndpoint poster{&bus, 20};
};

// The log goes to the captured standard output from before the runtime starts.
struct StartViewLogFirst {
    // A base class of its own, because bases are built in the order they are named: as a member of
    // StartViewLoggedTest the log would be created only after StartViewTest had set everything up.
    test_support::ConsoleLog log;
};
// The log must stay the first base, since the second one starts the client objects whose output is
// to be captured.
class StartViewLoggedTest : public StartViewLogFirst, public StartViewTest {};

// ---- model ----

struct StartViewNormalisedCase {
    const char* typed;
    const char* stored; // the identity, "" for none
    // The expected difference of the look-up counter for this row alone, not a running total.
    int lookups;        // restarts of the three look-ups
};

// The rows run in order against one model, so each result depends on the row before. "12345678"
// after "S 1234 5678" stores the same identity and still counts one look-up. The last row counts
// none, because "SInquiry~7" has already left nothing stored.
TEST_F(StartViewTest, TheModelStoresTheNormalisedNumberAndIdAndRestartsItsLookUpsOnEveryEdit)
{
    auto model = makeModel();
    const StartViewNormalisedCase sessions[] = {
        {"S 1234 5678", "SessionName~12345678", 1},
        {"12345678", "SessionName~12345678", 1}, // the same number again restarts too
        {"s12", "SessionName~12", 1},
        {"123", "SessionName~123", 1},
        {"SInquiry~7", "", 1},   // a type part of its own would address another kind of record
        {"", "", 0},             // nothing held, nothing typed: nothing follows
    };
    for (const StartViewNormalisedCase& c : sessions) {
        // The counter is read again directly after the edit without serving a turn, as the
        // look-ups are started inside setSessionName() and not later.
        const int before = records->caseLookups;
        model->setSessionName(c.typed);
        EXPECT_EQ(model->getSessionName(), c.stored) << c.typed;
        EXPECT_EQ(records->caseLookups - before, c.lookups) << c.typed;
    }
    // The same chain for the company: "12345" is no company ID and replaces the stored 123456789
    // by the empty name, which is one change and one look-up. "12346" and "F" then find the name
    // already empty and start nothing. Reordering these rows would change the expected counts.
    const StartViewNormalisedCase companies[] = {
        {"F 123 456 789", "CompanyAccountName~123456789", 1},
        {"123456789", "CompanyAccountName~123456789", 1},
        {"12345", "", 1}, // no company ID: the empty name, once
        {"12346", "", 0},
        {"F", "", 0},
    };
    for (const StartViewNormalisedCase& c : companies) {
        const int before = records->companyLookups;
        model->setCompanyName(c.typed);
        EXPECT_EQ(model->getCompanyName(), c.stored) << c.typed;
        EXPECT_EQ(records->companyLookups - before, c.lookups) << c.typed;
    }
    // Covers all session rows at once: the owner's counter kept pace with the case's, also for the
    // row whose text was rejected.
    EXPECT_EQ(records->ownerLookups, records->caseLookups) << "every restart asks for the owner too";
}

struct StartViewLookupCase {
    const char* name;
    std::string number;
    bool connected;
    // Each number adds one step when the case is built: 0 leaves the records empty, 2 closes the
    // open case, and 3 lowers its sync state.
    int caseState; // 0 none, 1 open, 2 closed, 3 not in sync
    StartViewModel::LookupState state;
    bool open;
    // Whether the failed look-up must leave one line in the log. Only the well-formed unknown
    // number looked up while connected is recorded.
    bool recorded;
};

// Each row gets a fresh model and empty records, so that nothing found in one row can carry into
// the next. The well-formed number without a case is run both connected and offline: the failure
// callback is the same in both rows, and the connection alone decides between InquiryNotFound and
// NothingKnown.
TEST_F(StartViewLoggedTest, TheLookUpStateTellsFoundFromUnknownOnlyForWellFormedNumbersWhileConnected)
{
    const std::string number = startViewSessionNumber("12345678");
    const StartViewLookupCase cases[] = {
        {"unknown, connected", number, true, 0, StartViewModel::InquiryNotFound, false, true},
        {"unknown, offline", number, false, 0, StartViewModel::NothingKnown, false, false},
        {"seven digits, connected", "1234567", true, 0, StartViewModel::NothingKnown, false, false},
        {"open case", number, true, 1, StartViewModel::InquiryFound, true, false},
        {"closed case", number, true, 2, StartViewModel::InquiryFound, false, false},
        {"case not in sync", number, true, 3, StartViewModel::InquiryFound, false, false},
    };
    for (const StartViewLookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        records->cases.clear();
        if (c.caseState) {
            auto found = startViewOpenCase();
            if (c.caseState == 2)
                found->close();
            if (c.caseState == 3)
                found->setSyncState(1);
            records->cases[c.number] = found;
        }
        // Set directly instead of through goOnline(), because no model exists yet that would have
        // to hear of the change.
        rpc->connected = c.connected;
        auto model = makeModel();
        // Throws away what was written before, so the text taken after the look-up belongs to this
        // row.
        log.take();
        model->setSessionName(c.number);
        serveTurns();
        const std::string written = log.take();
        EXPECT_EQ(model->lookupState(), c.state);
        EXPECT_EQ(model->hasOpenInquiry(), c.open);
        size_t lines = 0;
        // Counts every occurrence by searching on from one character past the last hit. A plain
        // check that the text occurs would also pass if both the case look-up and the owner
        // look-up wrote the line, and exactly one is allowed.
        for (size_t at = written.find("Invalid SessionID, due to hx_DoesNotExists"); at != std::string::npos;
             at = written.find("Invalid SessionID, due to hx_DoesNotExists", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.recorded ? 1u : 0u) << written;
        if (c.recorded) {
            // The line has to name the start view's source path, so a reader of the log can tell
            // which part of the client reported the failed look-up.
            EXPECT_NE(written.find("applications/client/src/presentation/UI/StartView"), std::string::npos) << written;
        }
    }
    log.stop();
}

// Both look-ups are under way when the turns are served: the first would find an open case, the
// second, with seven digits, finds none. If the model took whatever arrives, it would hold the
// case of a number that is no longer typed.
TEST_F(StartViewTest, AnAnswerForAnEarlierNumberIsDropped)
{
    const std::string number = startViewSessionNumber("12345678");
    records->cases[number] = startViewOpenCase();
    auto model = makeModel();
    model->setSessionName(number);
    model->setSessionName(number.substr(0, 7)); // before the first answer has arrived
    serveTurns();
    EXPECT_FALSE(model->getInquiry()) << "the case of the earlier number is not taken";
    EXPECT_EQ(model->getSessionName(), "SessionName~" + number.substr(0, 7));
}

// ---- form ----

TEST_F(StartViewTest, TheFormIsBuiltAsItsTableSays)
{
    auto view = makeView();
    EXPECT_EQ(view->objectName(), "StartView");
    EXPECT_EQ(view->minimumSize(), QSize(340, 350));
    EXPECT_EQ(view->maximumWidth(), 340);
    EXPECT_EQ(view->sizeHint().height(), 336);
    // The two size hints must agree, so a layout that asks for either one gets the height of the
    // page shown.
    EXPECT_EQ(view->minimumSizeHint(), view->sizeHint());
    EXPECT_EQ(child<QStackedWidget>(*view, "stackedWidget")->currentIndex(), 0);
    EXPECT_EQ(child<QStackedWidget>(*view, "stackedWidget_2")->currentIndex(), 0);
    EXPECT_EQ(sessionField(*view)->size(), QSize(120, 30));
    EXPECT_EQ(sessionField(*view)->maxLength(), 12);
    EXPECT_EQ(sessionField(*view)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(startButton(*view)->size(), QSize(120, 26));
    EXPECT_EQ(startButton(*view)->text(), "Starten");
    EXPECT_EQ(startButton(*view)->toolTip(), "Tritt der Fernwartung bei");
    EXPECT_FALSE(startButton(*view)->isEnabled());
    // "Starten" is the default button although it is disabled while the field is empty; both
    // properties are checked because enabling it later must not have to change the default.
    EXPECT_TRUE(startButton(*view)->isDefault());
    EXPECT_FALSE(child<QPushButton>(*view, "pushButtonRequestSupport")->isEnabled());
    EXPECT_EQ(child<QPushButton>(*view, "pushButtonRequestSupport")->text(), "Erstellen");
    EXPECT_EQ(child<QLabel>(*view, "labelRAIDCorrect")->size(), QSize(20, 14));
    EXPECT_EQ(child<QFrame>(*view, "frame")->size(), QSize(340, 33));
    EXPECT_EQ(child<QLabel>(*view, "pushButtonRemoteSupport_2")->text(), "Fernwartung");
    EXPECT_EQ(child<QPushButton>(*view, "pushButtonSupportRequest_2")->text(), "Support-Anfrage");
    EXPECT_EQ(child<QLabel>(*view, "label_2")->text(), "Fernwartungs-ID");
    EXPECT_TRUE(child<QLabel>(*view, "labelInputHint")->text().startsWith("Bitte geben Sie die von Ihrem Supporter"));
    EXPECT_EQ(child<QLabel>(*view, "label_15")->text(), "Firmen-ID");
    for (const char* hint : {"labelClientCompanyHint", "labelClientNameHint", "labelClientPhoneHint"}) {
        EXPECT_EQ(child<QLabel>(*view, hint)->text(), "Pflichtfeld");
        EXPECT_TRUE(child<QLabel>(*view, hint)->isHidden()) << hint;
    }
    EXPECT_EQ(child<QPushButton>(*view, "pushButtonCreateSupportRequest")->size(), QSize(94, 26));
    EXPECT_EQ(child<QPushButton>(*view, "pushButtonAbortSupportRequest")->toolTip(), "Abbruch und zurück");
    EXPECT_TRUE(startButton(*view)->testAttribute(Qt::WA_LayoutUsesWidgetRect));
    EXPECT_EQ(sessionField(*view)->font().pixelSize(), 16);
    EXPECT_EQ(startButton(*view)->font().pixelSize(), 14);
}

struct StartViewValidatorCase {
    const char* text;
    // True for intermediate input as well, so a beginning such as "S 12" counts as typeable
    // although it is no whole number yet.
    bool acceptable; // typeable (intermediate or complete)
};

// A screen reader names each field by the caption beside it and each icon button by its tool
// tip: the session number is the first thing the customer is asked for.
TEST_F(StartViewTest, EachFieldAndIconButtonHasTheNameAScreenReaderReads)
{
    auto view = makeView();
    // The settings button belongs to the main window and not to the start view, so the table names
    // for each widget the parent to search in.
    MainView window(*objects, bus, nullptr);
    const struct {
        QWidget* in;
        const char* widget;
        const char* name;
    } cases[] = {
        {view.get(), "lineEditRemoteSupportId", "Fernwartungs-ID"},
        {view.get(), "lineEditCompanyId", "Firmen-ID"},
        {view.get(), "lineEditClientCompany", "Firma*"},
        {view.get(), "lineEditClientName", "Name*"},
        {view.get(), "lineEditClientPhone", "Telefon*"},
        {view.get(), "textEditSupportRequest", "Support-Anfrage"},
        {&window, "pushButtonSettings", "Öffnet das Einstellungsmenü"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget);
        auto* widget = c.in->findChild<QWidget*>(c.widget);
        ASSERT_NE(widget, nullptr);
        // The name is read through Qt's accessibility interface, as a screen reader gets it, and
        // not from a property of the widget. A caption that is only placed next to a field,
        // without being tied to it, would not pass.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), c.name);
    }
}

TEST_F(StartViewTest, TheFieldsTakeOnlyDigitsBlanksAndALeadingCapitalLetter)
{
    auto view = makeView();
    const auto check = [](QLineEdit* field, const std::vector<StartViewValidatorCase>& cases) {
        for (const StartViewValidatorCase& c : cases) {
            // validate() takes its text by reference and may change it, so each row gets a copy of
            // its own.
            QString text(c.text);
            int position = 0;
            EXPECT_EQ(field->validator()->validate(text, position) != QValidator::Invalid, c.acceptable) << c.text;
        }
    };
    // The limits are checked from both sides: twelve characters pass and thirteen do not. A small
    // letter, a letter behind a digit and a second capital are refused, since the field takes one
    // capital at the front at most.
    check(sessionField(*view), {{"S1234 5678", true}, {"S 12", true}, {"123456789012", true}, {"1234567890123", false},
                                {"s1234", false}, {"1S", false}, {"12a", false}, {"SS", false}});
    // The company field is longer, to take the grouped form: "F 123 456 7890" has 14 characters
    // and passes, and with one more digit it has 15 and is refused.
    check(child<QLineEdit>(*view, "lineEditCompanyId"),
          {{"F 123 456 789", true}, {"F 123 456 7890", true}, {"F 123 456 78901", false}, {"f123", false},
           {"1F", false}, {"F-1", false}});

    // The keys "a" and the small "s" are refused one by one while the keys around them are taken,
    // so S, 1, 2, 3 and the blank remain.
    typeInto(sessionField(*view), "S12a3 s");
    EXPECT_EQ(sessionField(*view)->text(), "S123 ") << "refused keys leave no trace";
}

// ---- the session field and "Starten" ----

struct StartViewFieldCase {
    const char* name;
    std::string typed;
    bool online;
    int caseState; // 0 none, 1 open, 2 closed
    bool enabled;
    const char* message;
    // The colour expected behind "border-color:" in the style sheet once its blanks are removed.
    const char* border;
    bool tick;
};

// The colour tells certainty. Green needs an open case. Red needs either a text that can be no
// number, as nine digits, which is known offline too, or a well-formed number the connected server
// does not have. All else stays orange without a message: an unknown number offline, a number
// still too short, and a case that is closed.
TEST_F(StartViewTest, TheSessionFieldShowsGreenWithTickRedWithMessageOrOrange)
{
    const std::string number = startViewSessionNumber("12345678");
    const StartViewFieldCase cases[] = {
        {"open case", number, true, 1, true, "", cStartViewGreen, true},
        {"nine digits offline", "123456789", false, 0, false, cStartViewInvalidText, cStartViewRed, false},
        {"nine digits online", "123456789", true, 0, false, cStartViewInvalidText, cStartViewRed, false},
        {"unknown online", number, true, 0, false, cStartViewInvalidText, cStartViewRed, false},
        {"unknown offline", number, false, 0, false, "", cStartViewOrange, false},
        {"seven digits online", "1234567", true, 0, false, "", cStartViewOrange, false},
        {"closed case", number, true, 2, false, "", cStartViewOrange, false},
    };
    // The resource is checked first, so that a tick image that cannot be loaded is reported here
    // and not as a wrong label in the rows further down.
    const QImage tick = QPixmap(":/client/check_green.png").toImage();
    ASSERT_FALSE(tick.isNull());
    for (const StartViewFieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        records->cases.clear();
        if (c.caseState) {
            auto found = startViewOpenCase();
            if (c.caseState == 2)
                found->close();
            // Keyed by the typed text, which is the encoded number in each row that has a case.
            records->cases[c.typed] = found;
        }
        goOnline(c.online);
        auto view = makeView();
        typeInto(sessionField(*view), QString::fromStdString(c.typed));
        EXPECT_EQ(startButton(*view)->isEnabled(), c.enabled);
        EXPECT_EQ(child<QLabel>(*view, "labelWrongSessionId")->text(), QString(c.message));
        EXPECT_TRUE(sessionField(*view)->styleSheet().remove(' ').contains(QString("border-color:") + c.border))
            << sessionField(*view)->styleSheet().toStdString();
        const QPixmap shown = child<QLabel>(*view, "labelRAIDCorrect")->pixmap(Qt::ReturnByValue);
        // The pictures are compared by content as images, so any picture other than the tick fails
        // the rows that expect one. An empty label counts as no tick.
        EXPECT_EQ(!shown.isNull() && shown.toImage() == tick, c.tick);
        // A screen reader in the field hears what the border and the tick show.
        const auto heard = [](QWidget* widget, QAccessible::Text part) {
            return QAccessible::queryAccessibleInterface(widget)->text(part).toStdString();
        };
        EXPECT_EQ(heard(sessionField(*view), QAccessible::Description), c.message);
        EXPECT_EQ(heard(child<QLabel>(*view, "labelRAIDCorrect"), QAccessible::Name), c.tick ? cStartViewValidText : "");
    }
    // One digit too many, then taken back: the message goes from what a screen reader hears as
    // it goes from the line once the ID is found.
    records->cases.clear();
    // The other direction: the nine-digit text is refused without the server, and taking back the
    // last digit leaves the number of an open case. The description read aloud has to be cleared
    // just as the line of text is, or a screen reader would go on reporting an error for a valid
    // number.
    records->cases[number] = startViewOpenCase();
    goOnline(true);
    auto view = makeView();
    typeInto(sessionField(*view), QString::fromStdString(number) + "9");
    const auto description = [&] {
        return QAccessible::queryAccessibleInterface(sessionField(*view))->text(QAccessible::Description).toStdString();
    };
    ASSERT_EQ(description(), cStartViewInvalidText);
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(sessionField(*view), &backspace);
    serveTurns();
    ASSERT_TRUE(child<QLabel>(*view, "labelWrongSessionId")->text().isEmpty());
    EXPECT_EQ(description(), "");
}

TEST_F(StartViewTest, APastedNumberWithALineBreakTabOrNoBreakSpaceIsStillTheNumber)
{
    const std::string number = startViewSessionNumber("12345678");
    const QString digits = QString::fromStdString(number);
    records->cases[number] = startViewOpenCase();
    goOnline(true);
    // The break, the tab and the no-break space are what copying from a mail or a web page adds.
    // The third text combines two of them: a no-break space after the second digit and a carriage
    // return with a line feed at the end.
    for (const QString& pasted :
         {digits + "\n", digits + "\t", digits.left(2) + QChar(0x00A0) + digits.mid(2) + "\r\n"}) {
        SCOPED_TRACE(pasted.toStdString());
        auto view = makeView();
        // insert() brings the whole text in at once, as a paste does, and the validator judges the
        // result as a whole. If it refused the white space, the customer would be left with an
        // empty field, hence the check that the text is there unchanged.
        sessionField(*view)->insert(pasted);
        serveTurns();
        ASSERT_EQ(sessionField(*view)->text(), pasted) << "the field lets the white space through";
        EXPECT_TRUE(startButton(*view)->isEnabled());
        EXPECT_TRUE(child<QLabel>(*view, "labelWrongSessionId")->text().isEmpty());
    }
}

// The number is typed while offline, where not finding it proves nothing, and is not touched
// again. The change to red must come from the look-ups that the connection itself restarts.
TEST_F(StartViewTest, AnUnknownNumberTypedOfflineTurnsRedOnceTheServerIsReachable)
{
    const std::string number = startViewSessionNumber("87654321");
    auto view = makeView();
    typeInto(sessionField(*view), QString::fromStdString(number));
    EXPECT_TRUE(child<QLabel>(*view, "labelWrongSessionId")->text().isEmpty());
    const int before = records->caseLookups;
    goOnline(true);
    EXPECT_GT(records->caseLookups, before) << "the connection restarts the look-ups";
    EXPECT_EQ(child<QLabel>(*view, "labelWrongSessionId")->text(), cStartViewInvalidText);
    EXPECT_TRUE(sessionField(*view)->styleSheet().remove(' ').contains(QString("border-color:") + cStartViewRed));
}

// The case object exists from the start but is missing in the records, so the first Return meets a
// disabled button and must neither join nor hand over to another generation. After the case is
// added, updateViewModel() repeats the look-up, and the same key now joins.
TEST_F(StartViewTest, ReturnInTheSessionFieldStartsOnlyWhileStartenIsEnabled)
{
    const std::string number = startViewSessionNumber("12345678");
    auto found = startViewOpenCase();
    records->owners[number] = startViewCompany("Muster GmbH");
    auto view = onlineViewWithTyped(number);
    pressReturn(sessionField(*view));
    EXPECT_EQ(attends(found), 0u);
    EXPECT_EQ(poster.findNewestOf(application::SWITCH_PRODUCT_GENERATION), nullptr);

    records->cases[number] = found;
    view->updateViewModel();
    serveTurns();
    ASSERT_TRUE(startButton(*view)->isEnabled());
    pressReturn(sessionField(*view));
    EXPECT_EQ(attends(found), 1u);
    EXPECT_EQ(logIds(), std::vector<application::dm::LogID>{application::dm::LOG_SESSION_PARTICIPANT_ADDED});
}

// The start screen stays until the computer has taken the case, a moment after "Starten": a
// double click, a Return after the click or a second Return joins the case once and writes one
// "participant added" (and one terms acceptance) into its session log. A join the server refused
// may be tried again.
TEST_F(StartViewTest, StartenPressedAgainWhileTheJoinIsUnderWayJoinsOnce)
{
    const std::string number = startViewSessionNumber("12345678");
    auto found = startViewOpenCase();
    records->cases[number] = found;
    records->owners[number] = startViewCompany("Muster GmbH", true);
    auto view = onlineViewWithTyped(number);
    ASSERT_TRUE(startButton(*view)->isEnabled());
    startButton(*view)->click();
    startButton(*view)->click();
    pressReturn(sessionField(*view));
    serveTurns();
    EXPECT_EQ(attends(found), 1u);
    EXPECT_EQ(logIds(), (std::vector<application::dm::LogID>{application::dm::LOG_SESSION_PARTICIPANT_ADDED,
                                                              application::dm::LOG_SESSION_PARTICIPANT_ACCEPTED_AGB}));

    // A refused join has to end the state that blocks further presses. Turns are served after the
    // first click, so the refusal has arrived before the second one. The case replaces the earlier
    // one under the same number, and the new view looks it up afresh.
    auto refused = startViewOpenCase();
    refused->refusal = hx::sl_TimeOut;
    records->cases[number] = refused;
    auto again = onlineViewWithTyped(number);
    startButton(*again)->click();
    serveTurns();
    startButton(*again)->click();
    serveTurns();
    EXPECT_EQ(attends(refused), 2u) << "a refused join is tried again";
}

TEST_F(StartViewTest, ANewNumberNeverJoinsTheCaseOfTheNumberBeforeIt)
{
    const std::string first = startViewSessionNumber("12345678");
    const std::string second = startViewSessionNumber("87654321");
    auto found = startViewOpenCase();
    records->cases[first] = found;
    records->owners[first] = startViewCompany("Muster GmbH");
    records->owners[second] = startViewCompany("Muster GmbH");
    auto view = onlineViewWithTyped(first);
    ASSERT_TRUE(startButton(*view)->isEnabled());
    // Typed over the first in one edit, Return before the look-ups of the second have answered.
    sessionField(*view)->selectAll();
    // A single key event that carries the whole second number as its text replaces the selection
    // in one edit. Typing it digit by digit would pass through shorter texts, each of which
    // restarts the look-ups.
    QKeyEvent overwrite(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromStdString(second));
    QApplication::sendEvent(sessionField(*view), &overwrite);
    // Blanks are removed before comparing, so the check does not depend on whether the field
    // groups the digits.
    ASSERT_EQ(sessionField(*view)->text().remove(' ').toStdString(), second);
    // Sent before any turn is served. At this moment the last answer the model received is the
    // case of the first number, and taking it would put the customer into the wrong session.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(sessionField(*view), &press);
    serveTurns();
    EXPECT_EQ(attends(found), 0u);
    EXPECT_FALSE(startButton(*view)->isEnabled()) << "the second number has no case";
}

// The case has a password and its owner is known, so all that a join needs is there. The handover
// must still come first: generation 14 against the installed 15 posts the switch with the full
// identity, and neither a prompt nor a join follows.
TEST_F(StartViewTest, ANumberOfAnotherGenerationIsHandedToTheAppletAndNeverJoined)
{
    const std::string number = startViewSessionNumber("12345678", 14);
    auto found = startViewOpenCase("geheim");
    records->cases[number] = found;
    records->owners[number] = startViewCompany("Muster GmbH");
    auto view = onlineViewWithTyped(number);
    const QWidgetList before = QApplication::topLevelWidgets();
    startButton(*view)->click();
    serveTurns();
    EXPECT_EQ((payloadOf<application::SWITCH_PRODUCT_GENERATION, std::string>("the switch")), "SessionName~" + number);
    EXPECT_EQ(attends(found), 0u);
    EXPECT_EQ(newWindow(before), nullptr) << "no password prompt";
}

// The case is found at once, while the look-up of its company is held, so "Starten" is enabled
// before everything a join needs has arrived. The press must be remembered and carried out when
// the company comes, or dropped when its look-up fails.
TEST_F(StartViewTest, StartenBeforeTheCompanyArrivesJoinsWhenItArrivesAndAFailedLookUpEndsTheAttempt)
{
    const std::string number = startViewSessionNumber("12345678");
    auto found = startViewOpenCase();
    records->cases[number] = found;
    records->owners[number] = startViewCompany("Muster GmbH", true);
    records->holdOwners = true;
    auto view = onlineViewWithTyped(number);
    startButton(*view)->click();
    serveTurns(100);
    EXPECT_EQ(attends(found), 0u) << "waits for the company";
    // Cleared before the release, so that look-ups started by the arriving answer are not held in
    // their turn.
    records->holdOwners = false;
    records->releaseOwners();
    EXPECT_EQ(attends(found), 1u) << "joined without a further click";
    EXPECT_EQ(logIds(), (std::vector<application::dm::LogID>{application::dm::LOG_SESSION_PARTICIPANT_ADDED,
                                                              application::dm::LOG_SESSION_PARTICIPANT_ACCEPTED_AGB}))
        << "under the terms notice, Starten accepts the terms";

    ASSERT_FALSE(logEvents.events.empty());
    // The first event names the participant by the display name of the logged-on user, as its one
    // parameter.
    EXPECT_EQ(logEvents.events[0].parameters, std::vector<std::string>{user->displayName()});

    // The owner cannot be found: the attempt ends, and a company found later joins nothing.
    records->owners.clear();
    // With the owners emptied, the look-up held from here on carries an empty result, and
    // releasing it is the failure. The owner added afterwards is found by the next refresh, but
    // the press from before the failure must no longer count: the case keeps the one join of the
    // first half.
    records->holdOwners = true;
    auto again = makeView();
    typeInto(sessionField(*again), QString::fromStdString(number));
    startButton(*again)->click();
    records->holdOwners = false;
    records->releaseOwners();
    records->owners[number] = startViewCompany("Muster GmbH");
    again->updateViewModel();
    serveTurns();
    EXPECT_EQ(attends(found), 1u);
}

TEST_F(StartViewLoggedTest, TheSessionPasswordPassesOnlyExactlyAfterAGrowingPauseAndNeverReachesTheLog)
{
    const std::string number = startViewSessionNumber("12345678");
    // The character outside ASCII at the end checks that the password survives the way through the
    // input field. The part before it doubles as a wrong entry, because a comparison that stops at
    // the shorter text would accept it.
    const std::string password = "Gehe1m€";
    auto found = startViewOpenCase(password);
    records->cases[number] = found;
    records->owners[number] = startViewCompany("Muster GmbH");
    auto view = onlineViewWithTyped(number);
    const QWidgetList before = QApplication::topLevelWidgets();
    startButton(*view)->click();
    serveTurns();
    QWidget* prompt = newWindow(before);
    ASSERT_NE(prompt, nullptr) << "the password prompt";
    EXPECT_EQ(prompt->windowTitle(), "Passwortabfrage");
    QPushButton* ok = nullptr;
    // The button is found by its caption, as the prompt is searched from outside.
    for (QPushButton* button : prompt->findChildren<QPushButton*>())
        if (button->text() == "OK")
            ok = button;
    ASSERT_NE(ok, nullptr);
    // Fills the field and presses "OK", which does nothing while the button is disabled. Each
    // entry must therefore wait until the pause after the previous one is over.
    const auto enter = [&](const std::string& typed) {
        prompt->findChild<QLineEdit*>("input")->setText(QString::fromStdString(typed));
        ok->click();
        serveTurns(50);
    };
    // The pause reads the frozen process clock; "OK" is freed by a timer once it has passed.
    const auto okFreed = [&] { return test_support::serveUntil([&] { return ok->isEnabled(); }, 5000); };
    // With the clock frozen the pauses pass only when the test moves it, which allows a check one
    // millisecond before the end of a pause. advance() counts microseconds, so 1000 * 1000 is the
    // one second that ends the pause after the first wrong entry.
    hx::time::test_clock::freeze(true);
    enter("Gehe1m");
    EXPECT_TRUE(prompt->isVisible()) << "a prefix is wrong";
    bool retryShown = false;
    for (QLabel* label : prompt->findChildren<QLabel*>())
        retryShown = retryShown || label->text().contains("Das Passwort für diese Fernwartung ist falsch");
    EXPECT_TRUE(retryShown);
    hx::time::test_clock::advance(1000 * 1000);
    ASSERT_TRUE(okFreed());
    enter(password + "x");
    EXPECT_TRUE(prompt->isVisible()) << "a longer text is wrong";
    // The second pause is twice the first. After 1999 ms the button has to be disabled still,
    // although turns are served long enough for a timer to free it; the further 1000 microseconds
    // make it 2 s, and the button comes free.
    hx::time::test_clock::advance(1999 * 1000);
    serveTurns(50);
    EXPECT_FALSE(ok->isEnabled()) << "no entry can be confirmed within the pause of 2 s after the second wrong entry";
    hx::time::test_clock::advance(1000);
    ASSERT_TRUE(okFreed());
    enter(password);
    hx::time::test_clock::freeze(false);
    EXPECT_EQ(attends(found), 1u);
    // Searching for the common beginning covers the two wrong entries as well as the right one,
    // since all three contain it.
    const std::string written = log.stop();
    EXPECT_EQ(written.find("Gehe1m"), std::string::npos) << "no password in the log";
}

// The password was asked for one case: once that case closed, or a second start handed over
// another number, the prompt closes, so that it neither takes the other case's password for a
// wrong one (with its growing pause) nor joins anything. The same number handed over again keeps
// it open for its case.
TEST_F(StartViewTest, APasswordJoinsOnlyTheCaseItWasAskedForWhileThatIsStillOpen)
{
    const std::string first = startViewSessionNumber("12345678");
    const std::string second = startViewSessionNumber("87654321");
    enum class Change { OtherNumber, SameNumber, CaseClosed };
    const struct {
        const char* name;
        Change change;
        bool staysOpen;
    } rows[] = {
        {"another number handed over", Change::OtherNumber, false},
        {"the case closed", Change::CaseClosed, false},
        {"the same number handed over", Change::SameNumber, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so the events of an earlier row would otherwise be taken for
        // a join in this one.
        logEvents.events.clear();
        auto asked = startViewOpenCase("pwA");
        auto other = startViewOpenCase("pwB");
        records->cases[first] = asked;
        records->cases[second] = other;
        records->owners[first] = startViewCompany("Muster GmbH");
        records->owners[second] = startViewCompany("Muster GmbH");
        auto view = onlineViewWithTyped(first);
        const QWidgetList before = QApplication::topLevelWidgets();
        startButton(*view)->click();
        serveTurns();
        // The prompt may be deleted when it closes. The guarded pointer then turns null, and the
        // checks below can ask both whether it exists and whether it is visible.
        QPointer<QWidget> prompt = newWindow(before);
        ASSERT_TRUE(prompt) << "the password prompt";
        if (row.change == Change::CaseClosed)
            asked->close();
        else
            view->tryPresetConnectionID(row.change == Change::OtherNumber ? second : first);
        serveTurns(50);
        EXPECT_EQ(prompt && prompt->isVisible(), row.staysOpen);
        // The second condition ends the row also when the prompt is gone although it should have
        // stayed, because the lines after the branch use it. Deleting the closed prompt, or null,
        // clears it away before the next row looks for new windows.
        if (!row.staysOpen || !prompt) {
            EXPECT_EQ(attends(asked), 0u);
            EXPECT_EQ(attends(other), 0u);
            EXPECT_TRUE(logEvents.events.empty());
            delete prompt.data();
            continue;
        }
        prompt->findChild<QLineEdit*>("input")->setText("pwA");
        for (QPushButton* button : prompt->findChildren<QPushButton*>())
            if (button->text() == "OK")
                button->click();
        serveTurns(50);
        EXPECT_EQ(attends(asked), 1u) << "the prompt still joins its own case";
    }
}

TEST_F(StartViewTest, AProcessStartedForTheNumberEntersItOnceByItself)
{
    const std::string number = startViewSessionNumber("12345678");
    auto found = startViewOpenCase();
    records->cases[number] = found;
    records->owners[number] = startViewCompany("Muster GmbH");
    // Both settings name the number, so the view has it in its field and is told to enter it
    // without a press of "Starten". The services are online before the view is made, and the test
    // itself touches no button.
    config->autoConnectSession = number;
    config->defaultConnectId = number;
    goOnline(true);
    auto view = makeView();
    serveTurns();
    EXPECT_EQ(attends(found), 1u);
    // A change of the case and a refresh of the view are two occasions on which the automatic
    // entering might run again. The customer may have left the case by then, so the count has to
    // stay at one.
    found->notifyChange();
    view->updateViewModel();
    serveTurns();
    EXPECT_EQ(attends(found), 1u) << "later refreshes join nothing again";
}

// The stored ID goes two ways: it is posted on the bus as it was stored, blanks included, and it
// fills the field. Emptying the setting is what makes it a single use, and the second view shows
// that: it posts an empty ID and its field stays empty.
TEST_F(StartViewTest, TheStoredConnectIdIsPostedOnceAndFillsTheFieldItBelongsTo)
{
    config->defaultConnectId = "S 1234 5678";
    config->preferredCompany = "123456789";
    auto view = makeView();
    EXPECT_EQ((payloadOf<application::CONNECT_TO_EVENT, std::string>("the stored ID")), "S 1234 5678");
    EXPECT_EQ(config->defaultConnectId, "") << "used once";
    EXPECT_EQ(sessionField(*view)->text(), "S 1234 5678");
    EXPECT_EQ(view->sessionIdentity(), "SessionName~12345678");
    EXPECT_EQ(child<QLineEdit>(*view, "lineEditCompanyId")->text().toStdString(), "F 123 456 789");
    EXPECT_EQ(view->viewModel().getCompanyName(), "CompanyAccountName~123456789");

    auto empty = makeView();
    EXPECT_EQ((payloadOf<application::CONNECT_TO_EVENT, std::string>("an empty ID")), "");
    EXPECT_TRUE(sessionField(*empty)->text().isEmpty());

    const struct {
        const char* id;
        const char* session;
        const char* company;
        int tab;
    } presets[] = {
        {"F123456789", "", "F123456789", 0},
        {"F 987 654 3210", "", "F 987 654 3210", 0},
        {"F 987 654 321 0", "", "F 123 456 789", 1}, // longer than the field takes: dropped
        {"S 1111 2222", "S 1111 2222", "F 123 456 789", 0},
        {"<b>1</b>", "", "F 123 456 789", 1}, // neither: dropped
        {"SessionName~1", "", "F 123 456 789", 1},
    };
    for (const auto& preset : presets) {
        auto presetView = makeView();
        // The request tab is brought forward first. A preset that is taken turns back to index 0,
        // and one that is dropped leaves index 1, so the tab alone tells whether the ID was
        // accepted.
        child<QStackedWidget>(*presetView, "stackedWidget")->setCurrentIndex(1);
        presetView->tryPresetConnectionID(preset.id);
        EXPECT_EQ(sessionField(*presetView)->text(), preset.session) << preset.id;
        EXPECT_EQ(child<QLineEdit>(*presetView, "lineEditCompanyId")->text(), preset.company) << preset.id;
        EXPECT_EQ(child<QStackedWidget>(*presetView, "stackedWidget")->currentIndex(), preset.tab)
            << "a preset shows the \"Fernwartung\" tab: " << preset.id;
    }
}

// The columns that hold the field's text as painted: dark pixels, the first and one past the last.
std::pair<int, int> startViewInkColumns(QLineEdit* field)
{
    const QImage picture = field->grab().toImage();
    int first = picture.width(), end = 0;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (qGray(picture.pixel(x, y)) < 160) {
                first = std::min(first, x);
                end = x + 1;
            }
    return {first, end};
}

// The company ID as the tray hands it over, grouped with blanks, in both lengths, and the session
// number in its display form: each shows whole and centred in its 120-pixel field, in
// the largest font up to 16 pixels that lets it.
TEST_F(StartViewTest, AGroupedIdShowsWholeInItsField)
{
    const struct {
        const char* id;
        const char* field;
    } ids[] = {
        {"F 123 456 789", "lineEditCompanyId"},
        {"F 987 654 3210", "lineEditCompanyId"},
        {"12 34 56 78", "lineEditRemoteSupportId"},
    };
    for (const auto& preset : ids) {
        auto view = makeView();
        view->tryPresetConnectionID(preset.id);
        QLineEdit* field = child<QLineEdit>(*view, preset.field);
        ASSERT_EQ(field->text(), preset.id);
        EXPECT_EQ(field->size(), QSize(120, 30));
        EXPECT_LE(field->font().pixelSize(), 16);
        const auto ink = startViewInkColumns(field);
        // The width the same text needs in the font the field has chosen. The painted width may
        // fall short of it by four pixels at most, less than a digit takes at these sizes.
        const int whole = QFontMetrics(field->font()).boundingRect(field->text()).width();
        // Anti-aliased edges may fall under the threshold; a text cut at the edge misses a glyph.
        EXPECT_GE(ink.second - ink.first, whole - 4) << preset.id << ": the text is painted whole";
        // Compares the margin on the left with the one on the right: ink from column 10 to column
        // 110 in a field of 120 leaves ten on either side. A text too long for the field would
        // lose its margins unevenly or be cut.
        EXPECT_NEAR(ink.first, field->width() - ink.second, 3) << preset.id << ": centred";
    }
    auto view = makeView();
    QLineEdit* company = child<QLineEdit>(*view, "lineEditCompanyId");
    typeInto(company, "F 123");
    EXPECT_EQ(company->font().pixelSize(), 16) << "a short entry keeps the full size";
}

// The page for ad-hoc sessions is taken out of the stack and not merely hidden, so the request
// page moves from index 1 to index 0. Code that finds the request page by its number would be
// wrong on such a computer.
TEST_F(StartViewTest, AComputerWithoutAdHocSessionsShowsOnlyTheRequestPage)
{
    computer->adHocForbidden = true;
    auto view = makeView();
    auto* pages = child<QStackedWidget>(*view, "stackedWidget");
    auto* tab = child<QPushButton>(*view, "pushButtonRemoteSupport");
    EXPECT_EQ(pages->count(), 1);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>(*view, "pageRequestSupport"));
    EXPECT_FALSE(tab->isEnabled());
    EXPECT_TRUE(tab->text().isEmpty());
    // The inner stack is moved to the case input while the request page sits at index 0, and the
    // view still asks for 336. Once ad-hoc sessions are allowed again the page is back at index 1,
    // and the same inner page makes it 440.
    child<QStackedWidget>(*view, "stackedWidget_2")->setCurrentIndex(1);
    EXPECT_EQ(view->sizeHint().height(), 336) << "the request page is at index 0 now";

    computer->adHocForbidden = false;
    // The view learns of the permission through the computer's change notice. It puts the tab back
    // but leaves the customer on the page he is on.
    computer->notifyChange();
    serveTurns();
    EXPECT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>(*view, "pageRequestSupport")) << "the page is not changed back";
    EXPECT_TRUE(tab->isEnabled());
    EXPECT_EQ(tab->text(), "Fernwartung");
    EXPECT_EQ(view->sizeHint().height(), 440) << "the case-input page";
}

// Every widget of the view as the customer meets it, by class and name, sorted, and the Tab chain
// through the view from the session field.
std::vector<std::string> startViewFingerprint(QWidget& view)
{
    std::vector<std::string> rows;
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        std::string row = std::string(widget->metaObject()->className()) + " " + widget->objectName().toStdString() +
                          " in " + widget->parentWidget()->objectName().toStdString();
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text();
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            text = field->text() + " " + (field->validator() ? "validated" : "free");
        // Covers what a late build could easily miss: tool tip, spoken name, hidden and enabled
        // state, font, layout attribute, focus policy and style sheet. The parent's name is part
        // of the row, so a widget that has landed on the wrong page is noticed too.
        row += " [" + text.toStdString() + "] " + widget->toolTip().toStdString() + " " +
               widget->accessibleName().toStdString() + " hidden " + std::to_string(widget->isHidden()) +
               " enabled " + std::to_string(widget->isEnabled()) + " font " + widget->font().family().toStdString() +
               " " + std::to_string(widget->font().pixelSize()) + " rect " +
               std::to_string(widget->testAttribute(Qt::WA_LayoutUsesWidgetRect)) + " focus " +
               std::to_string(widget->focusPolicy()) + " {" + widget->styleSheet().toStdString() + "}";
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    QWidget* first = view.findChild<QWidget*>("lineEditRemoteSupportId");
    std::string chain = "Tab:";
    // The focus chain is a ring through the whole window, so widgets outside the view are passed
    // over, and the walk ends when the next one would be the first again.
    for (QWidget* next = first; next; next = next->nextInFocusChain()) {
        if (view.isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus))
            chain += " " + next->objectName().toStdString();
        if (next->nextInFocusChain() == first)
            break;
    }
    rows.push_back(chain);
    return rows;
}

// Inside a window the request page is built on the turn after the window's first show, as one
// built at once has it; a company ID handed over, or a computer without ad-hoc sessions, builds
// it at once.
TEST_F(StartViewTest, InsideAWindowTheRequestPageComesOnTheTurnAfterTheFirstShowOrWhenNeeded)
{
    config->preferredCompany = "123456789";
    records->companies["123456789"] = startViewCompany("Muster");
    // Gives the view a parent window, which is what makes it put off the request page. In each use
    // the window is declared before the view, so the view goes first at the end of the test and
    // the window no longer has it as a child to delete.
    const auto inWindow = [this](QWidget& window) {
        auto view = std::make_unique<StartView>(
            *objects, bus, nullptr, std::unique_ptr<StartViewLookups>(new ScriptedLookups(records)), &window);
        serveTurns();
        return view;
    };
    QWidget window;
    // A Tab stop of the window made before the view, as the header's settings button.
    QPushButton settings(&window);
    settings.setObjectName("settings");
    auto view = inWindow(window);
    EXPECT_EQ(child<QWidget>(*view, "pageRequestSupport"), nullptr) << "not before the show";
    EXPECT_EQ(child<QStackedWidget>(*view, "stackedWidget")->count(), 1);
    // Another process changes the preferred company while the window waits hidden in the tray.
    config->preferredCompany = "987654321";
    window.show();
    EXPECT_EQ(child<QWidget>(*view, "pageRequestSupport"), nullptr) << "not in the show";
    std::string chain;
    // Walks until the window's own button, which was made before the view and follows the view's
    // widgets in the ring. The focus policy is all that is asked, so the disabled "Starten"
    // appears in this chain although Tab would skip it.
    for (QWidget* next = child<QWidget>(*view, "lineEditRemoteSupportId"); next != &settings;
         next = next->nextInFocusChain())
        if (next->focusPolicy() & Qt::TabFocus)
            chain += next->objectName().toStdString() + " ";
    EXPECT_EQ(chain, "lineEditRemoteSupportId pushButtonStartRemoteSupport pushButtonSupportRequest_2 ")
        << "the Tab order before the page";
    // The page may appear only from here on: it was absent directly after show(), and this turn
    // builds it.
    serveTurns();
    ASSERT_NE(child<QWidget>(*view, "pageRequestSupport"), nullptr);
    EXPECT_TRUE(child<QPushButton>(*view, "pushButtonRequestSupport")->isEnabled()) << "the preferred company's";
    EXPECT_EQ(child<QLineEdit>(*view, "lineEditCompanyId")->text().toStdString(), "F 123 456 789")
        << "the company the view acts for, read when it was made";
    // Put back so that the next view is made with the same preferred company as the first.
    // Otherwise the two would differ in their company field and could not be compared.
    config->preferredCompany = "123456789";

    // The preferred company's ID handed over again: the same form, built before the show.
    QWidget handedWindow;
    auto handed = inWindow(handedWindow);
    // The ID concerns a field on the request page, so the page has to be built now, before the
    // window is ever shown. This view serves as the pattern of a page built at once.
    handed->tryPresetConnectionID("F 123 456 789");
    ASSERT_NE(child<QWidget>(*handed, "pageRequestSupport"), nullptr);
    handedWindow.show();
    serveTurns();
    const std::vector<std::string> built = startViewFingerprint(*view), builtAtOnce = startViewFingerprint(*handed);
    // Stops here when the counts differ, since the loop below reads both lists with one index.
    ASSERT_EQ(built.size(), builtAtOnce.size());
    for (size_t row = 0; row < built.size(); ++row)
        EXPECT_EQ(built[row], builtAtOnce[row]);

    computer->adHocForbidden = true;
    QWidget forbiddenWindow;
    auto forbidden = inWindow(forbiddenWindow);
    EXPECT_EQ(child<QStackedWidget>(*forbidden, "stackedWidget")->currentWidget(),
              child<QWidget>(*forbidden, "pageRequestSupport"));
    computer->adHocForbidden = false;

    // A click of "Support-Anfrage" that comes before the turn after the show.
    QWidget clickedWindow;
    auto clicked = inWindow(clickedWindow);
    clickedWindow.show();
    // Emitted before any turn has been served since show(), so the page put off to the next turn
    // is needed earlier. The handler has to build it itself and then turn to it.
    Q_EMIT child<QPushButton>(*clicked, "pushButtonSupportRequest_2")->released();
    ASSERT_NE(child<QWidget>(*clicked, "pageRequestSupport"), nullptr);
    EXPECT_EQ(child<QStackedWidget>(*clicked, "stackedWidget")->currentWidget(),
              child<QWidget>(*clicked, "pageRequestSupport"));
}

TEST_F(StartViewTest, TabsPostTheirEventsAndClosingPosts1001AndKeepsTheView)
{
    auto view = makeView();
    view->show();
    Q_EMIT child<QPushButton>(*view, "pushButtonSupportRequest_2")->released();
    serveTurns();
    EXPECT_EQ(child<QStackedWidget>(*view, "stackedWidget")->currentIndex(), 1);
    ASSERT_NE(poster.newestEvent(), nullptr);
    // The company is the last thing posted, after the event that names the page. A receiver that
    // handles the events in order therefore first knows the page and then whose name to show. With
    // no company ID entered the event carries a null company.
    EXPECT_EQ(poster.newestEvent()->name(), application::CURRENT_COMPANY_ACCOUNT);
    EXPECT_NE(poster.findNewestOf(application::ENTER_SHOW_START_REQUEST_SUPPORT), nullptr);
    EXPECT_EQ((payloadOf<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>("a company")).get(), nullptr);

    Q_EMIT child<QPushButton>(*view, "pushButtonRemoteSupport")->released();
    serveTurns();
    EXPECT_EQ(child<QStackedWidget>(*view, "stackedWidget")->currentIndex(), 0);
    EXPECT_EQ(poster.newestEvent()->name(), application::CURRENT_COMPANY_ACCOUNT);
    EXPECT_NE(poster.findNewestOf(application::ENTER_SHOW_START_REMOTE_SUPPORT), nullptr);

    // Closing is only a request here: the view posts the event and stays visible, and whoever
    // receives the event decides what becomes of it.
    view->close();
    serveTurns();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(poster.newestEvent()->name(), application::CLOSE_VIEW_EVENT);
    // hide() tells whether it changed anything: true for the visible view, false when called
    // again.
    EXPECT_TRUE(view->hide());
    EXPECT_FALSE(view->hide());
}

TEST_F(StartViewTest, TheTermsNoticeNamesTheCompanyAsTextAndItsLinkOpensTheTerms)
{
    const std::string number = startViewSessionNumber("12345678");
    records->cases[number] = startViewOpenCase();
    // Its own name may hold a control that turns the text after it: it turns nothing of the sentence.
    // The record may carry a NUL, after which nothing belongs to the name.
    records->owners[number] = startViewCompany(std::string("<b>Muster</b> & Co\u202E") + '\0' + "verborgen", true);
    // The unnamed view lives to the end of this statement, which is long enough to read the policy
    // of its empty label.
    EXPECT_EQ(child<QLabel>(*makeView(), "labelAGBLinks")->focusPolicy(), Qt::NoFocus)
        << "no Tab stop while empty";
    auto view = onlineViewWithTyped(number);
    auto* notice = child<QLabel>(*view, "labelAGBLinks");
    EXPECT_TRUE(notice->text().startsWith("Klicken Sie auf 'Starten' und akzeptieren Sie somit die <a"))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->focusPolicy() & Qt::TabFocus) << "Tab reaches its link";
    EXPECT_TRUE(notice->text().contains("Open_AGBs"));
    EXPECT_TRUE(notice->text().contains("#ffaa00"));
    EXPECT_TRUE(notice->text().endsWith(QString::fromUtf8(" von \u2068&lt;b&gt;Muster&lt;/b&gt; &amp; Co[U+202E]\u2069.")))
        << notice->text().toStdString();
    EXPECT_TRUE(child<QLabel>(*view, "labelInputHint")->isHidden());
    const QWidgetList before = QApplication::topLevelWidgets();
    // The link text is deliberately another one than the notice contains, as the handler opens the
    // terms for whatever link is reported.
    Q_EMIT notice->linkActivated("anything");
    serveTurns();
    QWidget* terms = newWindow(before);
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->windowTitle(), "Allgemeine Geschäftsbedingungen");
}

// ---- the support request tab ----

class SupportRequestTest : public StartViewTest {
protected:
    // A view on the request tab with the company ID typed.
    std::unique_ptr<StartView> requestViewWithTyped(const std::string& companyId)
    {
        auto view = makeView();
        Q_EMIT child<QPushButton>(*view, "pushButtonSupportRequest_2")->released();
        serveTurns();
        // A preferred company of an earlier request may be filled in already.
        companyField(*view)->clear();
        typeInto(companyField(*view), QString::fromStdString(companyId));
        return view;
    }
    // On the case-input page of a known company.
    std::unique_ptr<StartView> caseInputView()
    {
        records->companies["123456789"] = startViewCompany("Muster");
        auto view = requestViewWithTyped("123456789");
        createButton(*view)->click();
        serveTurns();
        return view;
    }
    static QLineEdit* companyField(QWidget& view) { return child<QLineEdit>(view, "lineEditCompanyId"); }
    static QPushButton* createButton(QWidget& view) { return child<QPushButton>(view, "pushButtonRequestSupport"); }
    static QPushButton* sendButton(QWidget& view) { return child<QPushButton>(view, "pushButtonCreateSupportRequest"); }
    static QPushButton* abortButton(QWidget& view) { return child<QPushButton>(view, "pushButtonAbortSupportRequest"); }
    static int innerPage(QWidget& view) { return child<QStackedWidget>(view, "stackedWidget_2")->currentIndex(); }
    static bool bordered(QLineEdit* field, const char* colour)
    {
        return field->styleSheet().remove(' ').contains(QString("border-color:") + colour);
    }
    // Sets the texts directly, without key events, since the tests using it are about what is sent
    // and not about how it was typed.
    static void fill(QWidget& view, const char* company, const char* name, const char* phone, const char* text)
    {
        child<QLineEdit>(view, "lineEditClientCompany")->setText(QString::fromUtf8(company));
        child<QLineEdit>(view, "lineEditClientName")->setText(QString::fromUtf8(name));
        child<QLineEdit>(view, "lineEditClientPhone")->setText(QString::fromUtf8(phone));
        child<QTextEdit>(view, "textEditSupportRequest")->setPlainText(QString::fromUtf8(text));
    }
};

// One ID grows key by key through three states: eight digits are too short to be looked up with
// success, the ninth completes the known 123456789, and a tenth makes it 1234567891, which is
// allowed but unknown. The last step shows that tick, colour and button are taken back as well as
// given.
TEST_F(SupportRequestTest, ErstellenIsEnabledWithTickAndGreenOnlyForAResolvedCompanyId)
{
    records->companies["123456789"] = startViewCompany("Muster");
    auto view = requestViewWithTyped("12345678");
    const QImage tick = QPixmap(":/client/check_green.png").toImage();
    const auto tickShown = [&] {
        auto* label = child<QLabel>(*view, "labelCIDCorrect");
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        const bool seen = !shown.isNull() && shown.toImage() == tick;
        // What the tick tells, a screen reader says.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name).toStdString(),
                  seen ? "Firmen-ID gültig" : "");
        return seen;
    };
    EXPECT_FALSE(createButton(*view)->isEnabled());
    EXPECT_FALSE(tickShown());
    EXPECT_TRUE(bordered(companyField(*view), cStartViewOrange));
    typeInto(companyField(*view), "9");
    EXPECT_TRUE(createButton(*view)->isEnabled());
    EXPECT_TRUE(tickShown());
    EXPECT_TRUE(bordered(companyField(*view), cStartViewGreen));
    typeInto(companyField(*view), "1");
    EXPECT_FALSE(createButton(*view)->isEnabled()) << "an unknown ID";
    EXPECT_FALSE(tickShown());
    EXPECT_TRUE(bordered(companyField(*view), cStartViewOrange));
}

TEST_F(SupportRequestTest, APastedCompanyIdWithALineBreakOrNoBreakSpaceIsStillFound)
{
    records->companies["123456789"] = startViewCompany("Muster");
    for (const QString& pasted : {QString("123456789\n"), QString("F 123") + QChar(0x00A0) + "456 789"}) {
        SCOPED_TRACE(pasted.toStdString());
        // Typing nothing leaves an empty field on the request tab, into which the text is then
        // inserted in one piece.
        auto view = requestViewWithTyped("");
        companyField(*view)->insert(pasted);
        serveTurns();
        ASSERT_EQ(companyField(*view)->text(), pasted);
        EXPECT_TRUE(createButton(*view)->isEnabled());
    }
}

// Return must follow the state of "Erstellen". For the unknown company nothing may happen, and the
// configuration is checked too, because storing the ID is part of moving on and would otherwise
// offer a wrong company at the next start.
TEST_F(SupportRequestTest, ReturnActsAsErstellenAndMovesOnOnlyForAKnownCompany)
{
    records->companies["123456789"] = startViewCompany("Muster");
    auto view = requestViewWithTyped("987654321");
    pressReturn(companyField(*view));
    EXPECT_EQ(innerPage(*view), 0) << "Erstellen is disabled";
    EXPECT_TRUE(config->getPreferedCompanyAccount().empty());

    companyField(*view)->clear();
    typeInto(companyField(*view), "123456789");
    pressReturn(companyField(*view));
    EXPECT_EQ(innerPage(*view), 1);
    // Stored as bare digits, without the leading letter and the blanks of the display form.
    EXPECT_EQ(config->getPreferedCompanyAccount(), "123456789");
    EXPECT_EQ(view->sizeHint().height(), 440);
    EXPECT_NE(poster.findNewestOf(application::CHANGE_WINDOW_SIZE_TO_BIGGEST), nullptr);
    EXPECT_NE(poster.findNewestOf(application::ENTER_SHOW_INPUT_SUPPORT_REQUEST), nullptr);
    EXPECT_EQ((payloadOf<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>("the company"))->name(),
              "Muster");
}

TEST_F(SupportRequestTest, ANewCompanyIdNeverMovesOnWithTheCompanyOfTheIdBeforeIt)
{
    records->companies["123456789"] = startViewCompany("Muster");
    auto view = requestViewWithTyped("123456789");
    ASSERT_TRUE(createButton(*view)->isEnabled());
    // Typed over the first in one edit, Return before the look-up of the second has answered.
    companyField(*view)->selectAll();
    // One event replaces the whole ID, so between this line and the Return no turn delivers the
    // answer for it. The model must by then have let go of the first company, or the request would
    // be filed with a company the customer no longer names.
    QKeyEvent overwrite(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "987654321");
    QApplication::sendEvent(companyField(*view), &overwrite);
    ASSERT_EQ(companyField(*view)->text().remove(' '), "987654321");
    pressReturn(companyField(*view));
    EXPECT_EQ(innerPage(*view), 0);
    EXPECT_TRUE(config->getPreferedCompanyAccount().empty());
    EXPECT_FALSE(createButton(*view)->isEnabled()) << "the second ID names no company";
}

struct SupportRequestInputCase {
    const char* name;
    const char* company;
    const char* person;
    const char* phone;
    const char* text;
    // Whether the hint beside each field must show. The request text has none of its own, as it
    // may stay empty.
    bool companyHint, nameHint, phoneHint;
    bool sent;
};

TEST_F(SupportRequestTest, OnlyTheEmptyRequiredFieldsAreMarkedAndAnEmptyRequestTextStillSends)
{
    // A field counts as filled when it holds any character, so the row of blanks is sent as it is
    // and its blanks arrive unchanged. The first row shows that one empty field marks itself and
    // not its neighbours, yet holds back the whole request.
    const SupportRequestInputCase cases[] = {
        {"only the name empty", "ACME", "", "0171", "Drucker", false, true, false, false},
        {"all empty", "", "", "", "", true, true, true, false},
        {"blanks count", " ", " ", " ", "", false, false, false, true},
        {"empty request text", "ACME", "Anna", "0171", "", false, false, false, true},
        {"complete", "ACME", "Anna Müller", "0171", "Drucker geht nicht", false, false, false, true},
    };
    for (const SupportRequestInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        records->filed.clear();
        auto view = caseInputView();
        fill(*view, c.company, c.person, c.phone, c.text);
        sendButton(*view)->click();
        serveTurns();
        // Asked relative to the view, because the view is never shown in this test and isVisible()
        // would be false for each label.
        EXPECT_EQ(child<QLabel>(*view, "labelClientCompanyHint")->isVisibleTo(view.get()), c.companyHint);
        EXPECT_EQ(child<QLabel>(*view, "labelClientNameHint")->isVisibleTo(view.get()), c.nameHint);
        EXPECT_EQ(child<QLabel>(*view, "labelClientPhoneHint")->isVisibleTo(view.get()), c.phoneHint);
        EXPECT_TRUE(bordered(child<QLineEdit>(*view, "lineEditClientName"), c.nameHint ? cStartViewRed : "rgb(199,199,196)"));
        // Stops the test when the count is wrong, as the lines below read the first entry.
        ASSERT_EQ(records->filed.size(), c.sent ? 1u : 0u);
        if (!c.sent)
            continue;
        const auto& [company, request] = records->filed.front();
        EXPECT_EQ(company, "123456789");
        EXPECT_EQ(request.company, c.company);
        EXPECT_EQ(request.name, c.person);
        EXPECT_EQ(request.phone, c.phone);
        EXPECT_EQ(request.text, c.text);
        EXPECT_EQ(request.title, "Support-Anfrage");
    }
}

// The request goes out as plain text: a pasted picture would show in the field and arrive as
// a bare replacement character, pasted markup would show in faces the supporter never sees.
TEST_F(SupportRequestTest, APastedOrDroppedPictureOrMarkupReachesTheRequestAsTheTextShown)
{
    const struct {
        const char* name;
        std::function<void(QTextEdit*)> enter;
        const char* sent;
    } ways[] = {
        {"a pasted web page's line",
         [](QTextEdit* field) {
             // On the heap, because the clipboard takes ownership of the data. The dropped data
             // further down lives on the stack, as a drop event only refers to it while it is
             // handled.
             auto* mime = new QMimeData;
             mime->setHtml("Drucker <img src=\":/client/check_green.png\"/> <b>geht</b> nicht");
             // HTML and plain text are offered together, as a browser does. The field has the
             // choice, and the test demands that it takes the plain text even though a rich text
             // edit would prefer the other.
             mime->setText("Drucker geht nicht");
             QApplication::clipboard()->setMimeData(mime);
             field->paste();
         },
         "Drucker geht nicht"},
        {"a dropped web page's picture and word",
         [](QTextEdit* field) {
             QMimeData mime;
             mime.setHtml("<img src=\":/client/check_green.png\"/><b>Fehler</b>");
             mime.setText("Fehler");
             const QPoint at(10, 10);
             // A drop is accepted only after the drag has entered, so both events are sent, and to
             // the viewport, the part of the text edit that receives them.
             QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(field->viewport(), &enter);
             QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(field->viewport(), &drop);
         },
         "Fehler"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        records->filed.clear();
        auto view = caseInputView();
        fill(*view, "ACME", "Anna", "0171", "");
        auto* field = child<QTextEdit>(*view, "textEditSupportRequest");
        way.enter(field);
        EXPECT_FALSE(field->toHtml().contains("<img")) << "the field shows no picture";
        // This is how the text edit writes bold in its HTML, so it would show that the pasted
        // markup was kept as a format even though the text alone looks right.
        EXPECT_FALSE(field->toHtml().contains("font-weight:600")) << "nor a face of the web page";
        sendButton(*view)->click();
        serveTurns();
        ASSERT_EQ(records->filed.size(), 1u);
        EXPECT_EQ(records->filed.front().second.text, way.sent);
    }
}

// A long word pasted into the request held the window at the paste and at every key after it,
// as the field laid it out by words: while it holds one the field wraps anywhere, and the
// request goes out as it was typed.
TEST_F(SupportRequestTest, ALongWordInTheRequestWrapsAnywhereAndGoesOutWhole)
{
    auto view = caseInputView();
    fill(*view, "ACME", "Anna", "0171", "");
    auto* field = child<QTextEdit>(*view, "textEditSupportRequest");
    // Kept for the last check: the wrapping by words must come back once the long word is gone,
    // whatever mode the field was built with.
    const QTextOption::WrapMode byWords = field->wordWrapMode();
    const std::string word(100000, 'W');
    field->setFocus();
    field->insertPlainText(QString::fromStdString("Fehler " + word));
    EXPECT_EQ(field->wordWrapMode(), QTextOption::WrapAnywhere);
    sendButton(*view)->click();
    serveTurns();
    ASSERT_EQ(records->filed.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 100,000
    // characters.
    EXPECT_TRUE(records->filed.front().second.text == "Fehler " + word);
    field->setPlainText("Der Drucker druckt nicht");
    EXPECT_EQ(field->wordWrapMode(), byWords);
}

// The refusal arrives on a later turn, so the state directly after the click is that of a request
// under way. Both buttons are off then: a second click could file the request twice, and leaving
// the page would empty an input whose outcome is still open.
TEST_F(SupportRequestTest, AFailedCreationLeavesTheInputAndTheButtonsUsableAgain)
{
    records->creationRefusal = hx::hx_DoesNotExists;
    auto view = caseInputView();
    fill(*view, "ACME", "Anna", "0171", "Drucker");
    sendButton(*view)->click();
    EXPECT_FALSE(sendButton(*view)->isEnabled()) << "disabled while the request is out";
    EXPECT_FALSE(abortButton(*view)->isEnabled());
    serveTurns();
    EXPECT_TRUE(sendButton(*view)->isEnabled());
    EXPECT_TRUE(abortButton(*view)->isEnabled());
    EXPECT_EQ(child<QLineEdit>(*view, "lineEditClientName")->text(), "Anna");
    EXPECT_EQ(child<QTextEdit>(*view, "textEditSupportRequest")->toPlainText(), "Drucker");
    EXPECT_EQ(innerPage(*view), 1);
    sendButton(*view)->click();
    serveTurns();
    EXPECT_EQ(records->filed.size(), 2u) << "the customer can send again";
}

// The company is left empty on purpose, so that an attempt to send brings up a hint and a red
// border first. Cancelling then has something to clear besides the texts, and the next request
// does not begin with old errors.
TEST_F(SupportRequestTest, AbbrechenEmptiesTheFourInputsAndKeepsTheCompanyId)
{
    auto view = caseInputView();
    fill(*view, "", "Anna", "0171", "Drucker");
    sendButton(*view)->click();
    serveTurns();
    ASSERT_TRUE(child<QLabel>(*view, "labelClientCompanyHint")->isVisibleTo(view.get()));
    abortButton(*view)->click();
    serveTurns();
    EXPECT_EQ(innerPage(*view), 0);
    for (const char* field : {"lineEditClientCompany", "lineEditClientName", "lineEditClientPhone"}) {
        EXPECT_TRUE(child<QLineEdit>(*view, field)->text().isEmpty()) << field;
        EXPECT_TRUE(bordered(child<QLineEdit>(*view, field), "rgb(199,199,196)")) << field;
    }
    EXPECT_TRUE(child<QTextEdit>(*view, "textEditSupportRequest")->toPlainText().isEmpty());
    EXPECT_FALSE(child<QLabel>(*view, "labelClientCompanyHint")->isVisibleTo(view.get()));
    EXPECT_EQ(companyField(*view)->text(), "123456789");
    EXPECT_TRUE(createButton(*view)->isEnabled()) << "the company stays known";
    EXPECT_TRUE(records->filed.empty());
}

// The request page that comes back, by its tab or because the computer now forbids ad-hoc
// sessions, shows the case input that was being written, not the company-ID page before it.
TEST_F(SupportRequestTest, TheRequestBeingWrittenShowsAgainWhenItsPageComesBack)
{
    // Checks a page that has come back by either way. Its own ASSERT lines leave only this
    // function and not the test, so the steps after a call still run.
    const auto showsTheCaseInput = [this](StartView& view) {
        EXPECT_EQ(child<QStackedWidget>(view, "stackedWidget")->currentWidget(),
                  child<QWidget>(view, "pageRequestSupport"));
        EXPECT_EQ(innerPage(view), 1);
        EXPECT_EQ(child<QLineEdit>(view, "lineEditClientName")->text(), "Anna");
        // The window grows to the page again and names the company the request goes to.
        ASSERT_NE(poster.newestEvent(), nullptr);
        // As the newest event it shows that the page was announced anew. The company must be the
        // one typed before the tab was changed, not an empty one.
        EXPECT_EQ(poster.newestEvent()->name(), application::CURRENT_COMPANY_ACCOUNT);
        const SmartPtr<CompanyAccount> company =
            payloadOf<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>("the company");
        ASSERT_TRUE(company);
        EXPECT_EQ(company->name(), "Muster");
    };
    {
        SCOPED_TRACE("back from the Fernwartung tab");
        auto view = caseInputView();
        fill(*view, "Muster AG", "Anna", "0171", "Drucker");
        Q_EMIT child<QPushButton>(*view, "pushButtonRemoteSupport")->released();
        serveTurns();
        ASSERT_EQ(child<QStackedWidget>(*view, "stackedWidget")->currentIndex(), 0);
        Q_EMIT child<QPushButton>(*view, "pushButtonSupportRequest_2")->released();
        serveTurns();
        showsTheCaseInput(*view);
        EXPECT_EQ(view->sizeHint().height(), 440);
    }
    {
        SCOPED_TRACE("ad-hoc sessions forbidden from the Fernwartung tab");
        auto view = caseInputView();
        fill(*view, "Muster AG", "Anna", "0171", "Drucker");
        Q_EMIT child<QPushButton>(*view, "pushButtonRemoteSupport")->released();
        serveTurns();
        // The customer is on the tab that is being taken away, so the view itself has to bring the
        // request page forward, with its inner page and its texts unchanged.
        computer->adHocForbidden = true;
        computer->notifyChange();
        serveTurns();
        showsTheCaseInput(*view);
    }
    {
        SCOPED_TRACE("ad-hoc sessions forbidden while the request is written");
        // The block before left the prohibition in force. It is lifted before the next view is
        // made, so that the change to be tested happens while the request is being written.
        computer->adHocForbidden = false;
        auto view = caseInputView();
        fill(*view, "Muster AG", "Anna", "0171", "Drucker");
        serveTurns();
        // The events are compared by address: if the newest one is still the same object, nothing
        // was posted in between. All earlier turns have been served before this line, so no event
        // of the preparation can arrive late.
        const application::AbstractAppEvent* heard = poster.newestEvent();
        computer->adHocForbidden = true;
        computer->notifyChange();
        serveTurns();
        EXPECT_EQ(innerPage(*view), 1);
        EXPECT_EQ(child<QLineEdit>(*view, "lineEditClientName")->text(), "Anna");
        // Nothing is shown anew: the field being typed in keeps the focus, the window its size.
        EXPECT_EQ(poster.newestEvent(), heard);
    }
}

// The main window is a dialog, where Return in a field that does not take it presses the default
// button, and a button that had the focus while none was default stayed the default. In a window
// that showed before this start view, as after a case, a customer who had tabbed over
// "Abbrechen" lost the whole typed request with Return in one of its fields, and one who had
// tabbed over the settings button got the settings instead.
TEST_F(SupportRequestTest, ReturnInAFieldOfTheRequestPressesNoButtonTabbedOverBefore)
{
    // The window is made and shown before the view moves into it, the order in which the problem
    // appeared: a view whose default button was there at the first show would not reveal it.
    MainView window(*objects, bus, nullptr);
    auto view = caseInputView();
    test_support::showThenMoveOnTo(window, *view);
    serveTurns();
    QWidget* settings = window.findChild<QPushButton*>("pushButtonSettings");
    ASSERT_TRUE(settings->isVisible());
    for (QWidget* tabbedOver : {static_cast<QWidget*>(abortButton(*view)), settings}) {
        for (const char* name : {"lineEditClientCompany", "lineEditClientName", "lineEditClientPhone"}) {
            SCOPED_TRACE(tabbedOver->objectName().toStdString() + " then " + name);
            // Returns to the case input if a key in the previous round left it, so one failing row
            // does not make the following ones fail for another reason.
            if (innerPage(*view) != 1) {
                createButton(*view)->click();
                serveTurns();
            }
            fill(*view, "Muster AG", "Anna", "0171", "Drucker");
            // Focus moves to the button and then on to the field, as with two presses of Tab. The
            // button must not stay the one that Return presses.
            tabbedOver->setFocus(Qt::TabFocusReason);
            auto* field = child<QLineEdit>(*view, name);
            field->setFocus(Qt::TabFocusReason);
            const QWidgetList windows = QApplication::topLevelWidgets();
            pressReturn(field);
            QWidget* opened = newWindow(windows);
            EXPECT_EQ(opened, nullptr) << "no settings";
            // Removes a window opened by mistake, so that it does not stand in the way in the next
            // round; deleting null does nothing.
            delete opened;
            EXPECT_EQ(innerPage(*view), 1);
            EXPECT_EQ(child<QLineEdit>(*view, "lineEditClientName")->text(), "Anna");
            EXPECT_EQ(child<QTextEdit>(*view, "textEditSupportRequest")->toPlainText(), "Drucker");
        }
    }
    EXPECT_TRUE(records->filed.empty());
}

// The names of the controls Tab (or Shift+Tab) reaches from the focused one, that one first,
// until the walk comes round to it again.
std::vector<std::string> startViewTabWalk(Qt::Key key)
{
    std::vector<std::string> names;
    QWidget* first = QApplication::focusWidget();
    for (QWidget* at = first; at && names.size() < 20;) {
        names.push_back(at->objectName().toStdString());
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(at, &press);
        at = QApplication::focusWidget();
        if (at == first)
            break;
    }
    return names;
}

// A button acts when the space bar is let go, so both events are sent. The focus is set first as
// Tab would do, since the focus that follows the change of page is what the callers check.
void startViewPressSpace(QWidget* button)
{
    button->setFocus(Qt::TabFocusReason);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(button, &space);
    }
    serveTurns();
}

// Keyboard only through all three pages: the tab buttons answer the space bar, each page they
// turn to puts the focus in the field typed into first, Tab walks its controls in their order
// and Shift+Tab back, and a disabled "Starten" or "Erstellen" is passed over.
TEST_F(SupportRequestTest, TabWalksEachPagesControlsInOrderFromItsFirstField)
{
    const std::string found = startViewSessionNumber("12345678");
    records->cases[found] = startViewOpenCase();
    records->owners[found] = startViewCompany("Muster GmbH");
    records->companies["123456789"] = startViewCompany("Muster");
    MainView window(*objects, bus, nullptr);
    auto view = makeView();
    test_support::showThenMoveOnTo(window, *view);
    serveTurns();
    sessionField(*view)->setFocus(Qt::OtherFocusReason);
    // Derives the way back from the way forward: the start stays first and the rest is reversed,
    // so {A, B, C} becomes {A, C, B}. The end rend() - 1 leaves out the start, which is already
    // there. Both walks end on the control they began with, so the second needs no new focus.
    const auto walks = [](const std::vector<std::string>& order) {
        std::vector<std::string> back{order.front()};
        back.insert(back.end(), order.rbegin(), order.rend() - 1);
        EXPECT_EQ(startViewTabWalk(Qt::Key_Tab), order);
        EXPECT_EQ(startViewTabWalk(Qt::Key_Backtab), back);
    };
    // "Starten" is not in this list because the field is empty and the button disabled. After a
    // number with a case is typed it appears directly behind the field.
    walks({"lineEditRemoteSupportId", "pushButtonSupportRequest_2", "pushButtonSettings"});
    typeInto(sessionField(*view), QString::fromStdString(found));
    ASSERT_TRUE(startButton(*view)->isEnabled());
    walks({"lineEditRemoteSupportId", "pushButtonStartRemoteSupport", "pushButtonSupportRequest_2", "pushButtonSettings"});

    startViewPressSpace(child<QPushButton>(*view, "pushButtonSupportRequest_2"));
    ASSERT_EQ(QApplication::focusWidget(), companyField(*view)) << "the company ID first";
    companyField(*view)->clear();
    walks({"lineEditCompanyId", "pushButtonRemoteSupport", "pushButtonSettings"});
    typeInto(companyField(*view), "123456789");
    walks({"lineEditCompanyId", "pushButtonRequestSupport", "pushButtonRemoteSupport", "pushButtonSettings"});

    pressReturn(companyField(*view));
    ASSERT_EQ(innerPage(*view), 1);
    ASSERT_EQ(QApplication::focusWidget(), child<QLineEdit>(*view, "lineEditClientCompany")) << "the company first";
    walks({"lineEditClientCompany", "lineEditClientName", "lineEditClientPhone", "textEditSupportRequest",
           "pushButtonCreateSupportRequest", "pushButtonAbortSupportRequest", "pushButtonRemoteSupport",
           "pushButtonSettings"});

    startViewPressSpace(child<QPushButton>(*view, "pushButtonRemoteSupport"));
    EXPECT_EQ(QApplication::focusWidget(), sessionField(*view)) << "the session number first";
}

// The buttons draw no focus of their own: the one Tab has reached shows a dark edge.
TEST_F(SupportRequestTest, EachActionButtonShowsADarkEdgeWhileItHasTheKeyboard)
{
    records->companies["123456789"] = startViewCompany("Muster");
    MainView window(*objects, bus, nullptr);
    auto view = makeView();
    test_support::showThenMoveOnTo(window, *view);
    serveTurns();
    typeInto(sessionField(*view), QString::fromStdString(startViewSessionNumber("12345678")));
    startViewPressSpace(child<QPushButton>(*view, "pushButtonSupportRequest_2"));
    typeInto(companyField(*view), "123456789");
    QPushButton* create = child<QPushButton>(*view, "pushButtonRequestSupport");
    // First the opposite: before Tab reaches it the enabled button has no such edge. Without this
    // check a button that always draws the edge would pass.
    EXPECT_NE(test_support::focusEdgeOf(create), test_support::focusedEdge());
    create->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(test_support::focusEdgeOf(create), test_support::focusedEdge());
    pressReturn(companyField(*view));
    ASSERT_EQ(innerPage(*view), 1);
    for (const char* name : {"pushButtonCreateSupportRequest", "pushButtonAbortSupportRequest"}) {
        SCOPED_TRACE(name);
        QPushButton* button = child<QPushButton>(*view, name);
        button->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(test_support::focusEdgeOf(button), test_support::focusedEdge());
    }
}

// Two companies, one with active terms and one without. Changing from the first to the second in
// the same view checks that the notice is emptied and the hint comes back, and not just that the
// notice can appear.
TEST_F(SupportRequestTest, ActiveTermsShowTheSentenceWithTheEscapedNameAndTheLinkOpensThem)
{
    records->companies["123456789"] = startViewCompany("<i>Muster</i> &\u202E Co", true);
    records->companies["123456780"] = startViewCompany("Ohne");
    auto view = requestViewWithTyped("123456789");
    auto* notice = child<QLabel>(*view, "labelCompanyAgbLink");
    EXPECT_TRUE(notice->text().startsWith("Klicken Sie auf 'Erstellen' und akzeptieren Sie somit die <a"))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("Open_AGBs"));
    EXPECT_TRUE(notice->text().endsWith(QString::fromUtf8(" von \u2068&lt;i&gt;Muster&lt;/i&gt; &amp;[U+202E] Co\u2069.")))
        << notice->text().toStdString();
    EXPECT_FALSE(child<QLabel>(*view, "labelRequestSupportHint")->isVisibleTo(view.get()));
    const QWidgetList before = QApplication::topLevelWidgets();
    Q_EMIT notice->linkActivated("Open_AGBs");
    serveTurns();
    QWidget* terms = newWindow(before);
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->windowTitle(), "Allgemeine Geschäftsbedingungen");

    companyField(*view)->clear();
    typeInto(companyField(*view), "123456780");
    EXPECT_TRUE(notice->text().isEmpty()) << "terms not active";
    EXPECT_TRUE(child<QLabel>(*view, "labelRequestSupportHint")->isVisibleTo(view.get()));
}

// ---- the ad-hoc start-screen state ----

// The application events of a bus in the order they were emitted.
class StartScreenBusLog : public application::EventBusEndpoint {
public:
    explicit StartScreenBusLog(application::EventBus* bus) : EventBusEndpoint(bus, 50) {}
    std::vector<int> names;
    // The newer of 1018 and 1020 since the given count of events.
    int showOrHideSince(size_t from) const
    {
        int found = 0;
        for (size_t i = from; i < names.size(); ++i)
            if (names[i] == application::UI_RESTORE || names[i] == application::UI_HIDE_TO_TRAY ||
                names[i] == application::UI_MINIMIZE)
                found = names[i];
        return found;
    }

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override
    {
        names.push_back(static_cast<int>(event->type()));
    }
};

// Adds one row to the machine: the event numbered N leads from one state to the other. The source
// state takes ownership of the transition, so nothing has to delete it here.
template <int N> void startScreenRow(QState* from, QAbstractState* to)
{
    auto* transition = new application::AppTransition<N>();
    transition->setTargetState(to);
    from->addTransition(transition);
}

// The state on a real machine beside one other state: the way in by 1012, 1015 or 1018, the way
// out by 1001, 1002, 1003 or 1008; the main window made by the state's callback.
class StartScreenStateTest : public StartViewTest {
protected:
    StartScreenStateTest()
    {
        elsewhere = new application::AppState("Elsewhere", &machine, objects.get());
        // The state asks for the window through the first function and has it made by the second,
        // so the window belongs to the fixture and can outlive a visit. Both reach it through
        // `this`, as do the queries set next, which return the flags as they are when the state
        // asks.
        state = AdHoc_StartScreenState::createAndAddTo(
            machine, *objects, nullptr, [this] { return window; },
            [this] { window.reset(new MainView(*objects, machine.eventBus(), nullptr)); });
        state->setAutostartQuery([this] { return autostart; });
        state->setTrayQuery([this] { return tray; });
        startScreenRow<application::DONE_EVENT>(elsewhere, state);
        startScreenRow<application::CANCEL_EVENT>(elsewhere, state);
        startScreenRow<application::UI_RESTORE>(elsewhere, state);
        startScreenRow<application::CLOSE_VIEW_EVENT>(state, elsewhere);
        startScreenRow<application::ENTER_INQUIRY_EVENT>(state, elsewhere);
        startScreenRow<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(state, elsewhere);
        startScreenRow<application::SWITCH_PRODUCT_GENERATION>(state, elsewhere);
        machine.setInitialState(elsewhere);
        // A state machine starts through the event loop, so the turns served here bring it into
        // its initial state. An event posted before that would meet no active state.
        machine.start();
        serveTurns();
    }
    ~StartScreenStateTest() override
    {
        // Stopped while window, machine and log are still there, with turns served so that the
        // stop is carried out before the members are destroyed.
        machine.stop();
        serveTurns();
    }

    // Posts the event on the machine's bus and answers the show event the state posted.
    int enterBy(const application::AppEventPtr& event)
    {
        const size_t from = busLog.names.size();
        busLog.post2EventBus(event);
        serveTurns(40);
        EXPECT_TRUE(state->isActive());
        return busLog.showOrHideSince(from);
    }
    void leaveBy(const application::AppEventPtr& event)
    {
        busLog.post2EventBus(event);
        serveTurns(40);
        EXPECT_FALSE(state->isActive());
    }
    // Null when there is no window yet or when the view has gone with the state, which the tests
    // use to check that leaving removes the view.
    StartView* shownView() const { return window ? window->findChild<StartView*>() : nullptr; }

    bool autostart = false;
    bool tray = true;
    boost::shared_ptr<MainView> window;
    // Declared after `window` and before `busLog`: the log is built on the machine's bus and must
    // go before it, and the machine goes before the window its states use.
    application::AppStateMachine machine;
    StartScreenBusLog busLog{&machine.eventBus()};
    application::AppState* elsewhere = nullptr;
    AdHoc_StartScreenState* state = nullptr;
};

// The visits build on each other. DONE_EVENT restores the window on the first visit and hides it
// on the second, so the state remembers that it was entered before; CANCEL_EVENT and UI_RESTORE
// bring the window forward on any later visit. Leaving by closing hides the window, and leaving by
// another event keeps it.
TEST_F(StartScreenStateTest, TheStartScreenComesToTheFrontOrStaysInTheTrayAsTheWayInAsks)
{
    using application::AppEvent;
    EXPECT_EQ(enterBy(AppEvent<application::DONE_EVENT>::create()), application::UI_RESTORE)
        << "the first start without autostart";
    ASSERT_NE(shownView(), nullptr) << "a fresh window with the start view";
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(state->tray(), nullptr) << "and the customer tray icon";
    EXPECT_TRUE(state->tray()->trayIcon()->isVisible());
    leaveBy(AppEvent<application::CLOSE_VIEW_EVENT>::create());
    EXPECT_FALSE(window->isVisible()) << "closing the view hides the window";
    EXPECT_EQ(state->tray(), nullptr) << "the tray goes with the state";

    EXPECT_EQ(enterBy(AppEvent<application::DONE_EVENT>::create()), application::UI_HIDE_TO_TRAY)
        << "back after a case or a closed window";
    EXPECT_FALSE(window->isVisible());
    leaveBy(AppEvent<application::SWITCH_PRODUCT_GENERATION, std::string>::create(std::string()));
    EXPECT_EQ(enterBy(AppEvent<application::CANCEL_EVENT>::create()), application::UI_RESTORE);
    EXPECT_TRUE(window->isVisible());
    leaveBy(AppEvent<application::SWITCH_PRODUCT_GENERATION, std::string>::create(std::string()));
    EXPECT_TRUE(window->isVisible()) << "only closing hides the window";
    EXPECT_EQ(shownView(), nullptr) << "the view goes with the state";
    EXPECT_EQ(enterBy(AppEvent<application::UI_RESTORE>::create()), application::UI_RESTORE);
}

// The customer types the session number at once, at the first start and whenever the start
// screen comes back.
TEST_F(StartScreenStateTest, TheStartScreenOpensWithTheFocusInTheSessionField)
{
    using application::AppEvent;
    const application::AppEventPtr ways[] = {AppEvent<application::DONE_EVENT>::create(),
                                             AppEvent<application::CANCEL_EVENT>::create()};
    for (const application::AppEventPtr& way : ways) {
        enterBy(way);
        // The application has a focus widget only while one of its windows is active, and showing
        // the window does not ensure that here.
        QApplication::setActiveWindow(window.get());
        serveTurns();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "lineEditRemoteSupportId");
        leaveBy(AppEvent<application::SWITCH_PRODUCT_GENERATION, std::string>::create(std::string()));
    }
}

TEST_F(StartScreenStateTest, AnAutostartedModuleStartsHiddenInTheTray)
{
    autostart = true;
    EXPECT_EQ(enterBy(application::AppEvent<application::DONE_EVENT>::create()), application::UI_HIDE_TO_TRAY);
    EXPECT_FALSE(window->isVisible());
}

// The one-shot autostart stays while a summary is not confirmed, also when the customer starts
// the module himself; on a desktop without a tray the window would then never be seen, nor after
// a case, when the process would run on connected with nothing on screen.
TEST_F(StartScreenStateTest, WithoutATrayTheStartScreenStaysVisible)
{
    autostart = true;
    tray = false;
    EXPECT_EQ(enterBy(application::AppEvent<application::DONE_EVENT>::create()), application::UI_RESTORE);
    EXPECT_TRUE(window->isVisible());
    leaveBy(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
    EXPECT_EQ(enterBy(application::AppEvent<application::DONE_EVENT>::create()), application::UI_RESTORE)
        << "back after a case or a closed window";
    EXPECT_TRUE(window->isVisible());
}

// The summary of a case just ended opens where the main window stood. Without a tray the start
// screen that comes back then must not cover it: it waits minimised while a summary is open and
// comes to the front once none is; with a tray it waits there as before.
TEST_F(StartScreenStateTest, WithoutATrayTheStartScreenWaitsMinimisedWhileASummaryIsOpen)
{
    using application::AppEvent;
    tray = false;
    EXPECT_EQ(enterBy(AppEvent<application::DONE_EVENT>::create()), application::UI_RESTORE);
    leaveBy(AppEvent<application::CLOSE_VIEW_EVENT>::create());
    QPointer<SingleEndView> summary = SingleEndView::open(*objects, {}, "ClientMainView", {});
    serveTurns();

    EXPECT_EQ(enterBy(AppEvent<application::DONE_EVENT>::create()), application::UI_MINIMIZE) << "back after a case";
    EXPECT_TRUE(window->isVisible() && window->isMinimized()) << "the start screen on the desktop, minimised";
    EXPECT_TRUE(summary->isVisible() && !summary->isMinimized());
    leaveBy(AppEvent<application::CLOSE_VIEW_EVENT>::create());
    // A window the customer asks for comes to the front even over a summary; waiting minimised
    // applies to the return by itself.
    EXPECT_EQ(enterBy(AppEvent<application::UI_RESTORE>::create()), application::UI_RESTORE)
        << "the window the customer asked for";
    EXPECT_FALSE(window->isMinimized());
    leaveBy(AppEvent<application::CLOSE_VIEW_EVENT>::create());
    tray = true;
    EXPECT_EQ(enterBy(AppEvent<application::DONE_EVENT>::create()), application::UI_HIDE_TO_TRAY) << "with a tray";
    leaveBy(AppEvent<application::CLOSE_VIEW_EVENT>::create());

    tray = false;
    summary->close();
    serveTurns();
    EXPECT_EQ(enterBy(AppEvent<application::DONE_EVENT>::create()), application::UI_RESTORE) << "no summary open";
    EXPECT_TRUE(window->isVisible() && !window->isMinimized());
}

// Divides the stacking test between parent and child like the variable for the screenshots, under
// a name of its own, so that each child run takes up only its own test.
const char* const cStartScreenStackingChild = "MELKO_START_SCREEN_STACKING_CHILD";

TEST(StartScreenStacking, UnderAWindowManager)
{
    if (std::getenv(cStartScreenStackingChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("StartScreenStateTest.SummaryOverTheStartScreenInTheChild",
                                                    cStartScreenStackingChild),
              0);
}

// What the screen shows at that point of the window, once the X server and openbox have had time
// to settle.
QColor screenColourAt(const QWidget& window, const QPoint& point, const QColor& awaited)
{
    QElapsedTimer waited;
    waited.start();
    QColor seen;
    while (seen != awaited && waited.elapsed() < 5000) {
        hx::performSleepEx(50);
        const QPoint place = window.mapToGlobal(point);
        seen = QGuiApplication::primaryScreen()->grabWindow(0, place.x(), place.y(), 1, 1).toImage().pixelColor(0, 0);
    }
    return seen;
}

// A desktop with a window manager and no tray: the start screen that comes back after a case lies
// where the case's summary has just opened, and the summary must be what the screen shows there.
TEST_F(StartScreenStateTest, SummaryOverTheStartScreenInTheChild)
{
    if (!std::getenv(cStartScreenStackingChild))
        GTEST_SKIP() << "runs as a child only";
    // On any other platform no window manager would order the windows, and the result would say
    // nothing.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    tray = false;
    enterBy(application::AppEvent<application::DONE_EVENT>::create());
    window->move(120, 60);
    // The position is stored so that the summary, opened under the name "ClientMainView", appears
    // at the same place. Only when the two windows coincide can one cover the other.
    window->saveGeometryToConfiguration();
    leaveBy(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
    SmartPtr<application::dm::InquiryAbstractValue> value(new application::dm::InquiryAbstractValue);
    // A colour of its own for the summary's header tells it from the start screen, whose header
    // the screenshot test finds to be #393a42.
    value->guestModulColor = "#004080";
    value->guestModulTextColor = "#ffcc00";
    QPointer<SingleEndView> summary = SingleEndView::open(*objects, value, "ClientMainView", {});
    const QPoint header(5, 5);
    ASSERT_EQ(screenColourAt(*summary, header, QColor("#004080")), QColor("#004080")) << "the summary alone";

    enterBy(application::AppEvent<application::DONE_EVENT>::create());
    QElapsedTimer waited;
    waited.start();
    // Waits until the window has reached one of its two possible ends, being shown on the screen
    // or being minimised. A minimised window may never be exposed, so waiting for exposure alone
    // would use up the whole time in the very case that is wanted.
    const auto placed = [&] {
        const QWindow* handle = window->windowHandle();
        return handle && (handle->isExposed() || handle->windowStates().testFlag(Qt::WindowMinimized));
    };
    while (!placed() && waited.elapsed() < 5000)
        hx::performSleepEx(50);
    ASSERT_TRUE(window->isVisible()) << "the start screen on the desktop";
    EXPECT_EQ(window->geometry(), summary->geometry()) << "at the summary's place";
    EXPECT_EQ(screenColourAt(*summary, header, QColor("#004080")), QColor("#004080")) << "the summary on top";
    summary->close();
    serveTurns();
}

struct StartScreenCaseOfComputer {
    const char* name;
    bool reserved;
    bool assigned;
    bool consoleUser; // the computer's participant is not the logged-on user
    bool listed;      // the case still lists the participant among its clients
    int posted;       // 0: nothing
};

// A case that turns up while the start screen shows moves on only if the computer's participant is
// the logged-on user and the case still lists him. Being assigned then decides between the session
// and the waiting; an unclaimed and a reserved case both wait.
TEST_F(StartScreenStateTest, TheCaseOfTheLoggedOnUserMovesOnToWaitingOrToTheSession)
{
    const StartScreenCaseOfComputer cases[] = {
        {"unclaimed", false, false, false, true, application::ENTER_WAIT_FOR_SUPPORTER_EVENT},
        {"reserved", true, false, false, true, application::ENTER_WAIT_FOR_SUPPORTER_EVENT},
        {"assigned", false, true, false, true, application::ENTER_INQUIRY_EVENT},
        {"another participant's", false, true, true, true, 0},
        {"one that no longer lists him", true, false, false, false, 0},
    };
    for (const StartScreenCaseOfComputer& c : cases) {
        SCOPED_TRACE(c.name);
        // The case of the previous row is removed before the state is entered again, since it
        // would otherwise move on at once. A row that stays on the start screen has to be left
        // first.
        caseLink->current.reset();
        if (state->isActive())
            leaveBy(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
        enterBy(application::AppEvent<application::UI_RESTORE>::create());
        // The case arrives while the start screen shows.
        SmartPtr<test_support::CaseDouble> current(new test_support::CaseDouble("Inquiry~1"));
        current->answers.reserved = c.reserved;
        current->answers.assigned = c.assigned;
        current->answers.clientOfInquiry = c.listed;
        caseLink->participant = c.consoleUser ? SmartPtr<application::dm::User>(new test_support::TestConsoleUser)
                                              : SmartPtr<application::dm::User>(user.get());
        caseLink->current = current;
        const size_t from = busLog.names.size();
        // The link is filled completely before this notice, so the state judges participant and
        // case together and not a half-set pair.
        caseLink->notifyChange();
        serveTurns(40);
        // For a row that posts nothing this is the deciding check, as the comparison of the event
        // below then has nothing to compare.
        EXPECT_EQ(state->isActive(), c.posted == 0);
        const int posted = busLog.names.size() > from ? busLog.names.back() : 0;
        EXPECT_EQ(c.posted ? posted : 0, c.posted);
        if (!c.posted)
            continue;
        using Entered = application::AppEvent<application::ENTER_INQUIRY_EVENT, SmartPtr<application::dm::LoggedOnUser>,
                                              SmartPtr<application::dm::InquiryRdModelProjection>>;
        using Waiting = application::AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT,
                                              SmartPtr<application::dm::LoggedOnUser>,
                                              SmartPtr<application::dm::InquiryRdModelProjection>>;
        auto* event = busLog.newestEvent();
        // Each event type is tried with its full payload, so an event with the right number but
        // other contents fails here.
        const auto* entered = dynamic_cast<Entered*>(event);
        const auto* waiting = dynamic_cast<Waiting*>(event);
        ASSERT_TRUE(entered || waiting);
        EXPECT_EQ(entered ? entered->get<0>().get() : waiting->get<0>().get(), user.get()) << "the user first";
        EXPECT_EQ(entered ? entered->get<1>().get() : waiting->get<1>().get(), current.get()) << "the case second";
        EXPECT_TRUE(window->isVisible()) << "leaving for the case leaves the window as it is";
    }
}

// The case is there before the state is entered, so no change notice will come and the state has
// to look by itself on entry. enterBy() is not used because it expects the state to be still
// active afterwards.
TEST_F(StartScreenStateTest, EnteringWhileInsideACaseMovesOnRightAfterTheEntry)
{
    SmartPtr<test_support::CaseDouble> current(new test_support::CaseDouble("Inquiry~1"));
    current->answers.assigned = true;
    current->answers.clientOfInquiry = true;
    caseLink->participant = SmartPtr<application::dm::User>(user.get());
    caseLink->current = current;
    busLog.post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
    serveTurns(60);
    EXPECT_FALSE(state->isActive());
    EXPECT_EQ(busLog.newestEvent()->name(), application::ENTER_INQUIRY_EVENT);
}

// A session's end sends the customer out of the case, which the case tells at once; the link
// still names the case and him until its next check. The start screen after the summary must
// not take that case for his: waiting for it would end at once and bring the window back over
// the summary.
TEST_F(StartScreenStateTest, AfterASessionTheCaseThatSentTheCustomerOutKeepsTheStartScreenInTheTray)
{
    enterBy(application::AppEvent<application::UI_RESTORE>::create());
    leaveBy(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
    SmartPtr<test_support::CaseDouble> left(new test_support::CaseDouble("Inquiry~1"));
    left->answers.reserved = true;
    caseLink->participant = SmartPtr<application::dm::User>(user.get());
    caseLink->current = left;
    const size_t from = busLog.names.size();
    EXPECT_EQ(enterBy(application::AppEvent<application::DONE_EVENT>::create()), application::UI_HIDE_TO_TRAY);
    serveTurns(40);
    left->answers.finished = true;
    caseLink->notifyChange();
    serveTurns(40);
    EXPECT_TRUE(state->isActive());
    // Searches all events since the entry and not just the newest, because a wait that ended at
    // once would already be followed by others.
    for (size_t i = from; i < busLog.names.size(); ++i)
        EXPECT_NE(busLog.names[i], application::ENTER_WAIT_FOR_SUPPORTER_EVENT) << "event " << i;
    EXPECT_EQ(busLog.showOrHideSince(from), application::UI_HIDE_TO_TRAY) << "nothing brings the window back";
}

// The ID travels on the machine's own bus and the active state passes it to its view. No
// transition carries this event, so the view stays the same and what it showed is kept.
TEST_F(StartScreenStateTest, AHandedOverConnectIdFillsTheViewWithoutAStateChange)
{
    enterBy(application::AppEvent<application::UI_RESTORE>::create());
    busLog.post2EventBus(
        application::AppEvent<application::CONNECT_TO_EVENT, std::string>::create(std::string("S 1234 5678")));
    serveTurns(40);
    EXPECT_TRUE(state->isActive());
    ASSERT_NE(shownView(), nullptr);
    EXPECT_EQ(sessionField(*shownView())->text(), "S 1234 5678");
    EXPECT_EQ(shownView()->sessionIdentity(), "SessionName~12345678");
}

// ---- screenshots ----

QString startViewShotFolder()
{
    return test_support::screenshotFolder("start_view_screenshots");
}

// The grey of the darkest pixel in the area: the strongest ink there.
int startViewDarkestGrey(const QImage& shot, const QRect& area)
{
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    return darkest;
}

TEST(StartViewScreenshots, UnderAWindowManager)
{
    if (std::getenv(cStartViewScreenshotChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("StartViewTest.ScreenshotsInTheChild", cStartViewScreenshotChild),
              0);
}

// One window passes through all states in turn, and each picture depends on the steps before it.
// Every grab waits for a pixel that only the new state shows, as under a real window manager the
// repaint comes some time after the change.
TEST_F(StartViewTest, ScreenshotsInTheChild)
{
    if (!std::getenv(cStartViewScreenshotChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const std::string found = startViewSessionNumber("12345678");
    records->cases[found] = startViewOpenCase();
    records->owners[found] = startViewCompany("Muster GmbH");
    goOnline(true);

    std::unique_ptr<MainView> window(new MainView(*objects, bus, nullptr));
    auto view = makeView();
    window->addContentWidget(view.get());
    window->show();
    QLineEdit* field = sessionField(*view);
    // A point on the left edge at half height, where the border runs straight. It is worked out at
    // each use, since the field may have moved with the layout.
    const auto borderAt = [&] { return field->mapTo(window.get(), QPoint(0, field->height() / 2)); };
    // Takes, saves and checks one picture. The border colour serves twice: as the sign that the
    // state has been painted, and as a check afterwards, because a grab that waited in vain still
    // returns a picture.
    const auto shoot = [&](const char* name, const QColor& border) {
        const QImage shot = test_support::settledGrab(
            window.get(), [&](const QImage& image) { return image.pixelColor(borderAt()) == border; });
        EXPECT_TRUE(shot.save(startViewShotFolder() + "/" + name + ".png"));
        EXPECT_EQ(shot.size(), QSize(340, 580)) << name;
        EXPECT_EQ(shot.pixelColor(5, 5), QColor("#393a42")) << name << ": header";
        EXPECT_EQ(shot.pixelColor(5, 575), QColor("#393a42")) << name << ": footer";
        EXPECT_EQ(shot.pixelColor(borderAt()), border) << name << ": field border";
        return shot;
    };

    QImage shot = shoot("start_screen_empty", QColor("#f0aa00"));
    const QPoint infoFrame = child<QLabel>(*view, "labelInputHint")->mapTo(window.get(), QPoint(3, 3));
    EXPECT_EQ(shot.pixelColor(infoFrame), QColor(247, 247, 247)) << "information frame";
    EXPECT_FALSE(startButton(*view)->isEnabled());

    // A failed connection greys the content out, and stays grey while the retries fail: each
    // one refreshes the field's border and the message under it, two changes far apart.
    connection->set(application::dm::CONNECTING, hx::ErrorID(100210));
    serveTurns();
    connection->set(application::dm::OFFLINE, hx::ErrorID(100210));
    serveTurns();
    // Waits for the header's colour, which the greying does not touch, since the content has no
    // single colour that could be named in advance.
    shot = test_support::settledGrab(window.get(), [](const QImage& image) {
        return image.pixelColor(5, 5) == QColor("#393a42");
    });
    EXPECT_TRUE(shot.save(startViewShotFolder() + "/start_screen_dimmed.png"));
    auto* fieldLabel = child<QLabel>(*view, "label_2");
    // Checks that even the strongest ink of the caption has become pale: in normal text the
    // darkest pixel would lie far below 120.
    EXPECT_GE(startViewDarkestGrey(shot, QRect(fieldLabel->mapTo(window.get(), QPoint()), fieldLabel->size())), 120)
        << "\"Fernwartungs-ID\" greyed out";
    goOnline(true);

    typeInto(field, QString::fromStdString(startViewSessionNumber("87654321")));
    shoot("start_screen_unknown_number", QColor("#c92f06"));
    EXPECT_EQ(child<QLabel>(*view, "labelWrongSessionId")->text(), cStartViewInvalidText);

    field->clear();
    typeInto(field, QString::fromStdString(found));
    shot = shoot("start_screen_found_number", QColor("#a1cf00"));
    EXPECT_TRUE(startButton(*view)->isEnabled());
    auto* tick = child<QLabel>(*view, "labelRAIDCorrect");
    // The sample lies in the middle across and three quarters down, where the two strokes of a
    // tick meet. In the label of 20 by 14 pixels that is the point (10, 10). Green is asked to be
    // high and blue low instead of one exact colour, because the edges are smoothed.
    const QPoint tickCentre = tick->mapTo(window.get(), QPoint(tick->width() / 2, tick->height() * 3 / 4));
    EXPECT_GT(shot.pixelColor(tickCentre).green(), 150) << "the green tick";
    EXPECT_LT(shot.pixelColor(tickCentre).blue(), 100);
    const QPoint buttonFace = startButton(*view)->mapTo(window.get(), QPoint(6, 4));
    EXPECT_EQ(shot.pixelColor(buttonFace), QColor(234, 234, 234)) << "enabled \"Starten\"";

    Q_EMIT child<QPushButton>(*view, "pushButtonSupportRequest_2")->released();
    serveTurns();
    QLineEdit* companyField = child<QLineEdit>(*view, "lineEditCompanyId");
    const QPoint companyBorder = companyField->mapTo(window.get(), QPoint(0, companyField->height() / 2));
    shot = test_support::settledGrab(window.get(), [&](const QImage& image) {
        return image.pixelColor(companyBorder) == QColor("#f0aa00");
    });
    EXPECT_TRUE(shot.save(startViewShotFolder() + "/start_screen_request_tab.png"));
    EXPECT_EQ(shot.pixelColor(companyBorder), QColor("#f0aa00")) << "company field border";
    EXPECT_EQ(child<QLabel>(*view, "pushButtonSupportRequest")->text(), "Support-Anfrage");
    EXPECT_TRUE(child<QLabel>(*view, "labelRequestSupportHint")->text().startsWith("Bitte geben Sie die Firmen-ID"));
    const QPoint activeTab = child<QLabel>(*view, "pushButtonSupportRequest")->mapTo(window.get(), QPoint(4, 31));
    EXPECT_EQ(shot.pixelColor(activeTab), QColor(255, 255, 255)) << "no line under the active tab";

    // A company ID that resolves: tick and green border, "Erstellen" enabled.
    records->companies["123456789"] = startViewCompany("Muster GmbH");
    companyField->clear();
    typeInto(companyField, "123456789");
    shot = test_support::settledGrab(window.get(), [&](const QImage& image) {
        return image.pixelColor(companyBorder) == QColor("#a1cf00");
    });
    EXPECT_TRUE(shot.save(startViewShotFolder() + "/request_company_resolved.png"));
    EXPECT_EQ(shot.pixelColor(companyBorder), QColor("#a1cf00")) << "company field border";
    auto* companyTick = child<QLabel>(*view, "labelCIDCorrect");
    const QPoint companyTickCentre =
        companyTick->mapTo(window.get(), QPoint(companyTick->width() / 2, companyTick->height() * 3 / 4));
    EXPECT_GT(shot.pixelColor(companyTickCentre).green(), 150) << "the green tick";
    EXPECT_TRUE(child<QPushButton>(*view, "pushButtonRequestSupport")->isEnabled());

    // The case input with every required field left empty: red borders and "Pflichtfeld".
    child<QPushButton>(*view, "pushButtonRequestSupport")->click();
    serveTurns();
    child<QPushButton>(*view, "pushButtonCreateSupportRequest")->click();
    serveTurns();
    // One of the three required fields stands for all in the wait; the hints of all three are then
    // checked by their visibility, which works here because the window is really shown.
    QLineEdit* nameField = child<QLineEdit>(*view, "lineEditClientName");
    const QPoint nameBorder = nameField->mapTo(window.get(), QPoint(0, nameField->height() / 2));
    shot = test_support::settledGrab(window.get(), [&](const QImage& image) {
        return image.pixelColor(nameBorder) == QColor(201, 47, 6);
    });
    EXPECT_TRUE(shot.save(startViewShotFolder() + "/request_case_input_required.png"));
    EXPECT_EQ(shot.pixelColor(nameBorder), QColor(201, 47, 6)) << "the name field's red border";
    for (const char* name : {"labelClientCompanyHint", "labelClientNameHint", "labelClientPhoneHint"}) {
        auto* hint = child<QLabel>(*view, name);
        EXPECT_TRUE(hint->isVisible()) << name;
        EXPECT_EQ(hint->text(), "Pflichtfeld") << name;
    }
    // The click on the send button must have stopped at the empty fields, so nothing may have been
    // filed with the company.
    EXPECT_TRUE(records->filed.empty());
    window.reset();
}

} // namespace

