// The Rareri-Doza's states on a real state machine, each beside a stand-in neighbour, offscreen,
// with doubles for the local computer, its support-case link, the case's read model and the
// session: the menu-bar state that watches the link and keeps the tray, the start screen with
// its presets and fresh windows, waiting, the support session with its window, its minimise
// flag and its single summary, and the end of a case with its summary window.
#include "applet/RH_AwaitSessionState.h"
#include "applet/RH_InquiryEndState.h"
#include "applet/RH_StartScreenState.h"
#include "applet/RH_SupportSessionState.h"
#include "applet/RH_WaitingState.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/Session.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/RH_Tray.h"
#include "presentation/UI/SingleEndView.h"
#include "presentation/UI/StartView.h"
#include "presentation/UI/WaitingView.h"
#include "service/ServiceRepository.h"
#include "rpc/RpcService.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"
#include "support/ClientObjectsTest.h"
#include "support/HostDoubles.h"
#include "support/OpenDialogs.h"
#include "support/ScriptedRpc.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using application::AppEvent;
using application::AppEventName;
using application::dm::InquiryAbstractValue;
using application::dm::InquiryRdModelProjection;
using application::dm::LoggedOnUser;
using test_support::serveTurns;
using UserPtr = SmartPtr<LoggedOnUser>;
using CasePtr = SmartPtr<InquiryRdModelProjection>;
template <int N> using CaseEvent = AppEvent<N, UserPtr, CasePtr>;
using LeftEvent = AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<InquiryAbstractValue>>;

// The computer's link to its case: active while its case is neither finished nor erased.
class HostCaseLink : public test_support::LocalCaseDouble {
public:
    bool withinActiveInquiry() const override
    {
        return current && !current->answers.finished && !current->answers.erased;
    }
};

// The logged-on user, whose leave of a case is recorded and answered at once or when the test
// says.
class HostLeavingUser : public test_support::TestLoggedOnUser {
public:
    void leaveInquiry(const application::dm::InquiryIdentity&, const Success& success, const Failure&) override
    {
        ++leaves;
        if (holdLeaves)
            heldLeaves.push_back(success);
        else
            success(std::string());
    }
    int leaves = 0;
    // Held, the answers wait until the test gives them.
    bool holdLeaves = false;
    std::vector<Success> heldLeaves;
};

template <int N> void hostRow(QState* from, QAbstractState* to)
{
    auto* transition = new application::AppTransition<N>();
    transition->setTargetState(to);
    from->addTransition(transition);
}

// The services the shared objects are made over; a base of its own, so that they exist first.
struct HostStatesServices {
    HostStatesServices()
    {
        rpc->connected = false;
        services->registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
    }
    ~HostStatesServices() { delete services; }
    service::ServiceRepository* services = new service::ServiceRepository;
    SmartPtr<test_support::ScriptedRpc> rpc{new test_support::ScriptedRpc};
};

