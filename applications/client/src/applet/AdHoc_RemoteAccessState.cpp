#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/CaseOfLoggedOnUser.h"

#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "time/TimeOutTimer.h"

#include <QMetaObject>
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
    stopWaitingForSupporter();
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

// A supporter who dropped out for the moment (not assigned, but lost) keeps the state, for a
// while.
void AdHoc_RemoteAccessState::verifyInquiry()
{
    if (!isActive())
        return;
    if (!withinActiveInquiry())
        leaveStateViaLeaveSessionEvent();
    else if (inquiryHasNoAssignedSupporterYet())
        leaveStateViaWaitForSupporterEvent();
    else
        followSupporterPresence();
}

// A supporter whose program is gone for good leaves no trace but his lost connection: without
// an end to the wait the customer would look at a dimmed case forever.
void AdHoc_RemoteAccessState::followSupporterPresence()
{
    if (!mInquiryProjection->lostAssignedSupporter()) {
        stopWaitingForSupporter();
        return;
    }
    if (mSupporterWaitTimeOut != 0)
        return;
    const long wait = ++mSupporterWait;
    // Runs on the timer thread: it carries only the wait's number to the state's thread.
    mSupporterWaitTimeOut = hx::time::TimeOutTimer::start(
        cSupporterReturnWaitMs,
        [this, wait] { QMetaObject::invokeMethod(this, "supporterStayedAway", Qt::QueuedConnection, Q_ARG(long, wait)); },
        "SupporterReturnWait");
}

// Once stop has answered, an expiry firing on the timer thread has returned.
void AdHoc_RemoteAccessState::stopWaitingForSupporter()
{
    if (mSupporterWaitTimeOut != 0)
        hx::time::TimeOutTimer::stop(mSupporterWaitTimeOut);
    mSupporterWaitTimeOut = 0;
    ++mSupporterWait;
}

// The customer leaves the case, as he would by closing it, and the state moves on once the
// server answered, so that the start screen never shows him still listed in it.
void AdHoc_RemoteAccessState::supporterStayedAway(long wait)
{
    if (wait != mSupporterWait || mSupporterWaitTimeOut == 0 || !isActive())
        return;
    mSupporterWaitTimeOut = 0;
    const std::string identity = mInquiryProjection->identity();
    hx::FullLog(hx::LogWarning) << "the supporter of the support case " << identity << " did not come back within "
                                << cSupporterReturnWaitMs << " ms: the customer leaves it";
    hx::delegate::signal<void()> answered;
    answered.connect(this, &AdHoc_RemoteAccessState::leaveStateViaLeaveSessionEvent, hx::threading::currentThreadInfo());
    if (!mLoggedOnUser) {
        answered();
        return;
    }
    mLoggedOnUser->leaveInquiry(
        application::dm::InquiryIdentity(identity), [answered](const std::string&) { answered(); },
        [answered, identity](hx::ErrorID error) {
            hx::FullLog(hx::LogError) << "leaving the support case " << identity << " failed: " << error;
            answered();
        });
}

// The summary arrives on a later turn; the exit cuts the slot, so a late one is dropped, and a
// late leave answer finds the state inactive. Each later change of the ended case would ask
// again: one summary per entry is enough.
void AdHoc_RemoteAccessState::leaveStateViaLeaveSessionEvent()
{
    if (!isActive() || mSummaryRequested)
        return;
    mSummaryRequested = true;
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
    stopWaitingForSupporter();
    mSummaryBuilt.disconnect_all();
    mSummaryBuilt = SummaryBuilt();
    mSummaryRequested = false;
    mView.reset();
    if (mTray)
        mTray->hide();
    mTray.reset();
    exchangeAndSubscribeDO(SmartPtr<InquiryRdModelProjection>(), &mInquiryProjection, this,
                           &AdHoc_RemoteAccessState::ignore);
    AppState::onExit(event);
}
