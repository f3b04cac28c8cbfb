// The application base's signals come before Qt's headers, whose "emit" keyword would clash.
#include "private/MelkoApplicationBase.h"

#include "applet/SupportGuestUI.h"

#include "applet/AppletStates.h"
#include "applet/HandOverCalls.h"
#include "domainmodel/values/ProductRole.h"
#include "log/FullLog.h"
#include "presentation/UI/MainView.h"
#include "process/ProcessRightToLifeObserver.h"
#include "service/Autostart.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteService.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/LockFailure.h"
#include "threading/Posting.h"
#include "tools/Identifiers.h"
#include "process/IPC_ServerService.h"

#include <QApplication>
#include <QFinalState>
#include <QGuiApplication>

#include <boost/make_shared.hpp>

using application::AppEvent;
using application::AppTransition;

struct SupportGuestUI::States {
    CheckServerChangeState* checkServerChange = nullptr;
    AdHoc_StartScreenState* adHocStartScreen = nullptr;
    ShowNotConfirmedInquiryAbstractsState* notConfirmedAbstracts = nullptr;
    AdHoc_RemoteAccessState* adHocRemoteAccess = nullptr;
    AdHoc_InquiryEndState* adHocInquiryEnd = nullptr;
    RH_StartScreenState* rhStartScreen = nullptr;
    RH_SupportSessionState* rhSupportSession = nullptr;
    RH_InquiryEndState* rhInquiryEnd = nullptr;
    EndScreenState* endScreen = nullptr;
    RH_AwaitSessionState* rhAwaitSession = nullptr;
    SwitchProductVersionState* switchProductVersion = nullptr;
    AdHoc_WaitingState* adHocWaiting = nullptr;
    RH_WaitingState* rhWaiting = nullptr;
    application::DecisionState* findInitialUI = nullptr;
    CheckForAndInstallUpdatesState* checkForUpdates = nullptr;
    application::DecisionState* leaveApplication = nullptr;
    application::DecisionState* stopTLX = nullptr;
    QFinalState* final = nullptr;
};

namespace {

// One row of a transition table: the source state takes ownership of the transition.
template <int N> void guestUiRow(QState* from, QAbstractState* to)
{
    auto* transition = new AppTransition<N>();
    transition->setTargetState(to);
    from->addTransition(transition);
}

} // namespace

void forewardPostDecision(hx::ErrorID, const SupportGuestUI::Post& post)
{
    post(AppEvent<application::DONE_EVENT>::create());
}

SupportGuestUI::SupportGuestUI(application::service::DO_Repository* repository,
                               const boost::shared_ptr<service::ProcessRightToLifeObserver>& guard,
                               hx::commandLineInterface* commandLine)
    : mRepository(repository), mCommandLine(commandLine), mMachine(new application::AppStateMachine), mGuard(guard),
      mIsAlwaysEnabled(&service::Autostart::isAlwaysEnabled), mStates(new States)
{
    setupStateMachine();
}

SupportGuestUI::~SupportGuestUI()
{
    disconnect_all();
    delete mMachine;
    mMainView.reset();
    mGuard.reset();
}

void SupportGuestUI::start()
{
    mMachine->start();
}

void SupportGuestUI::createNewMainView()
{
    mMainView = boost::make_shared<MainView>(*mRepository, mMachine->eventBus(), mCommandLine);
}

void SupportGuestUI::destroyMainView()
{
    mMainView.reset();
}

quvenal::PrivilegeOfProcess SupportGuestUI::privilege() const
{
    const SmartPtr<application::dm::ProductRole> role =
        mRepository ? mRepository->findLocal<application::dm::ProductRole>() : SmartPtr<application::dm::ProductRole>();
    return role ? role->privilege() : quvenal::UNDEFINED_PRIVILEGE_MODE;
}

bool SupportGuestUI::isStartedAsRemoteHost() const
{
    return quvenal::hasRemoteHostPrivilege(privilege());
}

