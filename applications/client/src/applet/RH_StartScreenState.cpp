#include "applet/RH_StartScreenState.h"

#include "applet/CaseOfLoggedOnUser.h"
#include "domainmodel/computer/LocalComputer.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/StartView.h"
#include "service/DO_Repository.h"

namespace cases = case_of_logged_on_user;

RH_StartScreenState* RH_StartScreenState::createAndAddTo(application::AppStateMachine& machine,
                                                         application::service::DO_Repository& repository,
                                                         hx::commandLineInterface* commandLine,
                                                         const MainViewGetter& mainView,
                                                         const MainViewAction& createNewMainView)
{
    return new RH_StartScreenState(machine, repository, commandLine, mainView, createNewMainView);
}

RH_StartScreenState::RH_StartScreenState(application::AppStateMachine& machine,
                                         application::service::DO_Repository& repository,
                                         hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                         const MainViewAction& createNewMainView)
    : AppState("RH_StartScreenState", &machine, &repository),
      mCommandLine(commandLine),
      mMainView(mainView),
      mCreateNewMainView(createNewMainView)
{
}

RH_StartScreenState::~RH_StartScreenState()
{
    unbindInquiryLink();
    mStartView.reset();
}

void RH_StartScreenState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    setupView();
    // The view did not exist yet when the event went over the bus: it is handed the ID here.
    tryPresetConnectionToInView(event);
    SmartPtr<application::dm::LocalComputer> computer = objects()->instance<application::dm::LocalComputer>();
    mInquiryLink = computer ? computer->localComputerInquiry() : SmartPtr<application::dm::LocalComputerInquiry>();
    if (!mInquiryLink)
        return;
    mInquiryLink->getChangeEvent().connect(this, &RH_StartScreenState::tryOpenInquiry,
                                           hx::threading::currentThreadInfo());
    mInquiryLink->notifyChange();
}

void RH_StartScreenState::setupView()
{
    mCreateNewMainView();
    const boost::shared_ptr<MainView> window = mMainView();
    mStartView.reset(new StartView(*objects(), *eventBus(), mCommandLine, window ? window->contentArea() : nullptr));
    if (window)
        window->addContentWidget(mStartView.get());
    // The main window comes to the front on this event; no transition leaves the state on it.
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_StartScreenState::tryPresetConnectionToInView(const QEvent* event)
{
    const auto* connect = dynamic_cast<const application::AppEvent<application::CONNECT_TO_EVENT, std::string>*>(event);
    if (connect && mStartView)
        mStartView->tryPresetConnectionID(connect->get<0>());
}

void RH_StartScreenState::tryOpenInquiry()
{
    if (!isActive() || !cases::withinActiveInquiry(mInquiryLink))
        return;
    const cases::CasePtr current = mInquiryLink->currentInquiry();
    if (!current)
        return;
    const cases::UserPtr user = cases::loggedOnParticipant(mInquiryLink);
    if (current->isUnclaimed() || current->isReserved())
        post2EventBus(cases::caseEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(user, current));
    else if (current->isWithActiveRemoteAccess() || current->isAssigned())
        post2EventBus(cases::caseEvent<application::ENTER_INQUIRY_EVENT>(user, current));
}

void RH_StartScreenState::onExit(QEvent* event)
{
    unbindInquiryLink();
    mStartView.reset();
    AppState::onExit(event);
}

void RH_StartScreenState::unbindInquiryLink()
{
    if (mInquiryLink)
        mInquiryLink->getChangeEvent().disconnect(this);
}