// The shared objects with a logged-on user, a case link that watches the active case, the kept
// summaries and a machine that starts in a neutral state; the main window is made and dropped
// by the callbacks the applet would hand in.
class RemoteHostStatesTest : public HostStatesServices, public test_support::ClientObjectsTest {
protected:
    RemoteHostStatesTest() : ClientObjectsTest("remote host states test", services)
    {
        computer->inquiry = link;
        computer->loggedOnUser = user;
        SmartPtr<application::dm::ProductVersion> version(new application::dm::ProductVersion);
        version->set(melko::VersionInfo(15, 0, 0, 0));
        put(version);
        objects->localRepository().creator().registerType<application::dm::KeepNotConfirmedInquiryAbstracts>();
        elsewhere = new application::AppState("Elsewhere", &machine, objects.get());
        machine.setInitialState(elsewhere);
    }
    ~RemoteHostStatesTest() override
    {
        machine.stop();
        serveTurns();
        window.reset();
        // Deleting a summary window deletes its own windows too: pick them all first.
        std::vector<QPointer<QWidget>> summaries;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<SingleEndView*>(widget))
                summaries.emplace_back(widget);
        for (const QPointer<QWidget>& summary : summaries)
            delete summary.data();
        for (QUVbasicDialog* dialog : test_support::openDialogs())
            dialog->hide();
        objects.reset();
        // Before the runtime goes with the shared objects' base.
        delete services;
        services = nullptr;
    }

    void start()
    {
        machine.start();
        serveTurns();
    }
    MainViewGetter getter()
    {
        return [this] { return window; };
    }
    MainViewAction creator()
    {
        return [this] {
            ++windowsMade;
            window.reset(new MainView(*objects, machine.eventBus(), nullptr));
        };
    }
    // Posts the event and serves the turns it takes; answers where the log stood before.
    size_t post(const application::AppEventPtr& event, int turns = 40)
    {
        const size_t from = log.events.size();
        log.post2EventBus(event);
        serveTurns(turns);
        return from;
    }
    SmartPtr<test_support::CaseDouble> makeCase(bool assigned)
    {
        SmartPtr<test_support::CaseDouble> made(new test_support::CaseDouble("Inquiry~1"));
        made->answers.assigned = assigned;
        made->answers.clientOfInquiry = true;
        return made;
    }
    void putCaseOnComputer(const SmartPtr<test_support::CaseDouble>& theCase, bool consoleUser = false)
    {
        link->participant = consoleUser ? SmartPtr<application::dm::User>(new test_support::TestConsoleUser)
                                        : SmartPtr<application::dm::User>(user.get());
        link->current = theCase;
    }
    std::vector<SingleEndView*> summaryWindows() const
    {
        std::vector<SingleEndView*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<SingleEndView*>(widget); window && window->isVisible())
                found.push_back(window);
        return found;
    }

    SmartPtr<HostCaseLink> link{new HostCaseLink};
    SmartPtr<HostLeavingUser> user{new HostLeavingUser};
    boost::shared_ptr<MainView> window;
    int windowsMade = 0;
    application::AppStateMachine machine;
    test_support::BusRecorder log{&machine.eventBus(), 50};
    application::AppState* elsewhere = nullptr;
};

// ---- the menu bar ----

class AwaitSessionTest : public RemoteHostStatesTest {
protected:
    AwaitSessionTest()
    {
        state = RH_AwaitSessionState::createAndAddTo(machine, *objects, [this] {
            ++windowsDropped;
            window.reset();
        });
        hostRow<application::DONE_EVENT>(elsewhere, state);
        hostRow<application::UI_RESTORE>(state, elsewhere);
        start();
    }
    // A session of the user's case on the computer, and the tray's entry that ends it.
    QAction* endEntryInSession()
    {
        SmartPtr<test_support::CaseDouble> theCase = makeCase(true);
        theCase->answers.reason = application::dm::SessionForRemoteHostAccess;
        theCase->mAssignedSession = SmartPtr<application::dm::Session>(new test_support::HostSessionDouble);
        putCaseOnComputer(theCase);
        if (!state->isActive())
            post(AppEvent<application::DONE_EVENT>::create(), 80);
        link->notifyChange();
        serveTurns();
        for (QAction* action : state->tray()->contextMenu()->actions())
            if (action->text() == "Fernwartung beenden" && action->isVisible())
                return action;
        return nullptr;
    }

    RH_AwaitSessionState* state = nullptr;
    int windowsDropped = 0;
};

struct AwaitCase {
    const char* name;
    bool withCase;
    bool consoleUser;
    bool finished;
    bool erased;
    bool listed; // the case still lists the user among its clients
    int posted;  // ENTER_INQUIRY_EVENT posted after the entry
};

TEST_F(AwaitSessionTest, OnlyAnActiveCaseOfTheLoggedOnUserOpensTheSessionOnceAtTheFirstTurn)
{
    const AwaitCase cases[] = {
        {"an active case of the logged-on user", true, false, false, false, true, 1},
        {"the console user's case", true, true, false, false, true, 0},
        {"a finished case", true, false, true, false, true, 0},
        {"an erased case", true, false, false, true, true, 0},
        {"a case that sent the user out, before the link's next check", true, false, false, false, false, 0},
        {"no case", false, false, false, false, true, 0},
    };
    for (const AwaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (state->isActive())
            post(AppEvent<application::UI_RESTORE>::create());
        SmartPtr<test_support::CaseDouble> theCase = makeCase(false);
        theCase->answers.finished = c.finished;
        theCase->answers.erased = c.erased;
        theCase->answers.clientOfInquiry = c.listed;
        putCaseOnComputer(c.withCase ? theCase : nullptr, c.consoleUser);
        // No change is announced after the entry: the state asks once by itself.
        const size_t from = post(AppEvent<application::DONE_EVENT>::create(), 80);
        ASSERT_TRUE(state->isActive());
        EXPECT_EQ(log.count(application::ENTER_INQUIRY_EVENT, from), c.posted);
        if (!c.posted)
            continue;
        const auto* entered = log.last<CaseEvent<application::ENTER_INQUIRY_EVENT>>();
        ASSERT_NE(entered, nullptr);
        EXPECT_EQ(entered->get<0>().get(), user.get()) << "the user first";
        EXPECT_EQ(entered->get<1>().get(), theCase.get()) << "the case second";
    }
}