QStateMachine* SupportGuestUI::states() const
{
    return mMachine;
}

service::ServiceRepository* SupportGuestUI::serviceRepository() const
{
    return mRepository ? mRepository->services() : nullptr;
}

void SupportGuestUI::post2EventBus(const application::AppEventPtr& event)
{
    mMachine->eventBus()(event);
}

void SupportGuestUI::insertIntoStateMachine(const application::AppEventPtr& event)
{
    if (event)
        mMachine->postEvent(event->clone(), QStateMachine::NormalPriority);
}

void SupportGuestUI::onLeaveWindowsSession()
{
    hx::FullLog(hx::LogProfile) << "onLeaveWindowsSession";
    post2EventBus(AppEvent<application::LOST_RIGHT_TO_LIFE>::create());
}

void SupportGuestUI::onQuitRequestFromStateMachine()
{
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        application->exit(mEndCode);
}

void SupportGuestUI::findInitialUI_State(const Post& post)
{
    // Without a guard nobody vouches for this process, so it must not stay.
    const hx::ErrorID right = mGuard ? mGuard->hasRightToLife() : hx::hx_ApplicationAlreadyRunning;
    if (right != hx::NoError) {
        // No other instance runs when the lock could not be taken: the module then ends in that error.
        const hx::ErrorID failure = application::controller::LockFailure::report(mGuard.get());
        if (failure != hx::NoError)
            mEndCode = failure;
        else
            hx::FullLog(hx::LogInfo) << "another instance has the right to run (" << right << "), leaving";
        // The decision waits, without blocking the thread, for the answers of the hand-over.
        mAfterHandOver = post;
        hx::delegate::signal<void()> ended;
        ended.connect(this, &SupportGuestUI::onHandOverEnded);
        HandOverCalls::whenAnswered(ended);
        return;
    }
    createRemoteInterface();
    post(AppEvent<application::DECISION_NO>::create());
}

void SupportGuestUI::onHandOverEnded()
{
    Post post;
    post.swap(mAfterHandOver);
    if (!post.empty())
        post(AppEvent<application::LOST_RIGHT_TO_LIFE>::create());
}

void SupportGuestUI::createRemoteInterface()
{
    service::ServiceRepository* services = serviceRepository();
    const SmartPtr<service::IPC_ServerService> server =
        services ? services->instance<service::IPC_ServerService>() : SmartPtr<service::IPC_ServerService>();
    if (!server)
        return;
    // Calls arrive on the server's thread and reach the applet through its own queue.
    hx::delegate::signal<void(const std::string&, const Answer&, const Refusal&)> enter;
    enter.connect(this, &SupportGuestUI::enterConnectID, hx::threading::currentThreadInfo());
    server->rcv().registerReceiver(HandOverCalls::cEnterConnectID, enter);
    hx::delegate::signal<void(const Answer&, const Refusal&)> restore;
    restore.connect(this, &SupportGuestUI::restoreUI, hx::threading::currentThreadInfo());
    server->rcv().registerReceiver(HandOverCalls::cRestoreUI, restore);
}

void SupportGuestUI::enterConnectID(const std::string& connectId, const Answer& success, const Refusal&)
{
    std::string session = connectId;
    std::string company = connectId;
    if (tools::isSessionID(&session) || tools::extractRawCompanyID(&company))
        post2EventBus(AppEvent<application::CONNECT_TO_EVENT, std::string>::create(connectId));
    else
        hx::FullLog(hx::LogWarning) << "a handed-over connect ID that is no session number or company ID was dropped";
    if (!success.empty())
        success("[]");
}

void SupportGuestUI::restoreUI(const Answer& success, const Refusal&)
{
    post2EventBus(AppEvent<application::UI_RESTORE>::create());
    if (!success.empty())
        success("[]");
}

