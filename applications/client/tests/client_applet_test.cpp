// The client applet on a real state machine: every (state, event) pair of both machines'
// tables, events emitted on the applet's bus; the privilege choosing the machine; the
// single-instance guard's answers; the leave decision with the autostart on and off; the
// root-rights stop ending the process on a failure too; a log-off in the support session of
// both machines; and the main window going with the applet unless someone keeps it.
#include "applet/HandOverCalls.h"
#include "applet/SupportGuestUI.h"
#include "command_line/CommandLine.h"
#include "doubles/RecordingExecuteService.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/ProductRole.h"
#include "presentation/UI/MainView.h"
#include "private/PerformSleep.h"
#include "process/IPC_ServerService.h"
#include "process/ProcessRightToLifeObserver.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteServiceImpl.h"
#include "startup/Applet/AppState.h"
#include "startup/Applet/AppStateMachine.h"
#include "support/ClientObjectsTest.h"
#include "support/ClientViewDoubles.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QFinalState>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using application::AppEvent;
using application::AppEventName;
using Guard = service::ProcessRightToLifeObserver;

// What an application event of a runtime number looks like to a transition: its type only.
class AppletNumberedEvent : public application::AbstractAppEvent {
public:
    explicit AppletNumberedEvent(AppEventName name) : application::AbstractAppEvent(name) {}
    // The copy carries the same number and no payload, so a transition that tests by number treats
    // a clone as it treats the original.
    application::AbstractAppEvent* clone() const override { return new AppletNumberedEvent(name()); }
};

// Which event a transition of the machine takes, asked through its own test.
struct AppletTransitionProbe : QAbstractTransition {
    // Asks with a throwaway event on the stack and starts nothing, so a machine can be questioned
    // before, during or after a run without changing its state.
    static bool takes(QAbstractTransition* transition, AppEventName name)
    {
        AppletNumberedEvent event(name);
        // eventTest is protected in QAbstractTransition. Naming it through the derived probe makes
        // the access legal, while the resulting pointer has the base class type, so it can be
        // applied to a transition that is no probe at all. The call stays virtual and runs the
        // transition's own test.
        return (transition->*(&AppletTransitionProbe::eventTest))(&event);
    }
};

// Gives one spelling for the different kinds of state, so the tables can compare plain strings.
// The application's own states answer with their name(), the end state has the fixed name "final",
// and whatever is left falls back to its object name, which is how the test's own lobby is
// recognised. A null pointer, such as the target of a transition without one, becomes "none"
// instead of a crash.
std::string appletStateName(const QAbstractState* state)
{
    if (!state)
        return "none";
    if (auto* named = dynamic_cast<const application::AppState*>(state))
        return named->name();
    if (auto* decision = dynamic_cast<const application::DecisionState*>(state))
        return decision->name();
    if (qobject_cast<const QFinalState*>(state))
        return "final";
    return state->objectName().toStdString();
}

// Returned as a set because Qt's configuration has no order and could hold several active states.
// Comparing it with a one-element set therefore proves two things at once: that the named state is
// active and that no other one is.
std::set<std::string> appletActiveStates(SupportGuestUI& applet)
{
    std::set<std::string> names;
    for (QAbstractState* state : applet.states()->configuration())
        names.insert(appletStateName(state));
    return names;
}

// Searches the whole tree below the machine and returns the first match, or null for an unknown
// name. The machine keeps ownership, so the pointer is good only as long as the applet lives.
QAbstractState* appletStateNamed(SupportGuestUI& applet, const std::string& name)
{
    for (QAbstractState* state : applet.states()->findChildren<QAbstractState*>())
        if (appletStateName(state) == name)
            return state;
    return nullptr;
}

// Lets both the machine's events and the deferred posts of its states run. One turn is not enough
// in general: on the way to its start screen the ad-hoc machine passes through
// findInitialUI_State, CheckServerChangeState and ShowNotConfirmedInquiryAbstractsState, and each
// of them has to hand on before the next can.
void serveAppletTurns(int turns = 30)
{
    for (int turn = 0; turn < turns; ++turn)
        hx::performSleepEx(1);
}

// Only the machine's own queued work: deferred bus posts of the states wait in the thread's
// call queue, so a state that passes on by itself stays put.
void serveMachineOnly(SupportGuestUI& applet)
{
    // Delivers events posted to the machine object and leaves those of other receivers in the
    // queue. Handling one event can make the machine post another to itself, hence several rounds.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::sendPostedEvents(applet.states(), 0);
}

// One expected transition: in state "from", the event leads to state "to". The names are those
// appletStateName returns, so a row ending the machine says "final".
struct AppletTableRow {
    const char* from;
    AppEventName event;
    const char* to;
};