TEST_F(AwaitSessionTest, EveryEntryDropsTheMainWindowAndTheTrayStaysInTheMenuBar)
{
    EXPECT_FALSE(state->tray()->trayIcon()->isVisible()) << "not shown before the first entry (the customer's role)";
    for (int round = 1; round <= 2; ++round) {
        creator()();
        window->show();
        post(AppEvent<application::DONE_EVENT>::create());
        EXPECT_EQ(windowsDropped, round);
        EXPECT_EQ(window, nullptr) << "also a visible window goes";
        EXPECT_TRUE(state->tray()->trayIcon()->isVisible());
        post(AppEvent<application::UI_RESTORE>::create());
        EXPECT_FALSE(state->isActive());
        EXPECT_TRUE(state->tray()->trayIcon()->isVisible()) << "the icon stays while other screens show";
    }
}

// The tray's "Fernwartung beenden" asks in a window of its own; answers the new question.
QUVbasicDialog* askToEndRemoteSupport(QAction* end)
{
    const std::set<QUVbasicDialog*> before = test_support::openDialogs();
    end->trigger();
    serveTurns();
    for (QUVbasicDialog* dialog : test_support::openDialogs())
        if (!before.count(dialog))
            return dialog;
    return nullptr;
}

void answerYes(QUVbasicDialog* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == "Ja")
            return button->click();
    ADD_FAILURE() << "no Ja";
}

TEST_F(AwaitSessionTest, EachEndOfRemoteSupportAsksAnewAndOnlyTheLatestQuestionStaysOpen)
{
    QAction* end = endEntryInSession();
    ASSERT_NE(end, nullptr);
    QPointer<QUVbasicDialog> first = askToEndRemoteSupport(end);
    QUVbasicDialog* second = askToEndRemoteSupport(end);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first.data(), second) << "a new question per request";
    EXPECT_FALSE(first && first->isVisible()) << "the replaced question closes";
    const size_t from = log.events.size();
    answerYes(second);
    serveTurns(40);
    EXPECT_EQ(user->leaves, 1);
    EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT, from), 1) << "the case left, the view closes";
}

// The end of the session takes an unanswered question with it; a "Ja" given before goes on,
// also when the leave makes the session go before it has answered.
TEST_F(AwaitSessionTest, AQuestionToEndRemoteSupportClosesWithTheSessionUnlessAnswered)
{
    user->holdLeaves = true;
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        QAction* end = endEntryInSession();
        ASSERT_NE(end, nullptr);
        QPointer<QUVbasicDialog> question = askToEndRemoteSupport(end);
        ASSERT_TRUE(question);
        const size_t from = log.events.size();
        if (answered)
            answerYes(question);
        link->current.reset();
        link->notifyChange();
        serveTurns();
        EXPECT_FALSE(question && question->isVisible());
        EXPECT_EQ(user->heldLeaves.size(), answered ? 1u : 0u);
        for (const auto& leave : user->heldLeaves)
            leave(std::string());
        user->heldLeaves.clear();
        serveTurns(40);
        EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT, from), answered ? 1 : 0);
    }
}

// A question to end remote support belongs to the case it was asked in: another case that takes
// its place, session and all, closes it unanswered, while the same case anew keeps it.
TEST_F(AwaitSessionTest, AQuestionToEndRemoteSupportClosesWhenAnotherCaseTakesItsPlace)
{
    const struct {
        const char* what;
        const char* identity;
        bool closes;
    } rows[] = {
        {"another case", "Inquiry~2", true},
        {"the same case anew", "Inquiry~1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QAction* end = endEntryInSession();
        ASSERT_NE(end, nullptr);
        QPointer<QUVbasicDialog> question = askToEndRemoteSupport(end);
        ASSERT_TRUE(question);
        const int leavesBefore = user->leaves;
        const size_t from = log.events.size();
        SmartPtr<test_support::CaseDouble> next = makeCase(true);
        next->answers.identity = row.identity;
        next->answers.reason = application::dm::SessionForRemoteHostAccess;
        next->mAssignedSession = SmartPtr<application::dm::Session>(new test_support::HostSessionDouble);
        putCaseOnComputer(next);
        link->notifyChange();
        serveTurns();
        EXPECT_EQ(question && question->isVisible(), !row.closes);
        if (question && question->isVisible())
            answerYes(question);
        serveTurns(40);
        EXPECT_EQ(user->leaves - leavesBefore, row.closes ? 0 : 1);
        EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT, from), row.closes ? 0 : 1);
    }
}

