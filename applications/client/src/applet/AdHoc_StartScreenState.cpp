#include "applet/AdHoc_StartScreenState.h"
#include "applet/CaseOfLoggedOnUser.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/SingleEndView.h"
#include "presentation/UI/StartView.h"
#include "service/Autostart.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"

#include <QSystemTrayIcon>

using application::AppEvent;
using application::dm::InquiryRdModelProjection;
using application::dm::LoggedOnUser;

AdHoc_StartScreenState* AdHoc_StartScreenState::createAndAddTo(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository,
                                                               hx::commandLineInterface* commandLine,
                                                               const MainViewGetter& mainView,
                                                               const MainViewAction& createNewMainView)
{
    return new AdHoc_StartScreenState(machine, repository, commandLine, mainView, createNewMainView);
}

AdHoc_StartScreenState::AdHoc_StartScreenState(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                               const MainViewAction& createNewMainView)
    : AppState("AdHoc_StartScreenState", &machine, &repository),
      mCommandLine(commandLine),
      mMainView(mainView),
      mCreateNewMainView(createNewMainView),
      mAutostartEnabled([] { return service::Autostart::isAlwaysEnabled() || service::Autostart::isOnceEnabled(); }),
      mTrayAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
}

AdHoc_StartScreenState::~AdHoc_StartScreenState()
{
    if (mInquiryLink)
        mInquiryLink->getChangeEvent().disconnect(this);
}

void AdHoc_StartScreenState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    setupView();
    evualateShowState(static_cast<application::AppEventName>(event ? static_cast<int>(event->type()) : 0));
    SmartPtr<application::dm::LocalComputer> computer = objects()->instance<application::dm::LocalComputer>();
    mInquiryLink = computer ? computer->localComputerInquiry() : SmartPtr<application::dm::LocalComputerInquiry>();
    if (!mInquiryLink)
        return;
    // Also once right after the entry: the computer may be inside a case already.
    mInquiryLink->getChangeEvent().connect(this, &AdHoc_StartScreenState::tryOpenInquiry,
                                           hx::threading::currentThreadInfo());
    mInquiryLink->notifyChange();
}

void AdHoc_StartScreenState::setupView()
{
    if (boost::shared_ptr<MainView> window = mMainView())
        window->saveGeometryToConfiguration();
    mCreateNewMainView();
    const boost::shared_ptr<MainView> window = mMainView();
    mStartView.reset(new StartView(*objects(), *eventBus(), mCommandLine, window ? window->contentArea() : nullptr));
    if (window)
        window->addContentWidget(mStartView.get());
    mTray.reset(new AdHoc_Tray(*objects(), *eventBus()));
}

void AdHoc_StartScreenState::evualateShowState(application::AppEventName type)
{
    mTray->show();
    // The main window hides itself on 1020, comes to the front on 1018 and is minimised on 1019.
    if (runInBackground(type))
        post2EventBus(AppEvent<application::UI_HIDE_TO_TRAY>::create());
    else if (leavesTheFrontToSummaries(type))
        post2EventBus(AppEvent<application::UI_MINIMIZE>::create());
    else
        post2EventBus(AppEvent<application::UI_RESTORE>::create());
}

// Visible at the first start unless an autostart started the module; hidden in the tray when
// coming back after a case or a closed window; shown whenever the customer asked for it. An
// autostart that is set up only suggests that it started the module: the one-shot one stays while
// a summary is not confirmed, also when the customer starts the module himself. Without a tray to
// bring the window back from, a hidden start screen would leave a running, connected process that
// nothing on screen shows or ends, so it stays visible.
bool AdHoc_StartScreenState::runInBackground(application::AppEventName type) const
{
    if (type == application::CANCEL_EVENT || type == application::UI_RESTORE)
        return false;
    if (mTrayAvailable.empty() || !mTrayAvailable())
        return false;
    if (stateEntered() == 1)
        return !mAutostartEnabled.empty() && mAutostartEnabled();
    return stateEntered() >= 2;
}

// Back after a case (1012 on a later entry) without a tray: the case's summary has just opened
// where the main window stood, and the start screen brought to the front there would cover it. It
// waits minimised while a summary is open; closing the case's summary ends the module or enters
// the start screen again, which then comes to the front.
bool AdHoc_StartScreenState::leavesTheFrontToSummaries(application::AppEventName type) const
{
    return type == application::DONE_EVENT && stateEntered() >= 2 && SingleEndView::isAnyOpen();
}

void AdHoc_StartScreenState::tryOpenInquiry()
{
    if (!isActive() || !withinActiveInquiry())
        return;
    SmartPtr<InquiryRdModelProjection> current = mInquiryLink->currentInquiry();
    SmartPtr<LoggedOnUser> myself = case_of_logged_on_user::loggedOnParticipant(mInquiryLink);
    if (current->isUnclaimed() || current->isReserved()) {
        post2EventBus(
            AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT, SmartPtr<LoggedOnUser>,
                     SmartPtr<InquiryRdModelProjection>>::create(myself, current));
        return;
    }
    if (current->isWithActiveRemoteAccess() || current->isAssigned()) {
        post2EventBus(AppEvent<application::ENTER_INQUIRY_EVENT, SmartPtr<LoggedOnUser>,
                               SmartPtr<InquiryRdModelProjection>>::create(myself, current));
        return;
    }
    hx::FullLog(hx::LogError) << "Mustn't happen!!";
}

// A case of this computer counts only when its participant here is the logged-on user, not
// for example the console user, and the case still lists him.
bool AdHoc_StartScreenState::withinActiveInquiry() const
{
    return case_of_logged_on_user::withinActiveInquiry(mInquiryLink);
}

void AdHoc_StartScreenState::onExit(QEvent* event)
{
    // Only the link's subscription: the state keeps its place on the bus.
    if (mInquiryLink)
        mInquiryLink->getChangeEvent().disconnect(this);
    if (mStartView)
        mStartView->hide();
    mStartView.reset();
    if (mTray)
        mTray->hide();
    mTray.reset();
    mInquiryLink.reset();
    boost::shared_ptr<MainView> window = mMainView();
    if (window && event && static_cast<int>(event->type()) == application::CLOSE_VIEW_EVENT)
        window->hide();
    AppState::onExit(event);
}
