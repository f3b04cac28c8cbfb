#include "applet/RH_SupportSessionState.h"

#include "applet/CaseOfLoggedOnUser.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/session/Session.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"

namespace cases = case_of_logged_on_user;

RH_SupportSessionState* RH_SupportSessionState::createAndAddTo(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository,
                                                               const MainViewGetter& mainView,
                                                               const MainViewAction& createNewMainView)
{
    return new RH_SupportSessionState(machine, repository, mainView, createNewMainView);
}

RH_SupportSessionState::RH_SupportSessionState(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               const MainViewGetter& mainView, const MainViewAction& createNewMainView)
    : AppState("RH_SupportSessionState", &machine, &repository),
      mMainView(mainView),
      mCreateNewMainView(createNewMainView)
{
}

RH_SupportSessionState::~RH_SupportSessionState()
{
    forgetPendingSummaries();
    unbindCase();
    mSessionPage.reset();
}

void RH_SupportSessionState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    cases::readCaseEvent<application::ENTER_INQUIRY_EVENT>(event, &mUser, &mCase);
    if (!mCase) {
        post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
        return;
    }
    mCase->getChangeEvent().connect(this, &RH_SupportSessionState::verifyInquiry, hx::threading::currentThreadInfo());
    mCase->notifyChange();
    createAndShowViews();
    // The window event just posted does not count: only the summary may be the first event.
    resetSentEventCounter();
}

void RH_SupportSessionState::createAndShowViews()
{
    // Coming from the menu bar, where the window was removed.
    if (!mMainView()) {
        mCreateNewMainView();
        if (boost::shared_ptr<MainView> window = mMainView())
            window->show();
    }
    mSessionPage.reset(new InRemoteAccessView(*objects(), *eventBus(), mUser, mCase));
    if (boost::shared_ptr<MainView> window = mMainView()) {
        window->addContentWidget(mSessionPage.get());
        window->hideSettingsButton();
    }
    SmartPtr<application::dm::Session> session = mCase->assignedSession();
    if (mCase->isWithActiveRemoteAccess() && session && session->hasToMinimizeRH_Module())
        post2EventBus(application::AppEvent<application::UI_MINIMIZE>::create());
    else
        post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_SupportSessionState::verifyInquiry()
{
    if (!isActive() || !mCase)
        return;
    if (!cases::stillCaseOfUser(mCase, mUser)) {
        leaveStateViaLeaveSessionEvent();
        return;
    }
    // Each such check posts it again; the machine takes the first.
    if (inquiryHasNoAssignedSupporterYet())
        post2EventBus(cases::caseEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(mUser, mCase));
}

// A case that lost its supporter is not a case without one: the session stays.
bool RH_SupportSessionState::inquiryHasNoAssignedSupporterYet() const
{
    return !mCase->isAssigned() && !mCase->lostAssignedSupporter();
}

// Each later change of the ended case would ask again: one summary per entry is enough, and one
// more still looking up its parts would be held by its lookups after the state has moved on.
void RH_SupportSessionState::leaveStateViaLeaveSessionEvent()
{
    if (mSummaryRequested)
        return;
    mSummaryRequested = true;
    mSummaryReady.connect(this, &RH_SupportSessionState::postLeaveSessionEvent, hx::threading::currentThreadInfo());
    application::dm::InquiryAbstractValue::createFrom(
        [summaryReady = mSummaryReady](const SmartPtr<application::dm::InquiryAbstractValue>& summary) { summaryReady(summary); },
        objects(), mCase);
}

// Only the first event the state posts after its entry goes out.
void RH_SupportSessionState::postLeaveSessionEvent(const SmartPtr<application::dm::InquiryAbstractValue>& summary)
{
    post2EventBusIfVeryFirstEvent(
        application::AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<application::dm::InquiryAbstractValue>>::create(
            summary));
}

void RH_SupportSessionState::onExit(QEvent* event)
{
    forgetPendingSummaries();
    unbindCase();
    mSessionPage.reset();
    AppState::onExit(event);
}

// A summary still being made holds a copy of the signal, and a copy shares its slots: only a
// new signal keeps it from reaching the next entry's slot.
void RH_SupportSessionState::forgetPendingSummaries()
{
    mSummaryReady.disconnect(this);
    mSummaryReady = decltype(mSummaryReady)();
    mSummaryRequested = false;
}

void RH_SupportSessionState::unbindCase()
{
    if (mCase)
        mCase->getChangeEvent().disconnect(this);
    mCase.reset();
}