// ---- the start screen ----

class HostStartScreenTest : public RemoteHostStatesTest {
protected:
    HostStartScreenTest()
    {
        state = RH_StartScreenState::createAndAddTo(machine, *objects, nullptr, getter(), creator());
        hostRow<application::UI_RESTORE>(elsewhere, state);
        hostRow<application::CONNECT_TO_EVENT>(elsewhere, state);
        hostRow<application::CLOSE_VIEW_EVENT>(state, elsewhere);
        start();
    }
    QLineEdit* field(const char* name) const
    {
        return state->startView() ? state->startView()->findChild<QLineEdit*>(name) : nullptr;
    }
    RH_StartScreenState* state = nullptr;
};

struct HostPreset {
    const char* id;
    const char* session;
    const char* company;
};

TEST_F(HostStartScreenTest, EachEntryShowsANewStartViewInANewWindowWithTheCarriedIdPreset)
{
    const HostPreset presets[] = {
        {"F 123 456 789", "", "F 123 456 789"},
        {"S 1234 5678", "S 1234 5678", ""},
        {"", "", ""},
    };
    MainView* before = nullptr;
    for (const HostPreset& preset : presets) {
        SCOPED_TRACE(preset.id);
        const size_t from = post(AppEvent<application::CONNECT_TO_EVENT, std::string>::create(std::string(preset.id)));
        ASSERT_TRUE(state->isActive());
        ASSERT_NE(window, nullptr);
        EXPECT_NE(window.get(), before) << "a new window on each entry";
        before = window.get();
        EXPECT_EQ(window->findChild<StartView*>(), state->startView());
        EXPECT_EQ(field("lineEditRemoteSupportId")->text(), preset.session);
        EXPECT_EQ(field("lineEditCompanyId")->text(), preset.company);
        EXPECT_EQ(log.count(application::UI_RESTORE, from), 1);
        EXPECT_TRUE(window->isVisible()) << "brought to the front";
        auto* settings = window->findChild<QPushButton*>("pushButtonSettings");
        ASSERT_NE(settings, nullptr);
        EXPECT_FALSE(settings->isHidden()) << "the settings button as the window sets it up";
        post(AppEvent<application::CLOSE_VIEW_EVENT>::create());
        EXPECT_EQ(state->startView(), nullptr) << "the view goes with the state";
        EXPECT_NE(window, nullptr) << "the window stays for the next screen";
    }
    post(AppEvent<application::UI_RESTORE>::create());
    EXPECT_EQ(field("lineEditRemoteSupportId")->text(), "") << "nothing preset from a restore";
    EXPECT_EQ(windowsMade, 4);
}

struct HostStartCase {
    const char* name;
    bool reserved;
    bool assigned;
    bool remoteAccess;
    int posted; // 0: nothing
};

TEST_F(HostStartScreenTest, TheUsersCaseLeadsToWaitingOrToTheSession)
{
    const HostStartCase cases[] = {
        {"unclaimed", false, false, false, application::ENTER_WAIT_FOR_SUPPORTER_EVENT},
        {"reserved", true, false, false, application::ENTER_WAIT_FOR_SUPPORTER_EVENT},
        {"assigned", false, true, false, application::ENTER_INQUIRY_EVENT},
        {"assigned, with a running remote access", false, true, true, application::ENTER_INQUIRY_EVENT},
    };
    for (const HostStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        link->current.reset();
        post(AppEvent<application::UI_RESTORE>::create());
        ASSERT_TRUE(state->isActive());
        SmartPtr<test_support::CaseDouble> theCase = makeCase(c.assigned);
        theCase->answers.reserved = c.reserved;
        if (c.remoteAccess)
            theCase->mAssignedSession = SmartPtr<application::dm::Session>(new test_support::HostSessionDouble);
        putCaseOnComputer(theCase);
        const size_t from = log.events.size();
        link->notifyChange();
        serveTurns(40);
        EXPECT_EQ(log.count(static_cast<AppEventName>(c.posted), from), 1);
        const auto* waiting = log.last<CaseEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>>();
        const auto* entered = log.last<CaseEvent<application::ENTER_INQUIRY_EVENT>>();
        const auto* carrying = c.posted == application::ENTER_INQUIRY_EVENT
                                   ? static_cast<const void*>(entered ? entered->get<1>().get() : nullptr)
                                   : static_cast<const void*>(waiting ? waiting->get<1>().get() : nullptr);
        EXPECT_EQ(carrying, theCase.get());
        post(AppEvent<application::CLOSE_VIEW_EVENT>::create());
    }
}

