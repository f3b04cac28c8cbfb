#pragma once
// The client applet: the one object owning the user-interface logic of a client process with a
// user interface. It builds one state machine out of fourteen application states, three
// decisions and a final state, wired for the unattended remote host (privileges 2 and 3) or for
// the ad-hoc customer (every other privilege); it turns a log-off into LOST_RIGHT_TO_LIFE on
// the machine's bus, holds the one main window its states share, decides at start whether this
// process is the rightful instance, and ends the event loop with hx_Quit when the machine
// reaches its final state (with hx_CouldNotCreateFile instead when the process left because
// its single-instance lock could not be taken though no other instance holds it). The rightful instance takes a second start's connect ID and its
// request for the window over local IPC, and brings its window back when the program is
// activated while none of its windows is active; a second start leaves once the rightful one
// has answered its hand-over, or after a second. Made, used and deleted on the main thread.

#include "ErrorID.h"
#include "StartModes.h"
#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/DecisionState.h"
#include "startup/Templates/Applet.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>

class MainView;
class QFinalState;
class QStateMachine;

namespace hx {
class commandLineInterface;
}
namespace service {
class ProcessRightToLifeObserver;
class ServiceRepository;
} // namespace service
namespace application {
class AppStateMachine;
}
namespace application::service {
class DO_Repository;
}

class SupportGuestUI : public hx::delegate::CallBack,
                       public hx::SingleThreadPolicy,
                       public application::controller::IApplet {
public:
    using Post = application::DecisionState::Post;

    SupportGuestUI(application::service::DO_Repository* repository,
                   const boost::shared_ptr<service::ProcessRightToLifeObserver>& guard,
                   hx::commandLineInterface* commandLine);
    ~SupportGuestUI() override;

    // Starts the machine; it enters its first decision once control is back in the event loop.
    void start() override;

    // The main window the states share: a copy of the holder, empty when there is none.
    boost::shared_ptr<MainView> mainView() const { return mMainView; }
    // A fresh main window replaces the held one, which goes when no state keeps a copy.
    void createNewMainView();
    void destroyMainView();

    quvenal::PrivilegeOfProcess privilege() const;
    bool isStartedAsRemoteHost() const;
    QStateMachine* states() const;
    application::AppStateMachine& machine() const { return *mMachine; }

    // Emits the event on the machine's bus at once: its history, every endpoint and the machine
    // get it.
    void post2EventBus(const application::AppEventPtr& event);
    // A copy goes straight into the machine, past the bus.
    void insertIntoStateMachine(const application::AppEventPtr& event);

    // A log-off: LOST_RIGHT_TO_LIFE on the bus.
    void onLeaveWindowsSession();
    void onQuitRequestFromStateMachine();

    // The deciders of the three decision states.
    void findInitialUI_State(const Post& post);
    void decideToLeaveApplication(const Post& post);
    void stop_TLX_Service(const Post& post);
    // The two calls other processes of the program make over local IPC; registered once, in
    // the rightful instance.
    void createRemoteInterface();
    using Answer = boost::function<void(const std::string&)>;
    using Refusal = boost::function<void(hx::ErrorID)>;
    // A connect ID in the form of a session number or company ID goes on the bus with 1006;
    // anything else is dropped. Always answered as done.
    void enterConnectID(const std::string& connectId, const Answer& success, const Refusal& failure);
    void restoreUI(const Answer& success, const Refusal& failure);
    // The program became the active one: the window comes back unless one of ours is active.
    void applicationHasBeenActivated();
    // Whether the module is to start at every log-in; the autostart's own answer unless replaced.
    void setAlwaysEnabledQuery(const boost::function<bool()>& query) { mIsAlwaysEnabled = query; }

private:
    void setupStateMachine();
    void createStates();
    void createStateMachineForAdHocGuest();
    void createStateMachineForRemoteHost();
    void bindExternalEventsWithStateMachine();
    void watchApplicationActivation();
    void onHandOverEnded();
    service::ServiceRepository* serviceRepository() const;

    application::service::DO_Repository* mRepository;
    hx::commandLineInterface* mCommandLine;
    application::AppStateMachine* mMachine;
    boost::shared_ptr<service::ProcessRightToLifeObserver> mGuard;
    boost::shared_ptr<MainView> mMainView;
    boost::function<bool()> mIsAlwaysEnabled;
    // The decider's post while a second start waits for the answers of its hand-over.
    Post mAfterHandOver;
    // What the event loop ends with when the machine finishes: a quit, or the error of a
    // single-instance lock that could not be taken.
    hx::ErrorID mEndCode = hx::hx_Quit;
    // The states, owned by the machine; kept only to wire the transitions.
    struct States;
    std::unique_ptr<States> mStates;
};

// Ignores the error of the answer and decides DONE_EVENT.
void forewardPostDecision(hx::ErrorID error, const SupportGuestUI::Post& post);