void SupportGuestUI::applicationHasBeenActivated()
{
    if (!QApplication::activeWindow())
        restoreUI({}, {});
}

// The Rareri-Doza is brought back through its tray only: here an activation also comes when
// focus moves between the program's own windows, as when its main window goes at the end of a
// session, and would reopen the start screen the process just left for the tray.
void SupportGuestUI::watchApplicationActivation()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || isStartedAsRemoteHost())
        return;
    QObject::connect(application, &QGuiApplication::applicationStateChanged, mMachine,
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             applicationHasBeenActivated();
                     });
}

void SupportGuestUI::decideToLeaveApplication(const Post& post)
{
    if (!mIsAlwaysEnabled.empty() && mIsAlwaysEnabled())
        post(AppEvent<application::DECISION_NO>::create());
    else
        post(AppEvent<application::DECISION_YES>::create());
}

void SupportGuestUI::stop_TLX_Service(const Post& post)
{
    service::ServiceRepository* services = serviceRepository();
    const SmartPtr<service::ExecuteService> execute =
        services ? services->instance<service::ExecuteService>() : SmartPtr<service::ExecuteService>();
    // Without the service there is nothing to stop; the process still has to end.
    if (!execute) {
        forewardPostDecision(hx::NoError, post);
        return;
    }
    execute->stopObtainRootRights([post] { forewardPostDecision(hx::NoError, post); },
                                  [post](hx::ErrorID error) { forewardPostDecision(error, post); });
}

void SupportGuestUI::setupStateMachine()
{
    if (isStartedAsRemoteHost())
        createStateMachineForRemoteHost();
    else
        createStateMachineForAdHocGuest();
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        application->getLeaveSessionEvent().connect(this, &SupportGuestUI::onLeaveWindowsSession,
                                                    hx::threading::currentThreadInfo());
}

void SupportGuestUI::createStates()
{
    application::AppStateMachine& machine = *mMachine;
    application::service::DO_Repository& objects = *mRepository;
    const MainViewGetter getter = [this] { return mainView(); };
    const MainViewAction create = [this] { createNewMainView(); };
    States& s = *mStates;
    s.checkServerChange = CheckServerChangeState::createAndAddTo(machine, objects, mCommandLine);
    s.adHocStartScreen = AdHoc_StartScreenState::createAndAddTo(machine, objects, mCommandLine, getter, create);
    s.notConfirmedAbstracts = ShowNotConfirmedInquiryAbstractsState::createAndAddTo(machine, objects);
    s.adHocRemoteAccess = AdHoc_RemoteAccessState::createAndAddTo(machine, objects, getter);
    s.adHocInquiryEnd = AdHoc_InquiryEndState::createAndAddTo(machine, objects, getter);
    s.rhStartScreen = RH_StartScreenState::createAndAddTo(machine, objects, mCommandLine, getter, create);
    s.rhSupportSession = RH_SupportSessionState::createAndAddTo(machine, objects, getter, create);
    s.rhInquiryEnd = RH_InquiryEndState::createAndAddTo(machine, objects, getter);
    s.endScreen = EndScreenState::createAndAddTo(machine, objects);
    s.rhAwaitSession = RH_AwaitSessionState::createAndAddTo(machine, objects, [this] { destroyMainView(); });
    s.switchProductVersion = SwitchProductVersionState::createAndAddTo(machine, objects, getter);
    s.adHocWaiting = AdHoc_WaitingState::createAndAddTo(machine, objects, getter);
    s.rhWaiting = RH_WaitingState::createAndAddTo(machine, objects, getter);
    s.findInitialUI = application::DecisionState::createAndAddTo(
        "findInitialUI_State", mMachine, [this](const Post& post) { findInitialUI_State(post); });
    s.checkForUpdates = CheckForAndInstallUpdatesState::createAndAddTo(machine, objects);
    s.leaveApplication = application::DecisionState::createAndAddTo(
        "decideToLeaveApplication", mMachine, [this](const Post& post) { decideToLeaveApplication(post); });
    s.stopTLX = application::DecisionState::createAndAddTo("stop_TLX_Service", mMachine,
                                                           [this](const Post& post) { stop_TLX_Service(post); });
    s.final = new QFinalState();
    mMachine->addState(s.final);
}