// ---- waiting ----

class HostWaitingTest : public RemoteHostStatesTest {
protected:
    HostWaitingTest()
    {
        state = RH_WaitingState::createAndAddTo(machine, *objects, getter());
        hostRow<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(elsewhere, state);
        hostRow<application::CANCEL_EVENT>(state, elsewhere);
        hostRow<application::ENTER_INQUIRY_EVENT>(state, elsewhere);
        creator()();
        start();
    }
    size_t enterWith(const SmartPtr<test_support::CaseDouble>& theCase, int turns = 40)
    {
        return post(CaseEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>::create(UserPtr(user.get()), CasePtr(theCase.get())),
                    turns);
    }
    RH_WaitingState* state = nullptr;
};

struct HostWaitingChange {
    const char* name;
    std::function<void(test_support::CaseDouble&)> change;
    int posted; // 0: nothing, the state stays
};

TEST_F(HostWaitingTest, TheCaseIsFollowedUntilASupporterTakesItOrItEnds)
{
    const HostWaitingChange changes[] = {
        {"a supporter takes it", [](test_support::CaseDouble& c) { c.answers.assigned = true; },
         application::ENTER_INQUIRY_EVENT},
        {"it is closed", [](test_support::CaseDouble& c) { c.answers.finished = true; }, application::CANCEL_EVENT},
        {"it is erased", [](test_support::CaseDouble& c) { c.answers.erased = true; }, application::CANCEL_EVENT},
        {"the user is no longer its client", [](test_support::CaseDouble& c) { c.answers.clientOfInquiry = false; },
         application::CANCEL_EVENT},
        {"its title changes", [](test_support::CaseDouble& c) { c.answers.title = "Drucker"; }, 0},
    };
    for (const HostWaitingChange& c : changes) {
        SCOPED_TRACE(c.name);
        SmartPtr<test_support::CaseDouble> theCase = makeCase(false);
        const size_t entered = enterWith(theCase);
        ASSERT_TRUE(state->isActive());
        EXPECT_EQ(log.count(application::UI_RESTORE, entered), 1);
        ASSERT_NE(state->waitingPage(), nullptr);
        EXPECT_EQ(window->findChild<WaitingView*>(), state->waitingPage());
        EXPECT_TRUE(window->findChild<QPushButton*>("pushButtonSettings")->isHidden());
        c.change(*theCase);
        const size_t from = log.events.size();
        theCase->notifyChange();
        serveTurns(40);
        EXPECT_EQ(state->isActive(), c.posted == 0);
        EXPECT_EQ(c.posted ? log.count(static_cast<AppEventName>(c.posted), from) : static_cast<int>(log.events.size() - from),
                  c.posted ? 1 : 0);
        if (state->isActive())
            post(AppEvent<application::CANCEL_EVENT>::create());
        EXPECT_EQ(window->findChild<WaitingView*>(), nullptr) << "the page goes with the state";
    }
}

TEST_F(HostWaitingTest, AnAlreadyAssignedCaseMovesOnAtTheFirstTurnAfterThePageShowed)
{
    const size_t from = enterWith(makeCase(true), 80);
    EXPECT_FALSE(state->isActive());
    ASSERT_EQ(log.count(application::ENTER_INQUIRY_EVENT, from), 1);
    int restoreAt = -1, enteredAt = -1;
    for (size_t i = from; i < log.events.size(); ++i) {
        if (log.events[i]->type() == static_cast<QEvent::Type>(application::UI_RESTORE))
            restoreAt = static_cast<int>(i);
        if (log.events[i]->type() == static_cast<QEvent::Type>(application::ENTER_INQUIRY_EVENT))
            enteredAt = static_cast<int>(i);
    }
    EXPECT_LT(restoreAt, enteredAt);
}

