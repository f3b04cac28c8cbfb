#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/CaseOfLoggedOnUser.h"

#include "domainmodel/InquiryAbstractValue.h"
#include "domainmodel/InquiryRdModelProjection.h"
#include "domainmodel/SessionImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"

#include <QPointer>

using application::AppEvent;
using application::dm::InquiryAbstractValue;
using application::dm::InquiryRdModelProjection;
using application::dm::LoggedOnUser;

namespace {

using RemoteAccessEntry =
    AppEvent<application::ENTER_INQUIRY_EVENT, SmartPtr<LoggedOnUser>, SmartPtr<InquiryRdModelProjection>>;

} // namespace

AdHoc_RemoteAccessState* AdHoc_RemoteAccessState::createAndAddTo(application::AppStateMachine& machine,
                                                                 application::service::DO_Repository& repository,
                                                                 const MainViewGetter& mainView)
{
    return new AdHoc_RemoteAccessState(machine, repository, mainView);
}

AdHoc_RemoteAccessState::AdHoc_RemoteAccessState(application::AppStateMachine& machine,
                                                 application::service::DO_Repository& repository,
                                                 const MainViewGetter& mainView)
    : AppState("AdHoc_RemoteAccessState", &machine, &repository), mMainView(mainView)
{
}

AdHoc_RemoteAccessState::~AdHoc_RemoteAccessState()
{
    disconnect_all();
}

void AdHoc_RemoteAccessState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    const auto* entry = dynamic_cast<const RemoteAccessEntry*>(event);
    mLoggedOnUser = entry ? entry->get<0>() : SmartPtr<LoggedOnUser>();
    mInquiryProjection = entry ? entry->get<1>() : SmartPtr<InquiryRdModelProjection>();
    // The check runs once right after the entry as well, when the views exist.
    if (mInquiryProjection) {
        mInquiryProjection->getChangeEvent().connect(this, &AdHoc_RemoteAccessState::verifyInquiry,
                                                     hx::threading::currentThreadInfo());
        mInquiryProjection->notifyChange();
    }
    createAndShowViews();
}

void AdHoc_RemoteAccessState::createAndShowViews()
{
    mView.reset(new InRemoteAccessView(*objects(), *eventBus(), mLoggedOnUser, mInquiryProjection));
    if (boost::shared_ptr<MainView> window = mMainView()) {
        window->addContentWidget(mView.get());
        window->hideSettingsButton();
    }
    // The tray's "Beenden" closes the page as the main window would: the page starts the closing.
    const QPointer<QWidget> page(mView.get());
    mTray.reset(new AdHoc_Tray(*objects(), *eventBus(), mLoggedOnUser, mInquiryProjection, [page] {
        if (page)
            page->close();
    }));
    mTray->show();
    // The main window minimises itself on 1019 and comes to the front on 1018.
    SmartPtr<application::dm::SessionImpl> session(
        mInquiryProjection ? dynamic_cast<application::dm::SessionImpl*>(mInquiryProjection->assignedSession().get())
                           : nullptr);
    if (mView->isWithActiveRemoteAccess() && session && session->hasToMinimizeAdHocModule())
        post2EventBus(AppEvent<application::UI_MINIMIZE>::create());
    else
        post2EventBus(AppEvent<application::UI_RESTORE>::create());
}

bool AdHoc_RemoteAccessState::withinActiveInquiry() const
{
    return case_of_logged_on_user::stillCaseOfUser(mInquiryProjection, mLoggedOnUser);
}

bool AdHoc_RemoteAccessState::inquiryHasNoAssignedSupporterYet() const
{
    return !mInquiryProjection->isAssigned() && !mInquiryProjection->lostAssignedSupporter();
}

// A supporter who dropped out for the moment (not assigned, but lost) keeps the state.
void AdHoc_RemoteAccessState::verifyInquiry()
{
    if (!isActive())
        return;
    if (!withinActiveInquiry())
        leaveStateViaLeaveSessionEvent();
    else if (inquiryHasNoAssignedSupporterYet())
        leaveStateViaWaitForSupporterEvent();
}

// The summary arrives on a later turn; the exit cuts the slot, so a late one is dropped.
void AdHoc_RemoteAccessState::leaveStateViaLeaveSessionEvent()
{
    mSummaryBuilt.connect(this, &AdHoc_RemoteAccessState::postLeaveSessionEvent);
    InquiryAbstractValue::createFrom(InquiryAbstractValue::Done(mSummaryBuilt), objects(), mInquiryProjection);
}

void AdHoc_RemoteAccessState::postLeaveSessionEvent(const SmartPtr<InquiryAbstractValue>& summary)
{
    post2EventBusIfLastEventNotOfType(
        AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<InquiryAbstractValue>>::create(summary));
}

void AdHoc_RemoteAccessState::leaveStateViaWaitForSupporterEvent()
{
    post2EventBusIfLastEventNotOfType(
        AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT, SmartPtr<LoggedOnUser>,
                 SmartPtr<InquiryRdModelProjection>>::create(mLoggedOnUser, mInquiryProjection));
}

// Only the state's own subscriptions: it keeps its place on the bus.
void AdHoc_RemoteAccessState::onExit(QEvent* event)
{
    mSummaryBuilt.disconnect_all();
    mSummaryBuilt = SummaryBuilt();
    mView.reset();
    if (mTray)
        mTray->hide();
    mTray.reset();
    exchangeAndSubscribeDO(SmartPtr<InquiryRdModelProjection>(), &mInquiryProjection, this,
                           &AdHoc_RemoteAccessState::ignore);
    AppState::onExit(event);
}