void SupportGuestUI::createStateMachineForAdHocGuest()
{
    using namespace application;
    createStates();
    const States& s = *mStates;
    guestUiRow<DECISION_NO>(s.findInitialUI, s.checkServerChange);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.findInitialUI, s.final);
    guestUiRow<DONE_EVENT>(s.checkServerChange, s.notConfirmedAbstracts);
    guestUiRow<QUIT_EVENT>(s.checkServerChange, s.stopTLX);
    guestUiRow<DONE_EVENT>(s.notConfirmedAbstracts, s.adHocStartScreen);
    guestUiRow<CLOSE_VIEW_EVENT>(s.adHocStartScreen, s.checkForUpdates);
    guestUiRow<QUIT_IF_START_SCREEN_EVENT>(s.adHocStartScreen, s.leaveApplication);
    guestUiRow<ENTER_INQUIRY_EVENT>(s.adHocStartScreen, s.adHocRemoteAccess);
    guestUiRow<ENTER_WAIT_FOR_SUPPORTER_EVENT>(s.adHocStartScreen, s.adHocWaiting);
    guestUiRow<SWITCH_PRODUCT_GENERATION>(s.adHocStartScreen, s.switchProductVersion);
    guestUiRow<QUIT_EVENT>(s.adHocStartScreen, s.endScreen);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.adHocStartScreen, s.final);
    guestUiRow<DONE_EVENT>(s.checkForUpdates, s.leaveApplication);
    guestUiRow<DECISION_YES>(s.leaveApplication, s.endScreen);
    guestUiRow<DECISION_NO>(s.leaveApplication, s.adHocStartScreen);
    guestUiRow<CANCEL_EVENT>(s.adHocWaiting, s.adHocStartScreen);
    guestUiRow<ENTER_INQUIRY_EVENT>(s.adHocWaiting, s.adHocRemoteAccess);
    guestUiRow<CLOSE_VIEW_EVENT>(s.adHocWaiting, s.leaveApplication);
    guestUiRow<QUIT_EVENT>(s.adHocWaiting, s.endScreen);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.adHocWaiting, s.final);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.switchProductVersion, s.final);
    guestUiRow<CANCEL_EVENT>(s.switchProductVersion, s.adHocStartScreen);
    guestUiRow<QUIT_EVENT>(s.switchProductVersion, s.endScreen);
    guestUiRow<CLOSE_VIEW_EVENT>(s.switchProductVersion, s.leaveApplication);
    guestUiRow<LEAVE_SESSION_EVENT>(s.adHocRemoteAccess, s.adHocInquiryEnd);
    guestUiRow<ENTER_WAIT_FOR_SUPPORTER_EVENT>(s.adHocRemoteAccess, s.adHocWaiting);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.adHocRemoteAccess, s.final);
    guestUiRow<QUIT_EVENT>(s.adHocRemoteAccess, s.endScreen);
    guestUiRow<DONE_EVENT>(s.adHocInquiryEnd, s.adHocStartScreen);
    guestUiRow<CLOSE_VIEW_EVENT>(s.endScreen, s.stopTLX);
    guestUiRow<ERROR_EVENT>(s.endScreen, s.stopTLX);
    guestUiRow<UI_RESTORE>(s.endScreen, s.adHocStartScreen);
    guestUiRow<DONE_EVENT>(s.stopTLX, s.final);
    // A log-off ends the process whatever the customer's road is doing: a process that kept
    // running past the end of its login session would hold its right to run for nobody.
    for (QState* state : {static_cast<QState*>(s.checkServerChange), static_cast<QState*>(s.notConfirmedAbstracts),
                          static_cast<QState*>(s.checkForUpdates), static_cast<QState*>(s.adHocInquiryEnd),
                          static_cast<QState*>(s.endScreen), static_cast<QState*>(s.leaveApplication),
                          static_cast<QState*>(s.stopTLX)})
        guestUiRow<LOST_RIGHT_TO_LIFE>(state, s.final);
    mMachine->setInitialState(s.findInitialUI);
    bindExternalEventsWithStateMachine();
}