// ---- the support session ----

class HostSessionTest : public RemoteHostStatesTest {
protected:
    HostSessionTest()
    {
        state = RH_SupportSessionState::createAndAddTo(machine, *objects, getter(), creator());
        hostRow<application::ENTER_INQUIRY_EVENT>(elsewhere, state);
        hostRow<application::LEAVE_SESSION_EVENT>(state, elsewhere);
        hostRow<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(state, elsewhere);
        hostRow<application::CANCEL_EVENT>(state, elsewhere);
        start();
    }
    size_t enterWith(const SmartPtr<test_support::CaseDouble>& theCase, int turns = 40)
    {
        return post(CaseEvent<application::ENTER_INQUIRY_EVENT>::create(UserPtr(user.get()), CasePtr(theCase.get())),
                    turns);
    }
    // The reason of creation of the case whose summary the last leave event carries.
    std::optional<application::dm::ReasonOfInquiryCreation> leftCaseReason() const
    {
        const auto* left = log.last<LeftEvent>();
        if (!left || !left->get<0>())
            return std::nullopt;
        return left->get<0>()->reasonOfCreation;
    }
    RH_SupportSessionState* state = nullptr;
};

struct HostSessionEntry {
    const char* name;
    bool windowBefore;
    bool remoteAccess;
    bool minimize;
    int windowEvent;
};

TEST_F(HostSessionTest, TheSessionPageGoesIntoANewOrTheExistingWindowRestoredOrMinimised)
{
    const HostSessionEntry entries[] = {
        {"from the menu bar", false, false, false, application::UI_RESTORE},
        {"from the start screen", true, false, false, application::UI_RESTORE},
        {"a running access that asks to minimise", true, true, true, application::UI_MINIMIZE},
        {"a running access that does not", false, true, false, application::UI_RESTORE},
        {"no running access, whatever the flag", true, false, true, application::UI_RESTORE},
    };
    for (const HostSessionEntry& e : entries) {
        SCOPED_TRACE(e.name);
        window.reset();
        if (e.windowBefore)
            creator()();
        MainView* before = window.get();
        const int made = windowsMade;
        SmartPtr<test_support::CaseDouble> theCase = makeCase(true);
        SmartPtr<test_support::HostSessionDouble> session(new test_support::HostSessionDouble);
        session->minimize = e.minimize;
        if (e.remoteAccess)
            theCase->mAssignedSession = SmartPtr<application::dm::Session>(session.get());
        const size_t from = enterWith(theCase);
        ASSERT_TRUE(state->isActive());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(windowsMade, made + (e.windowBefore ? 0 : 1));
        if (e.windowBefore) {
            EXPECT_EQ(window.get(), before) << "the existing window gets the page";
        }
        EXPECT_EQ(window->findChild<InRemoteAccessView*>(), state->sessionPage());
        EXPECT_TRUE(window->findChild<QPushButton*>("pushButtonSettings")->isHidden());
        EXPECT_EQ(log.count(static_cast<AppEventName>(e.windowEvent), from), 1);
        EXPECT_EQ(log.count(application::UI_MINIMIZE, from) + log.count(application::UI_RESTORE, from), 1);
        post(AppEvent<application::CANCEL_EVENT>::create());
        EXPECT_EQ(window->findChild<InRemoteAccessView*>(), nullptr) << "the page goes with the state";
    }
}

TEST_F(HostSessionTest, WithoutASupporterYetTheMachineGoesToWaitingAndALostSupporterKeepsTheSession)
{
    SmartPtr<test_support::CaseDouble> lost = makeCase(false);
    lost->answers.lostAssignedSupporter = true;
    enterWith(lost, 80);
    EXPECT_TRUE(state->isActive()) << "a lost supporter may come back";

    post(AppEvent<application::CANCEL_EVENT>::create());
    const size_t from = enterWith(makeCase(false), 80);
    EXPECT_FALSE(state->isActive());
    EXPECT_EQ(log.count(application::ENTER_WAIT_FOR_SUPPORTER_EVENT, from), 1);
    EXPECT_EQ(log.count(application::LEAVE_SESSION_EVENT, from), 0);
}