// The ad-hoc customer's machine, and at its end the log-off rows that make application::LOST_RIGHT_TO_LIFE
// end the process from every state and decision.
const std::vector<AppletTableRow> cAppletAdHocTable = {
    {"findInitialUI_State", application::DECISION_NO, "CheckServerChangeState"},
    {"findInitialUI_State", application::LOST_RIGHT_TO_LIFE, "final"},
    {"CheckServerChangeState", application::DONE_EVENT, "ShowNotConfirmedInquiryAbstractsState"},
    {"CheckServerChangeState", application::QUIT_EVENT, "stop_TLX_Service"},
    {"ShowNotConfirmedInquiryAbstractsState", application::DONE_EVENT, "AdHoc_StartScreenState"},
    {"AdHoc_StartScreenState", application::CLOSE_VIEW_EVENT, "CheckForAndInstallUpdatesState"},
    {"AdHoc_StartScreenState", application::QUIT_IF_START_SCREEN_EVENT, "decideToLeaveApplication"},
    {"AdHoc_StartScreenState", application::ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState"},
    {"AdHoc_StartScreenState", application::ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState"},
    {"AdHoc_StartScreenState", application::SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState"},
    {"AdHoc_StartScreenState", application::QUIT_EVENT, "EndScreenState"},
    {"AdHoc_StartScreenState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"CheckForAndInstallUpdatesState", application::DONE_EVENT, "decideToLeaveApplication"},
    {"decideToLeaveApplication", application::DECISION_YES, "EndScreenState"},
    {"decideToLeaveApplication", application::DECISION_NO, "AdHoc_StartScreenState"},
    {"AdHoc_WaitingState", application::CANCEL_EVENT, "AdHoc_StartScreenState"},
    {"AdHoc_WaitingState", application::ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState"},
    {"AdHoc_WaitingState", application::CLOSE_VIEW_EVENT, "decideToLeaveApplication"},
    {"AdHoc_WaitingState", application::QUIT_EVENT, "EndScreenState"},
    {"AdHoc_WaitingState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"SwitchProductVersionState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"SwitchProductVersionState", application::CANCEL_EVENT, "AdHoc_StartScreenState"},
    {"SwitchProductVersionState", application::QUIT_EVENT, "EndScreenState"},
    {"SwitchProductVersionState", application::CLOSE_VIEW_EVENT, "decideToLeaveApplication"},
    {"AdHoc_RemoteAccessState", application::LEAVE_SESSION_EVENT, "AdHoc_InquiryEndState"},
    {"AdHoc_RemoteAccessState", application::ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState"},
    {"AdHoc_RemoteAccessState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"AdHoc_RemoteAccessState", application::QUIT_EVENT, "EndScreenState"},
    {"AdHoc_InquiryEndState", application::DONE_EVENT, "AdHoc_StartScreenState"},
    {"EndScreenState", application::CLOSE_VIEW_EVENT, "stop_TLX_Service"},
    {"EndScreenState", application::ERROR_EVENT, "stop_TLX_Service"},
    {"EndScreenState", application::UI_RESTORE, "AdHoc_StartScreenState"},
    {"stop_TLX_Service", application::DONE_EVENT, "final"},
    {"CheckServerChangeState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"ShowNotConfirmedInquiryAbstractsState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"CheckForAndInstallUpdatesState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"AdHoc_InquiryEndState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"EndScreenState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"decideToLeaveApplication", application::LOST_RIGHT_TO_LIFE, "final"},
    {"stop_TLX_Service", application::LOST_RIGHT_TO_LIFE, "final"},
};

// The machine of an applet started by the service. Unlike the ad-hoc machine it has just one way
// to "final", LOST_RIGHT_TO_LIFE: quitting or closing leads back to RH_AwaitSessionState. States
// without a row here, such as EndScreenState or the AdHoc_ ones, still exist in this machine and
// are expected to drop all the table events.
const std::vector<AppletTableRow> cAppletRemoteHostTable = {
    {"findInitialUI_State", application::DECISION_NO, "ShowNotConfirmedInquiryAbstractsState"},
    {"findInitialUI_State", application::LOST_RIGHT_TO_LIFE, "final"},
    {"ShowNotConfirmedInquiryAbstractsState", application::DONE_EVENT, "RH_AwaitSessionState"},
    {"RH_AwaitSessionState", application::ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
    {"RH_AwaitSessionState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"RH_AwaitSessionState", application::UI_RESTORE, "RH_StartScreenState"},
    {"RH_AwaitSessionState", application::CONNECT_TO_EVENT, "RH_StartScreenState"},
    {"RH_StartScreenState", application::CLOSE_VIEW_EVENT, "RH_AwaitSessionState"},
    {"RH_StartScreenState", application::QUIT_EVENT, "RH_AwaitSessionState"},
    {"RH_StartScreenState", application::UI_HIDE_TO_TRAY, "RH_AwaitSessionState"},
    {"RH_StartScreenState", application::SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState"},
    {"RH_StartScreenState", application::ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
    {"RH_StartScreenState", application::ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState"},
    {"RH_StartScreenState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"RH_WaitingState", application::CANCEL_EVENT, "RH_StartScreenState"},
    {"RH_WaitingState", application::ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
    {"RH_WaitingState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"SwitchProductVersionState", application::CANCEL_EVENT, "RH_StartScreenState"},
    {"SwitchProductVersionState", application::QUIT_EVENT, "RH_AwaitSessionState"},
    {"SwitchProductVersionState", application::CLOSE_VIEW_EVENT, "RH_AwaitSessionState"},
    {"SwitchProductVersionState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"RH_SupportSessionState", application::LEAVE_SESSION_EVENT, "RH_InquiryEndState"},
    {"RH_SupportSessionState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"RH_SupportSessionState", application::ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState"},
    {"RH_SupportSessionState", application::CANCEL_EVENT, "RH_AwaitSessionState"},
    {"RH_InquiryEndState", application::RH_SESSION_DONE_EVENT, "RH_AwaitSessionState"},
    {"RH_InquiryEndState", application::ADHOC_SESSION_DONE_EVENT, "RH_AwaitSessionState"},
    {"RH_InquiryEndState", application::LOST_RIGHT_TO_LIFE, "final"},
    {"ShowNotConfirmedInquiryAbstractsState", application::LOST_RIGHT_TO_LIFE, "final"},
};

// The 18 states both machines contain, whichever of them their transitions use. The table test
// walks this list for both machines, so a state added to the applet has to be added here too, or
// the comparison in the state count test fails.
const std::vector<std::string> cAppletStates = {
    "CheckServerChangeState", "AdHoc_StartScreenState", "ShowNotConfirmedInquiryAbstractsState",
    "AdHoc_RemoteAccessState", "AdHoc_InquiryEndState", "RH_StartScreenState", "RH_SupportSessionState",
    "RH_InquiryEndState", "EndScreenState", "RH_AwaitSessionState", "SwitchProductVersionState",
    "AdHoc_WaitingState", "RH_WaitingState", "findInitialUI_State", "CheckForAndInstallUpdatesState",
    "decideToLeaveApplication", "stop_TLX_Service", "final"};

// Every event either table names.
const std::vector<AppEventName> cAppletTableEvents = {
    application::CLOSE_VIEW_EVENT, application::ENTER_INQUIRY_EVENT, application::ENTER_WAIT_FOR_SUPPORTER_EVENT, application::LEAVE_SESSION_EVENT, application::CONNECT_TO_EVENT,
    application::LOST_RIGHT_TO_LIFE, application::SWITCH_PRODUCT_GENERATION, application::DECISION_NO, application::DECISION_YES, application::ERROR_EVENT, application::DONE_EVENT,
    application::RH_SESSION_DONE_EVENT, application::ADHOC_SESSION_DONE_EVENT, application::CANCEL_EVENT, application::QUIT_EVENT, application::QUIT_IF_START_SCREEN_EVENT,
    application::UI_RESTORE, application::UI_HIDE_TO_TRAY};

// Leads from the test's lobby into the state under test; no table uses it.
constexpr AppEventName cAppletIntoStateUnderTest = application::ENTER_SESSION_EVENT;

// A transition seen to fire, kept as copied strings and not as state pointers, because the applet
// and its states are gone by the time the list is read.
struct AppletFiredTransition {
    std::string from;
    AppEventName event;
    std::string to;
};

// The services the applet reaches: a recording execute service.
struct AppletServices {
    // Registers the same double that the member "execute" keeps, so a test reads stopCalls from,
    // and answers through, the very object the applet calls.
    AppletServices()
    {
        services->registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute.get()));
    }
    std::unique_ptr<service::ServiceRepository> services{new service::ServiceRepository};
    SmartPtr<test_support::RecordingExecuteService> execute{new test_support::RecordingExecuteService};
};

// The client's doubles over those services, the product role, and a private lock folder in
// login session 7 for the single-instance guards.
class ClientAppletTest : protected AppletServices, public test_support::ClientObjectsTest {
protected:
    // AppletServices is the first base class on purpose: bases are built in the order they are
    // listed, so the repository exists when its pointer is handed to ClientObjectsTest, and it is
    // destroyed after that base. With the two swapped, services.get() would read a member that is
    // not built yet.
    ClientAppletTest() : ClientObjectsTest("client applet test", services.get())
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("XDG_SESSION_ID", "7", 1);
        // The type is registered before the singleton of it is created and added. This one role
        // object serves the whole test; makeApplet writes the privilege into it for each new
        // applet.
        objects->localRepository().creator().registerType<application::dm::ProductRole>();
        role = objects->createLocalSingleton<application::dm::ProductRole>(melko::guest);
        objects->localRepository().add(role);
    }
    ~ClientAppletTest() override { role.reset(); }

    std::unique_ptr<SupportGuestUI> makeApplet(quvenal::PrivilegeOfProcess privilege,
                                               const boost::shared_ptr<Guard>& guard = {})
    {
        // The privilege has to be in the role before the applet is constructed, because the
        // constructor already builds the states and transitions for it. Setting it afterwards
        // would leave the applet with the machine of the previous privilege. Tests that pass no
        // guard do not leave the applet to settle its first decision by itself.
        role->set(privilege);
        return std::unique_ptr<SupportGuestUI>(new SupportGuestUI(objects.get(), guard, nullptr));
    }

    // A guard holding this session's right for the privilege: it answers 0 until a process of
    // an outranking privilege takes its own.
    boost::shared_ptr<Guard> rightfulGuard(quvenal::PrivilegeOfProcess privilege)
    {
        boost::shared_ptr<Guard> guard(new Guard(hx::threading::CurrentSessionId, cProduct, privilege));
        // An EXPECT, as an ASSERT would return without a value and cannot be used in a function
        // that returns one. A guard that failed to get the right is therefore still handed back,
        // with the failure recorded here.
        EXPECT_EQ(guard->tryEnforceMyRightToLife({}), hx::NoError);
        return guard;
    }

    // Runs the applet's machine with a rightful guard until it shows its start screen.
    std::unique_ptr<SupportGuestUI> appletOnItsStartScreen(quvenal::PrivilegeOfProcess privilege,
                                                           const char* startScreen)
    {
        // The new guard is taken before the assignment lets go of the old one. A test that calls
        // this in a loop must reset "held" at the end of each round, or the new guard would
        // compete with the one from the round before for the same session, product and privilege.
        held = rightfulGuard(privilege);
        std::unique_ptr<SupportGuestUI> applet = makeApplet(privilege, held);
        applet->start();
        serveAppletTurns();
        // The remote host's machine comes to rest in RH_AwaitSessionState, without its start
        // screen. UI_RESTORE is the row that leads from there to RH_StartScreenState, so this
        // privilege needs a second step.
        if (privilege == quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE) {
            applet->post2EventBus(AppEvent<application::UI_RESTORE>::create());
            serveAppletTurns();
        }
        EXPECT_EQ(appletActiveStates(*applet), std::set<std::string>{startScreen});
        return applet;
    }

    // The event loop's end as the start template would see it: an ended machine has asked for
    // it already, so the loop ends at once; the fuse only keeps a failing case from hanging.
    hx::ErrorID exitCode()
    {
        QTimer fuse;
        fuse.setSingleShot(true);
        // The fuse ends the loop with NoError, a code none of the callers expects. A machine that
        // failed to ask for the end thus shows up after 2000 ms as a wrong exit code and not as a
        // hanging test.
        QObject::connect(&fuse, &QTimer::timeout, [] { hx::MelkoApplicationBase::instance()->exit(hx::NoError); });
        fuse.start(2000);
        return hx::MelkoApplicationBase::instance()->exec();
    }

    // Shared by the guards that are meant to compete. The one exception is the unopenable lock,
    // which uses a product name of its own so that its blocked file does not disturb them.
    static constexpr const char* cProduct = "applet test product";
    // As members, the two guards are built before the constructor's body overwrites the variables
    // and destroyed after the destructor's body, so they span the whole time in which the changed
    // values are in place.
    test_support::EnvGuard runtimeVariable{"XDG_RUNTIME_DIR"};
    test_support::EnvGuard sessionVariable{"XDG_SESSION_ID"};
    test_support::TempFolder runtime;
    SmartPtr<application::dm::ProductRole> role;
    // The right of the applet under test. It is a member so that the test decides when to give it
    // up, which it has to do before it takes the same right again.
    boost::shared_ptr<Guard> held;
};

struct AppletMachineCase {
    const char* name;
    quvenal::PrivilegeOfProcess privilege;
    // Points to one of the tables at namespace scope and owns nothing; they outlive the test
    // cases.
    const std::vector<AppletTableRow>* table;
};

// GoogleTest finds this overload by its name and argument type and uses it to print a parameter.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const AppletMachineCase& machine, std::ostream* out)
{
    *out << machine.name;
}

// The fixture below it is already a GoogleTest class, so only the parameter interface is added
// here. Deriving from TestWithParam as well would bring in a second testing::Test base.
class ClientAppletTableTest : public ClientAppletTest, public testing::WithParamInterface<AppletMachineCase> {
protected:
    // Puts the machine into a lobby of the test's own, then emits on the bus the event that leads
    // into the state under test and the event under test at once, so that the second meets the
    // state before anything the state does on entry (a decider's answer, a deferred pass-on).
    std::vector<AppletFiredTransition> fire(const std::string& stateName, AppEventName event)
    {
        // A fresh applet for each call, so no state, counter or queued post of one pair reaches
        // the next. That makes 17 states times 18 events, or 306 applets, for each machine.
        std::unique_ptr<SupportGuestUI> applet = makeApplet(GetParam().privilege);
        QStateMachine* machine = applet->states();
        // The machine is the lobby's parent and addTransition gives the transition to the lobby,
        // so both go with the applet and need no clean-up.
        auto* lobby = new QState(machine);
        lobby->setObjectName("lobby");
        auto* into = new application::AppTransition<cAppletIntoStateUnderTest>();
        // An unknown state name gives a null target. The transition would then fire without
        // leaving the lobby, and the caller's check of fired[0].to would report "none".
        into->setTargetState(appletStateNamed(*applet, stateName));
        lobby->addTransition(into);
        // Replaces findInitialUI_State as the first state. It has to happen before start(), since
        // the initial state is read when the machine starts.
        machine->setInitialState(lobby);

        std::vector<AppletFiredTransition> fired;
        // Runs after the lobby's transition has been added, so that one is recorded too and
        // becomes the first entry of the list.
        for (QAbstractTransition* transition : machine->findChildren<QAbstractTransition*>())
            QObject::connect(transition, &QAbstractTransition::triggered, [transition, &fired] {
                // The triggered signal does not say which event caused it, so the transition is
                // asked about each table event in turn. If it accepts none of them, the entry
                // keeps NO_APP_EVENT.
                AppEventName taken = application::NO_APP_EVENT;
                for (AppEventName candidate : cAppletTableEvents)
                    if (AppletTransitionProbe::takes(transition, candidate))
                        taken = candidate;
                // Asked separately because the lobby's event is deliberately missing from
                // cAppletTableEvents.
                if (AppletTransitionProbe::takes(transition, cAppletIntoStateUnderTest))
                    taken = cAppletIntoStateUnderTest;
                fired.push_back({appletStateName(transition->sourceState()), taken,
                                 appletStateName(transition->targetState())});
            });
        applet->start();
        serveMachineOnly(*applet);
        // Proves that the machine is resting in the lobby before the two events go out. Events
        // sent before it had started would be tested against no state at all.
        EXPECT_EQ(appletActiveStates(*applet), std::set<std::string>{"lobby"});
        applet->post2EventBus(AppEvent<cAppletIntoStateUnderTest>::create());
        // This event has no payload, even where the real one has: a state entered here by
        // ENTER_INQUIRY_EVENT gets neither user nor case. The table test is about which way the
        // machine goes, and the log-off test covers the event with its data.
        applet->post2EventBus(boost::make_shared<AppletNumberedEvent>(event));
        serveMachineOnly(*applet);
        // For AdHoc_WaitingState with CANCEL_EVENT the list starts with lobby to
        // AdHoc_WaitingState, followed by AdHoc_WaitingState to AdHoc_StartScreenState. For an
        // event the state drops, the second step is missing.
        return fired;
    }
};

// Checks the tables in both directions. A pair with a row must lead to the target of that row, and
// a pair without one must not fire a transition, so a transition added to the applet fails here
// until its row is added.
TEST_P(ClientAppletTableTest, EveryStateTakesExactlyItsRowsAndDropsEveryOtherEvent)
{
    std::map<std::pair<std::string, AppEventName>, std::string> expected;
    // Keyed by state and event, so a table may hold just one target for a pair; of two rows with
    // the same pair the later one would win unnoticed.
    for (const AppletTableRow& row : *GetParam().table)
        expected[{row.from, row.event}] = row.to;
    for (const std::string& state : cAppletStates) {
        // The final state takes no events: entering it ends the machine, and a QFinalState has no
        // outgoing transitions to test.
        if (state == "final")
            continue;
        for (AppEventName event : cAppletTableEvents) {
            SCOPED_TRACE(state + " with " + std::to_string(event));
            const std::vector<AppletFiredTransition> fired = fire(state, event);
            ASSERT_GE(fired.size(), 1u);
            // The step out of the lobby. It confirms that the name in cAppletStates was found and
            // that the state under test was really entered.
            EXPECT_EQ(fired[0].to, state);
            const auto row = expected.find({state, event});
            if (row == expected.end()) {
                // Looks for the forbidden pair and does not demand a list of one entry, so that
                // another transition firing in the same run is not mistaken for an answer to this
                // event.
                for (const AppletFiredTransition& transition : fired)
                    EXPECT_FALSE(transition.from == state && transition.event == event) << "to " << transition.to;
                continue;
            }
            // An ASSERT, because fired[1] is read next. Entries after the second are accepted,
            // since the target may itself pass on.
            ASSERT_GE(fired.size(), 2u) << "expected to reach " << row->second;
            EXPECT_EQ(fired[1].from, state);
            EXPECT_EQ(fired[1].event, event);
            EXPECT_EQ(fired[1].to, row->second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothMachines, ClientAppletTableTest,
                         testing::Values(AppletMachineCase{"AdHoc", quvenal::STARTED_BY_USER_AS_INTERACTIVE, &cAppletAdHocTable},
                                         AppletMachineCase{"RemoteHost", quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE,
                                                     &cAppletRemoteHostTable}),
                         [](const testing::TestParamInfo<AppletMachineCase>& info) { return std::string(info.param.name); });

// The choice is visible in the transitions alone. Both machines create the same states, so the
// test compares where findInitialUI_State goes on DECISION_NO, which is the point where the two
// tables part.
TEST_F(ClientAppletTest, ThePrivilegeChoosesTheMachineAndBothHoldAllEighteenStates)
{
    // Just STARTED_BY_SERVICE_AS_INTERACTIVE selects the remote host's machine. The other four
    // values, the undefined one included, fall to the ad-hoc machine.
    const struct {
        quvenal::PrivilegeOfProcess privilege;
        const char* afterFirstDecision;
    } cases[] = {
        {quvenal::STARTED_AS_SERVICE, "CheckServerChangeState"},
        {quvenal::SHUTDOWN_ALL_INSTANCES, "CheckServerChangeState"},
        {quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, "ShowNotConfirmedInquiryAbstractsState"},
        {quvenal::STARTED_BY_USER_AS_INTERACTIVE, "CheckServerChangeState"},
        {quvenal::UNDEFINED_PRIVILEGE_MODE, "CheckServerChangeState"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.privilege));
        std::unique_ptr<SupportGuestUI> applet = makeApplet(c.privilege);
        EXPECT_EQ(applet->isStartedAsRemoteHost(), c.privilege == quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE);
        std::vector<std::string> names;
        // Limited to direct children, so a state nested inside another one would not slip into the
        // count.
        for (QAbstractState* state : applet->states()->findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly))
            names.push_back(appletStateName(state));
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
                  std::set<std::string>(cAppletStates.begin(), cAppletStates.end()));
        // Needed beside the comparison of sets, which hides duplicates: a state created twice
        // would give the same set but 19 names.
        EXPECT_EQ(names.size(), cAppletStates.size());
        auto* first = dynamic_cast<QState*>(appletStateNamed(*applet, "findInitialUI_State"));
        EXPECT_EQ(applet->states()->initialState(), first);
        // A set, so that the check also fails if DECISION_NO had transitions to two different
        // states.
        std::set<std::string> next;
        for (QAbstractTransition* transition : first->transitions())
            if (AppletTransitionProbe::takes(transition, application::DECISION_NO))
                next.insert(appletStateName(transition->targetState()));
        EXPECT_EQ(next, std::set<std::string>{c.afterFirstDecision});
    }
}

TEST_F(ClientAppletTest, OnlyTheRightfulInstanceStaysAndShowsItsWindow)
{
    // 0: the rightful instance reaches its start screen with the window shown.
    {
        // The block ends the applet and gives the right back before the guard "customer" asks for
        // the same one below.
        std::unique_ptr<SupportGuestUI> applet =
            appletOnItsStartScreen(quvenal::STARTED_BY_USER_AS_INTERACTIVE, "AdHoc_StartScreenState");
        ASSERT_TRUE(applet->mainView());
        EXPECT_TRUE(applet->mainView()->isVisible());
        EXPECT_TRUE(applet->states()->isRunning());
        held.reset();
    }
    // 100587 (no lock of its own, or a lock file that cannot be opened) and 100585 (an
    // outranking instance runs): gone without a window; only the unopenable lock file is told
    // on standard error and ends the loop in an error, as no other instance runs to take over.
    boost::shared_ptr<Guard> customer = rightfulGuard(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    // The order matters. The customer takes its right first, when nobody outranks it, and loses it
    // the moment the host takes its own; the next line confirms that. The other way round, the
    // customer's own request in rightfulGuard would be the one to meet the host.
    boost::shared_ptr<Guard> host = rightfulGuard(quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE);
    ASSERT_EQ(customer->hasRightToLife(), hx::hx_AccountRestriction);
    const std::string unopenableName = "applet test unopenable";
    const std::string unopenablePath =
        Guard::lockFolder() + "/" +
        Guard::lockFileName(static_cast<int32_t>(hx::threading::translateSession(hx::threading::CurrentSessionId)),
                            unopenableName, quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    // A directory in the place of the lock file makes opening it fail with EISDIR. Taking away the
    // permissions would not do when the tests run as root, whom file permissions do not stop.
    ASSERT_EQ(::mkdir(unopenablePath.c_str(), 0700), 0);
    boost::shared_ptr<Guard> unopenable(
        new Guard(hx::threading::CurrentSessionId, unopenableName, quvenal::STARTED_BY_USER_AS_INTERACTIVE));
    // The guard gives the same answer as for a running instance, although none runs under this
    // name. The applet therefore has to tell the two apart in another way, which the expected
    // message and exit code below check.
    ASSERT_EQ(unopenable->tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
    const struct {
        const char* name;
        boost::shared_ptr<Guard> guard;
        std::string said;
        hx::ErrorID end;
    } refused[] = {{"no lock", boost::shared_ptr<Guard>(new Guard), "", hx::hx_Quit},
                   {"outranked", customer, "", hx::hx_Quit},
                   {"unopenable", unopenable,
                    "Error: the single-instance lock cannot be taken: the lock file in " + Guard::lockFolder() +
                        " cannot be opened: " + std::strerror(EISDIR) + "\n",
                    hx::hx_CouldNotCreateFile}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SupportGuestUI> applet = makeApplet(quvenal::STARTED_BY_USER_AS_INTERACTIVE, c.guard);
        // Captures just the start and the turns after it. Other output is tolerated: the checks
        // below search for the lock message within the text and do not compare the whole of it.
        testing::internal::CaptureStderr();
        applet->start();
        serveAppletTurns();
        const std::string printed = testing::internal::GetCapturedStderr();
        if (c.said.empty())
            EXPECT_EQ(printed.find("single-instance lock"), std::string::npos) << printed;
        else
            EXPECT_NE(printed.find(c.said), std::string::npos) << printed;
        EXPECT_FALSE(applet->states()->isRunning());
        EXPECT_FALSE(applet->mainView());
        // Looks at all top-level widgets and not just at the main view, so that a message box or
        // another window opened on the way out is noticed too.
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
        // Read after the machine has been seen to stop. The "unopenable" case must differ from
        // hx_Quit, so that whoever started the program can tell a failed start from a start that
        // gave way.
        EXPECT_EQ(exitCode(), c.end);
    }
    ::rmdir(unopenablePath.c_str());
}

// ---- reaching the applet from outside ----

struct HandedOverIdCase {
    const char* id;
    bool taken;
};

TEST_F(ClientAppletTest, TheReceiversTakeAConnectIdOnlyInItsFormsAndBringTheWindowBack)
{
    SmartPtr<service::IPC_ServerService> server(new service::IPC_ServerService);
    // The calls below reach the applet through this server, so it has to be in the repository
    // before the applet is made and started.
    services->registerType(service::IPC_ServerService::cTypeName, SmartPtr<service::Service>(server.get()));
    std::unique_ptr<SupportGuestUI> applet =
        appletOnItsStartScreen(quvenal::STARTED_BY_USER_AS_INTERACTIVE, "AdHoc_StartScreenState");
    // Two listeners with different tasks: "heard" gives back the event itself, so its payload can
    // be checked, while "counted" tells how often a type came by.
    application::EventBusEndpoint heard(&applet->machine().eventBus(), 20);
    test_support::BusCounter counted(&applet->machine().eventBus());
    // The accepted examples have eight, nine or ten digits, with or without blanks and with S, F
    // or no letter in front. Seven digits, nothing at all, a script address and an ID with the
    // prefix "Inquiry~" are turned down.
    const HandedOverIdCase cases[] = {
        {"12345678", true},    {"S 1234 5678", true}, {"F 123 456 789", true}, {"1234 567 890", true},
        {"1234567", false},    {"", false},           {"javascript:alert(1)", false},
        {"Inquiry~12345678", false},
    };
    for (const HandedOverIdCase& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<std::string> answers;
        int refusals = 0;
        // The counter runs on over all cases, so each round compares with its own starting value.
        const int before = counted.heard(application::CONNECT_TO_EVENT);
        server->rcv().invoke(
            HandOverCalls::cEnterConnectID, HandOverCalls::arguments(c.id),
            [&](const std::string& answer) { answers.push_back(answer); }, [&](hx::ErrorID) { ++refusals; });
        serveAppletTurns();
        // A refused ID gets the same answer as a good one. The caller waits for the answer and not
        // for a verdict, so a bad ID must not hold it up; whether the ID was used shows in the
        // event count.
        EXPECT_EQ(answers, std::vector<std::string>{"[]"}) << "always answered as done";
        EXPECT_EQ(refusals, 0);
        EXPECT_EQ(counted.heard(application::CONNECT_TO_EVENT) - before, c.taken ? 1 : 0);
        auto* connect = dynamic_cast<AppEvent<application::CONNECT_TO_EVENT, std::string>*>(
            heard.findNewestOf(application::CONNECT_TO_EVENT));
        // Checked for accepted IDs alone. After a refused one, the newest CONNECT_TO_EVENT is
        // still that of an earlier round and would be compared with the wrong text.
        if (c.taken && connect) {
            EXPECT_EQ(connect->get<0>(), c.id) << "handed on unchanged";
        }
    }
    EXPECT_EQ(appletActiveStates(*applet), std::set<std::string>{"AdHoc_StartScreenState"}) << "no state change";

    // Hidden by hand first, as the window is visible on the start screen and the check at the end
    // would otherwise prove nothing.
    applet->mainView()->hide();
    std::vector<std::string> answers;
    server->rcv().invoke(HandOverCalls::cRestoreUI, HandOverCalls::arguments("ignored"),
                         [&](const std::string& answer) { answers.push_back(answer); }, [](hx::ErrorID) {});
    serveAppletTurns();
    EXPECT_EQ(answers, std::vector<std::string>{"[]"});
    // An absolute count, unlike the differences above: no call or event before this one has asked
    // for UI_RESTORE, so it also proves that a connect ID alone does not bring the window back.
    EXPECT_EQ(counted.heard(application::UI_RESTORE), 1);
    EXPECT_TRUE(applet->mainView()->isVisible());
    held.reset();
}

// Both conditions are needed: the program becomes active and none of its windows has the focus. If
// a window of ours counted as well, each switch to it would post another UI_RESTORE.
TEST_F(ClientAppletTest, ActivationBringsTheWindowBackOnlyWhileNoneOfOursIsActive)
{
    std::unique_ptr<SupportGuestUI> applet =
        appletOnItsStartScreen(quvenal::STARTED_BY_USER_AS_INTERACTIVE, "AdHoc_StartScreenState");
    test_support::BusCounter restores(&applet->machine().eventBus());
    const struct {
        const char* name;
        Qt::ApplicationState state;
        bool ownWindowActive;
        int restored;
    } cases[] = {
        {"activated, none of ours active", Qt::ApplicationActive, false, 1},
        {"activated with our window active", Qt::ApplicationActive, true, 0},
        {"another program activated", Qt::ApplicationInactive, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the signal is emitted, because the applet looks at the active window when it
        // handles the change.
        QApplication::setActiveWindow(c.ownWindowActive ? applet->mainView().get() : nullptr);
        const int before = restores.heard(application::UI_RESTORE);
        // Emitted by hand, so the result does not depend on a desktop that really moves the focus.
        Q_EMIT qApp->applicationStateChanged(c.state);
        serveAppletTurns();
        EXPECT_EQ(restores.heard(application::UI_RESTORE) - before, c.restored);
    }
    // The active window belongs to the whole process, so it is cleared here and not left to the
    // tests that follow.
    QApplication::setActiveWindow(nullptr);
    held.reset();
}

// The counterpart of the test above. In RH_AwaitSessionState a UI_RESTORE would lead to
// RH_StartScreenState and open the window, so the remote host must not post one on activation.
TEST_F(ClientAppletTest, TheRareriDozaInTheTrayStaysThereWhenTheProgramIsActivated)
{
    // Done step by step here, because appletOnItsStartScreen would itself post the UI_RESTORE
    // whose absence is being tested.
    held = rightfulGuard(quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE);
    std::unique_ptr<SupportGuestUI> applet = makeApplet(quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, held);
    applet->start();
    serveAppletTurns();
    EXPECT_EQ(appletActiveStates(*applet), std::set<std::string>{"RH_AwaitSessionState"});
    test_support::BusCounter restores(&applet->machine().eventBus());
    // Sets up the same situation in which the ad-hoc applet does bring its window back: activated,
    // with none of ours active. The remaining difference is the machine and its state.
    QApplication::setActiveWindow(nullptr);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    serveAppletTurns();
    EXPECT_EQ(restores.heard(application::UI_RESTORE), 0);
    EXPECT_EQ(appletActiveStates(*applet), std::set<std::string>{"RH_AwaitSessionState"});
    held.reset();
}

// The calls a second start sends, answered when the test says so.
struct HandOverRpcDouble {
    // Keeps both callbacks next to the name and parameters, so the test can choose later whether,
    // when and in which way a call is answered.
    struct Call {
        std::string name;
        std::string params;
        HandOverCalls::Answer success;
        HandOverCalls::Refusal failure;
    };
    HandOverCalls::Rpc rpc()
    {
        // The function captures this double, so the double has to live as long as calls may be
        // sent or repeated. The tests call HandOverCalls::reset() at the end of each round for
        // that reason, before their local double goes.
        return [this](const std::string& name, const std::string& params, const HandOverCalls::Answer& success,
                      const HandOverCalls::Refusal& failure) { calls.push_back({name, params, success, failure}); };
    }
    std::vector<Call> calls;
};

struct HandOverWaitCase {
    const char* name;
    int answered; // how many of the two calls answer
    bool failing;
    // 0 means that it leaves on the answers, without the clock. 63 ticks make 1008 ms, the first
    // tick past one second; after 62 ticks just 992 ms have gone by.
    int ticksUntilGone; // 16 ms each
};

TEST_F(ClientAppletTest, ASecondStartSendsItsIdAndWindowRequestAndLeavesOnTheAnswersOrAfterASecond)
{
    // Refusals count as answers too. One answer out of two is not enough to leave early, so that
    // case waits as long as the one without any.
    const HandOverWaitCase cases[] = {
        {"both answer", 2, false, 0},
        {"both refuse", 2, true, 0},
        {"one answers", 1, false, 63},
        {"none answers", 0, false, 63},
    };
    boost::shared_ptr<Guard> customer = rightfulGuard(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    for (const HandOverWaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the calls are sent and the applet starts, so that the waiting is measured in
        // the test's ticks and not in real time.
        test_support::SteppedTimer clock;
        HandOverRpcDouble first;
        HandOverCalls::send(first.rpc(), "S12345678");
        // An ASSERT, as the calls are accessed by index from here on. The ID goes out before the
        // window request, and both carry the same argument list.
        ASSERT_EQ(first.calls.size(), 2u);
        EXPECT_EQ(first.calls[0].name, "SupportGuestUI::enterConnectID");
        EXPECT_EQ(first.calls[1].name, "SupportGuestUI::restoreUI");
        EXPECT_EQ(first.calls[0].params, "[\"S12345678\"]");
        EXPECT_EQ(first.calls[1].params, "[\"S12345678\"]");

        // The same product, session and privilege as "customer", which holds the right. This test
        // does not let the second guard try for it, so the applet starts without the right to
        // stay.
        boost::shared_ptr<Guard> second(new Guard(hx::threading::CurrentSessionId, cProduct,
                                                  quvenal::STARTED_BY_USER_AS_INTERACTIVE));
        std::unique_ptr<SupportGuestUI> applet = makeApplet(quvenal::STARTED_BY_USER_AS_INTERACTIVE, second);
        applet->start();
        serveAppletTurns();
        for (int i = 0; i < c.answered; ++i) {
            if (c.failing)
                first.calls[i].failure(hx::hx_DoesNotExists);
            else
                first.calls[i].success("[]");
        }
        serveAppletTurns();
        if (c.ticksUntilGone) {
            // Stops one tick short to catch a wait that ends too early; the single tick after it
            // catches one that ends too late.
            clock.ticks(c.ticksUntilGone - 1);
            serveAppletTurns();
            EXPECT_TRUE(applet->states()->isRunning()) << "still waiting just before the second is over";
            clock.ticks(1);
            serveAppletTurns();
        }
        EXPECT_FALSE(applet->states()->isRunning());
        EXPECT_FALSE(applet->mainView()) << "a second start shows no window";
        EXPECT_EQ(exitCode(), hx::hx_Quit);
        // The hand-over state is reached through static functions and outlives the round. Clearing
        // it drops the callbacks and the function that points to this round's double.
        HandOverCalls::reset();
    }
}

// A rightful instance that is still starting listens before it has registered its receivers, and
// refuses the calls as unknown meanwhile: a second start at that moment sends each refused call
// again after a short pause, so that its connect ID still arrives, and it still leaves after a
// second when the calls stay unknown.
TEST_F(ClientAppletTest, ASecondStartWhileTheFirstStartsSendsTheCallsAgainUntilTheyAreKnown)
{
    const struct {
        const char* name;
        bool knownAfterAPause;
    } cases[] = {{"known after a pause", true}, {"never known", false}};
    boost::shared_ptr<Guard> customer = rightfulGuard(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::SteppedTimer clock;
        HandOverRpcDouble first;
        // Index of the first call not yet refused. It moves on with each refusal, so that no call
        // is answered twice, however often refuseNewCalls runs.
        size_t refused = 0;
        const auto refuseNewCalls = [&first, &refused] {
            for (; refused < first.calls.size(); ++refused)
                first.calls[refused].failure(hx::sl_UnknownMethod);
        };
        // Both calls are refused before the applet even starts, so it begins its wait with the
        // repeats still to come.
        HandOverCalls::send(first.rpc(), "S12345678");
        refuseNewCalls();
        boost::shared_ptr<Guard> second(new Guard(hx::threading::CurrentSessionId, cProduct,
                                                  quvenal::STARTED_BY_USER_AS_INTERACTIVE));
        std::unique_ptr<SupportGuestUI> applet = makeApplet(quvenal::STARTED_BY_USER_AS_INTERACTIVE, second);
        applet->start();
        serveAppletTurns();
        // Two ticks, or 32 ms, are enough for the pause before a repeat.
        clock.ticks(2);
        serveAppletTurns();
        // The two refused calls plus one repeat of each, in the original order and with the ID
        // unchanged.
        ASSERT_EQ(first.calls.size(), 4u) << "each refused call goes again";
        EXPECT_EQ(first.calls[2].name, "SupportGuestUI::enterConnectID");
        EXPECT_EQ(first.calls[2].params, "[\"S12345678\"]");
        EXPECT_EQ(first.calls[3].name, "SupportGuestUI::restoreUI");
        EXPECT_TRUE(applet->states()->isRunning()) << "still waiting for the answers";
        if (c.knownAfterAPause) {
            // The answers to the repeats end the wait at once, although the first two calls were
            // refused and the second is far from over.
            first.calls[2].success("[]");
            first.calls[3].success("[]");
            serveAppletTurns();
        } else {
            // Starts at 2 because two ticks have already passed: 61 more make 63, or 1008 ms.
            // Refusing the new calls before each tick keeps the repeats going up to the end.
            for (int tick = 2; tick < 63; ++tick) {
                refuseNewCalls();
                clock.ticks(1);
                serveAppletTurns();
            }
            // Refuses whatever the last tick sent. The five ticks after it are longer than the
            // pause that led to a repeat above, so a repeat still planned would show up in the
            // count.
            refuseNewCalls();
            const size_t sent = first.calls.size();
            clock.ticks(5);
            serveAppletTurns();
            EXPECT_EQ(first.calls.size(), sent) << "nothing goes once the wait is over";
        }
        EXPECT_FALSE(applet->states()->isRunning());
        EXPECT_EQ(exitCode(), hx::hx_Quit);
        HandOverCalls::reset();
    }
}

// A second start hands over the connect ID its own configuration would take from its command line
// and its bundle's name: "SessionId" over "connectTo", the bundle's ID over both.
TEST(HandOverConnectId, TheStartsOwnIdGoesOverTheCommandLineBeforeTheBundleName)
{
    // With 111 and 222 on the command line, 222 wins as the "SessionId"; in a bundle whose name
    // holds 123456789, that ID wins over both. Without an ID in either place an empty one is
    // handed over.
    const struct {
        const char* commandLine;
        const char* executable;
        const char* handedOver;
    } cases[] = {
        {"", "/opt/Varnisk.c.123456789/a/b/client", "123456789"},
        {"--connectTo 111 --SessionId 222", "/opt/quvenal/a/b/client", "222"},
        {"--connectTo 111", "/opt/quvenal/a/b/client", "111"},
        {"--connectTo 111 --SessionId 222", "/opt/Varnisk.c.123456789/a/b/client", "123456789"},
        {"", "/opt/quvenal/a/b/client", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine) + " " + c.executable);
        hx::commandLineInterface commandLine(c.commandLine, nullptr, false);
        HandOverRpcDouble first;
        HandOverCalls::send(first.rpc(), application::dm::Configuration_w_Qt::connectIdGivenAtStart(
                                             commandLine, hx::extractIDFromPath(c.executable), ""));
        // Both calls go out even without an ID: the receiver then takes no ID, but the window
        // request still brings the running instance to the front.
        ASSERT_EQ(first.calls.size(), 2u);
        EXPECT_EQ(first.calls[0].params, HandOverCalls::arguments(c.handedOver));
        HandOverCalls::reset();
    }
}

// Four rounds, as each way of closing is tried with the autostart on and off. The two events
// differ in one point: CLOSE_VIEW_EVENT passes through CheckForAndInstallUpdatesState, while
// QUIT_IF_START_SCREEN_EVENT goes straight to decideToLeaveApplication.
TEST_F(ClientAppletTest, ClosingTheStartScreenStaysWithTheAutostartOnAndEndsWithoutIt)
{
    for (bool autostart : {true, false}) {
        for (AppEventName closing : {application::CLOSE_VIEW_EVENT, application::QUIT_IF_START_SCREEN_EVENT}) {
            SCOPED_TRACE(std::string(autostart ? "autostart on, " : "autostart off, ") + std::to_string(closing));
            std::unique_ptr<SupportGuestUI> applet =
                appletOnItsStartScreen(quvenal::STARTED_BY_USER_AS_INTERACTIVE, "AdHoc_StartScreenState");
            // Set after the start screen is reached, which is early enough because the answer is
            // needed when decideToLeaveApplication is entered. The lambda copies the flag and so
            // does not depend on the loop variable.
            applet->setAlwaysEnabledQuery([autostart] { return autostart; });
            auto* updates = dynamic_cast<application::AppState*>(appletStateNamed(*applet, "CheckForAndInstallUpdatesState"));
            auto* start = dynamic_cast<application::AppState*>(appletStateNamed(*applet, "AdHoc_StartScreenState"));
            // The execute double is shared by all rounds of the test, so its count starts again
            // here.
            execute->stopCalls = 0;
            applet->post2EventBus(boost::make_shared<AppletNumberedEvent>(closing));
            serveAppletTurns();
            EXPECT_EQ(updates->stateEntered(), closing == application::CLOSE_VIEW_EVENT ? 1u : 0u) << "the update check";
            if (autostart) {
                EXPECT_EQ(appletActiveStates(*applet), std::set<std::string>{"AdHoc_StartScreenState"});
                // Entered once on the way up and once more on the DECISION_NO that leads back,
                // which tells a real return from a closing event that was dropped.
                EXPECT_EQ(start->stateEntered(), 2u);
                EXPECT_EQ(execute->stopCalls, 0);
            } else {
                // The machine rests here because the double does not answer the stop by itself.
                // With an answer it would go on to "final", as the next test shows.
                EXPECT_EQ(appletActiveStates(*applet), std::set<std::string>{"stop_TLX_Service"}) << "past the end screen";
                EXPECT_EQ(execute->stopCalls, 1);
            }
            held.reset();
        }
    }
}

// stop_TLX_Service leaves for "final" on DONE_EVENT and has no row for an error. Both answers must
// therefore end up as the same event, or a failed stop would leave the process hanging without a
// window.
TEST_F(ClientAppletTest, TheRootRightsStopEndsTheProcessWhateverItAnswers)
{
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failure" : "success");
        std::unique_ptr<SupportGuestUI> applet =
            appletOnItsStartScreen(quvenal::STARTED_BY_USER_AS_INTERACTIVE, "AdHoc_StartScreenState");
        applet->setAlwaysEnabledQuery([] { return false; });
        execute->stopCalls = 0;
        // QUIT_EVENT leads from the start screen directly to EndScreenState, past
        // decideToLeaveApplication and the update check.
        applet->post2EventBus(AppEvent<application::QUIT_EVENT>::create());
        serveAppletTurns();
        // An ASSERT, because the answer below needs the callbacks of a stop that was really
        // requested.
        ASSERT_EQ(execute->stopCalls, 1);
        EXPECT_TRUE(applet->states()->isRunning()) << "waits for the answer";
        if (fails)
            execute->stopFailure(hx::melko_NotImplemented);
        else
            execute->stopSuccess();
        serveAppletTurns();
        EXPECT_FALSE(applet->states()->isRunning());
        EXPECT_EQ(exitCode(), hx::hx_Quit);
        held.reset();
    }
}

// Uses the real service in place of the double. An answer given inside the call would reach the
// state while it is still being entered, so the refusal has to wait for a later turn.
TEST_F(ClientAppletTest, ThisPlatformsExecuteServiceRefusesTheRootRightsStopOnALaterTurn)
{
    SmartPtr<service::ExecuteServiceImpl> platform(new service::ExecuteServiceImpl);
    std::vector<hx::ErrorID> failures;
    int successes = 0;
    // The callbacks refer to local variables, so the turns must be served before the test returns.
    platform->stopObtainRootRights([&successes] { ++successes; },
                                   [&failures](hx::ErrorID error) { failures.push_back(error); });
    EXPECT_TRUE(failures.empty()) << "not before the caller has returned";
    serveAppletTurns();
    EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::melko_NotImplemented});
    EXPECT_EQ(successes, 0);
}

// The session is the state with most at stake: it holds a user and a case when the log-off comes.
// Both machines must still go to "final", although their other ways out of the session differ.
TEST_F(ClientAppletTest, ALogOffDuringTheSupportSessionEndsTheProcessInBothMachines)
{
    const struct {
        quvenal::PrivilegeOfProcess privilege;
        const char* startScreen;
        const char* session;
    } cases[] = {
        {quvenal::STARTED_BY_USER_AS_INTERACTIVE, "AdHoc_StartScreenState", "AdHoc_RemoteAccessState"},
        {quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, "RH_StartScreenState", "RH_SupportSessionState"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        std::unique_ptr<SupportGuestUI> applet = appletOnItsStartScreen(c.privilege, c.startScreen);
        // An assigned case of the logged-on user, which the session states keep.
        SmartPtr<test_support::TestLoggedOnUser> user(new test_support::TestLoggedOnUser);
        SmartPtr<test_support::CaseDouble> theCase(new test_support::CaseDouble("Inquiry~1"));
        theCase->answers.assigned = true;
        theCase->answers.clientOfInquiry = true;
        // The arguments are converted to the base types first, because an event is recognised by
        // its exact template type. One built with the types of the doubles would be a different
        // class, and a cast to the expected event would give null.
        applet->post2EventBus(AppEvent<application::ENTER_INQUIRY_EVENT, SmartPtr<application::dm::LoggedOnUser>,
                                       SmartPtr<application::dm::InquiryRdModelProjection>>::create(
            SmartPtr<application::dm::LoggedOnUser>(user.get()),
            SmartPtr<application::dm::InquiryRdModelProjection>(theCase.get())));
        serveAppletTurns();
        ASSERT_EQ(appletActiveStates(*applet), std::set<std::string>{c.session});
        // The first pair of brackets fetches the application's leave-session signal and the second
        // raises it, just as a real log-off would reach the applet.
        hx::MelkoApplicationBase::instance()->getLeaveSessionEvent()();
        serveAppletTurns();
        EXPECT_FALSE(applet->states()->isRunning());
        // Checked before it is used in the next line. The newest event shows that the machine
        // ended because of the log-off and not through a quit or the end of the session.
        ASSERT_TRUE(applet->machine().eventBus().newestEvent());
        EXPECT_EQ(applet->machine().eventBus().newestEvent()->name(), application::LOST_RIGHT_TO_LIFE);
        EXPECT_EQ(exitCode(), hx::hx_Quit);
        held.reset();
    }
}

// Three different events with one outcome. Where the ad-hoc applet would head for its end screen
// on QUIT_EVENT, the remote host goes on running and gives up just its window.
TEST_F(ClientAppletTest, TheRemoteHostsQuitAndCloseSendItBackToTheMenuBarWithoutItsWindow)
{
    for (AppEventName leaving : {application::QUIT_EVENT, application::CLOSE_VIEW_EVENT, application::UI_HIDE_TO_TRAY}) {
        SCOPED_TRACE(leaving);
        std::unique_ptr<SupportGuestUI> applet =
            appletOnItsStartScreen(quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, "RH_StartScreenState");
        // A QPointer turns null when the window is destroyed and does not keep it alive. Holding
        // the shared pointer here would keep the window and defeat the check at the end.
        QPointer<MainView> window(applet->mainView().get());
        ASSERT_TRUE(window);
        applet->post2EventBus(boost::make_shared<AppletNumberedEvent>(leaving));
        serveAppletTurns();
        EXPECT_EQ(appletActiveStates(*applet), std::set<std::string>{"RH_AwaitSessionState"});
        EXPECT_TRUE(applet->states()->isRunning());
        EXPECT_FALSE(window) << "released on the way back";
        held.reset();
    }
}

// The applet shares the ownership of its main view and does not delete it outright. A caller that
// copied the pointer can therefore go on using the window after the applet has gone.
TEST_F(ClientAppletTest, DeletingTheAppletDeletesTheWindowUnlessSomeoneKeepsIt)
{
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        std::unique_ptr<SupportGuestUI> applet = makeApplet(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
        // Called directly, so the window exists without starting the machine or taking a right to
        // run.
        applet->createNewMainView();
        QPointer<MainView> window(applet->mainView().get());
        boost::shared_ptr<MainView> copy = kept ? applet->mainView() : boost::shared_ptr<MainView>();
        applet.reset();
        // The weak pointer is the witness: without a copy it must be null after the applet's end,
        // with one it must still point to the window, which then goes with the copy at the end of
        // the round.
        EXPECT_EQ(static_cast<bool>(window), kept);
    }
}

} // namespace