void SupportGuestUI::createStateMachineForRemoteHost()
{
    using namespace application;
    createStates();
    const States& s = *mStates;
    guestUiRow<DECISION_NO>(s.findInitialUI, s.notConfirmedAbstracts);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.findInitialUI, s.final);
    guestUiRow<DONE_EVENT>(s.notConfirmedAbstracts, s.rhAwaitSession);
    guestUiRow<ENTER_INQUIRY_EVENT>(s.rhAwaitSession, s.rhSupportSession);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.rhAwaitSession, s.final);
    guestUiRow<UI_RESTORE>(s.rhAwaitSession, s.rhStartScreen);
    guestUiRow<CONNECT_TO_EVENT>(s.rhAwaitSession, s.rhStartScreen);
    guestUiRow<CLOSE_VIEW_EVENT>(s.rhStartScreen, s.rhAwaitSession);
    guestUiRow<QUIT_EVENT>(s.rhStartScreen, s.rhAwaitSession);
    guestUiRow<UI_HIDE_TO_TRAY>(s.rhStartScreen, s.rhAwaitSession);
    guestUiRow<SWITCH_PRODUCT_GENERATION>(s.rhStartScreen, s.switchProductVersion);
    guestUiRow<ENTER_INQUIRY_EVENT>(s.rhStartScreen, s.rhSupportSession);
    guestUiRow<ENTER_WAIT_FOR_SUPPORTER_EVENT>(s.rhStartScreen, s.rhWaiting);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.rhStartScreen, s.final);
    guestUiRow<CANCEL_EVENT>(s.rhWaiting, s.rhStartScreen);
    guestUiRow<ENTER_INQUIRY_EVENT>(s.rhWaiting, s.rhSupportSession);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.rhWaiting, s.final);
    guestUiRow<CANCEL_EVENT>(s.switchProductVersion, s.rhStartScreen);
    guestUiRow<QUIT_EVENT>(s.switchProductVersion, s.rhAwaitSession);
    guestUiRow<CLOSE_VIEW_EVENT>(s.switchProductVersion, s.rhAwaitSession);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.switchProductVersion, s.final);
    guestUiRow<LEAVE_SESSION_EVENT>(s.rhSupportSession, s.rhInquiryEnd);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.rhSupportSession, s.final);
    guestUiRow<ENTER_WAIT_FOR_SUPPORTER_EVENT>(s.rhSupportSession, s.rhWaiting);
    guestUiRow<CANCEL_EVENT>(s.rhSupportSession, s.rhAwaitSession);
    guestUiRow<RH_SESSION_DONE_EVENT>(s.rhInquiryEnd, s.rhAwaitSession);
    guestUiRow<ADHOC_SESSION_DONE_EVENT>(s.rhInquiryEnd, s.rhAwaitSession);
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.rhInquiryEnd, s.final);
    // A log-off while the summaries of earlier cases are shown ends the host's process too.
    guestUiRow<LOST_RIGHT_TO_LIFE>(s.notConfirmedAbstracts, s.final);
    mMachine->setInitialState(s.findInitialUI);
    bindExternalEventsWithStateMachine();
}

void SupportGuestUI::bindExternalEventsWithStateMachine()
{
    QObject::connect(mMachine, &QStateMachine::finished, mMachine, [this] { onQuitRequestFromStateMachine(); },
                     Qt::DirectConnection);
    watchApplicationActivation();
}