TEST_F(HostSessionTest, AnEndingCasePostsExactlyOneLeaveEventWithItsSummary)
{
    SmartPtr<test_support::CaseDouble> theCase = makeCase(true);
    theCase->answers.reason = application::dm::SessionForRemoteHostAccess;
    const size_t from = enterWith(theCase, 80);
    ASSERT_TRUE(state->isActive());
    const int companyReadsBefore = theCase->companyReads;
    theCase->answers.finished = true;
    // Several changes before the summary is ready, two of them in one turn.
    theCase->getChangeEvent()();
    theCase->getChangeEvent()();
    serveTurns(2);
    theCase->notifyChange();
    ASSERT_TRUE(test_support::serveUntil([&] { return !state->isActive(); }));
    serveTurns(200);
    EXPECT_EQ(log.count(application::LEAVE_SESSION_EVENT, from), 1);
    EXPECT_EQ(leftCaseReason(), application::dm::SessionForRemoteHostAccess);
    // A summary more would wait for its lookups after the state has moved on, and one still
    // waiting when the host quits is never freed.
    EXPECT_EQ(theCase->companyReads - companyReadsBefore, 1) << "one summary, not one per change";
}

// The ended case asks for its summary, and in the same turn, before its lookups have answered,
// the machine leaves the state and enters it again with the next case, which ends too: the one
// leave event carries the next case's summary.
TEST_F(HostSessionTest, ASummaryStillComingWhenTheStateIsLeftStaysWithItsOwnEntry)
{
    SmartPtr<test_support::CaseDouble> ended = makeCase(true);
    ended->answers.reason = application::dm::ClientCreatedSupportCase;
    enterWith(ended);
    ASSERT_TRUE(state->isActive());
    SmartPtr<test_support::CaseDouble> next = makeCase(true);
    next->answers.reason = application::dm::SessionForRemoteHostAccess;
    const size_t from = log.events.size();
    ended->answers.finished = true;
    ended->getChangeEvent()();
    machine.internalPostEvent(AppEvent<application::CANCEL_EVENT>::create(), QStateMachine::NormalPriority);
    machine.internalPostEvent(
        CaseEvent<application::ENTER_INQUIRY_EVENT>::create(UserPtr(user.get()), CasePtr(next.get())),
        QStateMachine::NormalPriority);
    QCoreApplication::sendPostedEvents(&machine, QEvent::MetaCall);
    ASSERT_TRUE(state->isActive());
    next->answers.finished = true;
    next->getChangeEvent()();
    serveTurns(200);
    EXPECT_EQ(log.count(application::LEAVE_SESSION_EVENT, from), 1);
    EXPECT_EQ(leftCaseReason(), application::dm::SessionForRemoteHostAccess);
}

TEST_F(HostSessionTest, AnEventWithoutACaseIsCancelledAndShowsNothing)
{
    const size_t from = post(CaseEvent<application::ENTER_INQUIRY_EVENT>::create(UserPtr(user.get()), CasePtr()));
    EXPECT_FALSE(state->isActive());
    EXPECT_EQ(log.count(application::CANCEL_EVENT, from), 1);
    EXPECT_EQ(window, nullptr) << "no window made";
    EXPECT_EQ(log.count(application::UI_RESTORE, from), 0);
}

// ---- the end of a case ----

class HostEndTest : public RemoteHostStatesTest {
protected:
    HostEndTest()
    {
        state = RH_InquiryEndState::createAndAddTo(machine, *objects, getter());
        hostRow<application::LEAVE_SESSION_EVENT>(elsewhere, state);
        hostRow<application::RH_SESSION_DONE_EVENT>(state, elsewhere);
        hostRow<application::ADHOC_SESSION_DONE_EVENT>(state, elsewhere);
        start();
    }
    static SmartPtr<InquiryAbstractValue> summary(application::dm::ReasonOfInquiryCreation reason, bool chatted)
    {
        SmartPtr<InquiryAbstractValue> made(new InquiryAbstractValue);
        made->reasonOfCreation = reason;
        if (chatted) {
            SmartPtr<application::dm::Posting> posting(new application::dm::Posting);
            posting->senderName = "Ann";
            posting->postType = application::dm::CHAT;
            posting->time = application::dm::DateTime(1700000000, 0);
            posting->text = "Hallo";
            made->chatRecord.emplace(std::make_pair(posting->time, posting->senderName), posting);
        }
        return made;
    }
    RH_InquiryEndState* state = nullptr;
};

struct HostEndCase {
    const char* name;
    application::dm::ReasonOfInquiryCreation reason;
    bool chatted;
    bool shown;
    int done;
};

TEST_F(HostEndTest, TheSummaryIsKeptAndShownUnlessAnAccessHadNoChatAndTheMachineGoesBackAtOnce)
{
    const HostEndCase cases[] = {
        {"a chat-less access to this host", application::dm::SessionForRemoteHostAccess, false, false,
         application::RH_SESSION_DONE_EVENT},
        {"an access with chat", application::dm::SessionForRemoteHostAccess, true, true,
         application::RH_SESSION_DONE_EVENT},
        {"a support case", application::dm::ClientCreatedSupportCase, false, true, application::ADHOC_SESSION_DONE_EVENT},
    };
    for (const HostEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t keptBefore = config->summaries.size();
        const size_t windowsBefore = summaryWindows().size();
        const size_t from = post(LeftEvent::create(summary(c.reason, c.chatted)));
        EXPECT_FALSE(state->isActive()) << "passed through";
        EXPECT_EQ(log.count(static_cast<AppEventName>(c.done), from), 1);
        EXPECT_EQ(log.count(application::RH_SESSION_DONE_EVENT, from) + log.count(application::ADHOC_SESSION_DONE_EVENT, from), 1);
        EXPECT_EQ(config->summaries.size(), keptBefore + (c.shown ? 1 : 0));
        EXPECT_EQ(summaryWindows().size(), windowsBefore + (c.shown ? 1 : 0));
    }
}

TEST_F(HostEndTest, TheSummaryWindowOutlivesTheMainWindowAndClosingItConfirmsOnlyItsOwnSummary)
{
    creator()();
    post(LeftEvent::create(summary(application::dm::ClientCreatedSupportCase, false)));
    ASSERT_EQ(summaryWindows().size(), 1u);
    SingleEndView* firstWindow = summaryWindows()[0];
    post(LeftEvent::create(summary(application::dm::SessionForRemoteHostAccess, true)));
    window.reset();
    serveTurns();
    ASSERT_EQ(summaryWindows().size(), 2u) << "both stay without a main window";
    SingleEndView* secondWindow = summaryWindows()[0] == firstWindow ? summaryWindows()[1] : summaryWindows()[0];
    EXPECT_NE(firstWindow->eventBus(), secondWindow->eventBus()) << "each window owns its bus";
    EXPECT_NE(firstWindow->eventBus(), &machine.eventBus());
    EXPECT_NE(secondWindow->eventBus(), &machine.eventBus());
    ASSERT_EQ(config->summaries.size(), 2u);
    const auto second = config->summaries[1].first;
    const size_t from = log.events.size();
    firstWindow->close();
    serveTurns();
    ASSERT_EQ(config->summaries.size(), 1u);
    EXPECT_EQ(config->summaries[0].first, second);
    EXPECT_EQ(log.events.size(), from) << "nothing the window does reaches the machine";
    EXPECT_EQ(summaryWindows().size(), 1u);
}

} // namespace

// A Rareri-Doza serves case after case for weeks: an ended session leaves no page, window or
// widget behind, and holds neither its case nor its session.
TEST_F(HostSessionTest, CaseAfterCaseLeavesNoWidgetAndHoldsNoEndedCaseOrSession)
{
    std::vector<SmartPtr<test_support::CaseDouble>> ended;
    std::vector<SmartPtr<test_support::HostSessionDouble>> sessions;
    int widgets = 0, children = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SmartPtr<test_support::CaseDouble> theCase = makeCase(true);
        SmartPtr<test_support::HostSessionDouble> session(new test_support::HostSessionDouble);
        theCase->mAssignedSession = SmartPtr<application::dm::Session>(session.get());
        enterWith(theCase, 80);
        ASSERT_TRUE(state->isActive());
        theCase->answers.finished = true;
        theCase->notifyChange();
        ASSERT_TRUE(test_support::serveUntil([&] { return !state->isActive(); }));
        serveTurns(200);
        log.events.clear(); // the recorded events hold their cases
        ended.push_back(theCase);
        sessions.push_back(session);
        if (round == 2) {
            widgets = QApplication::allWidgets().size();
            children = window ? window->findChildren<QObject*>().size() : 0;
        }
    }
    // The bus keeps its newest 50 events, which hold the last cases: the first ten are long out.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(ended[i]->refCount(), 1) << "case " << i << " is held";
    EXPECT_LE(QApplication::allWidgets().size(), widgets);
    EXPECT_LE(window ? window->findChildren<QObject*>().size() : 0, children);
}
