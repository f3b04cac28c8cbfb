#include "applet/RH_WaitingState.h"

#include "applet/CaseOfLoggedOnUser.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/WaitingView.h"

namespace cases = case_of_logged_on_user;

RH_WaitingState* RH_WaitingState::createAndAddTo(application::AppStateMachine& machine,
                                                 application::service::DO_Repository& repository,
                                                 const MainViewGetter& mainView)
{
    return new RH_WaitingState(machine, repository, mainView);
}

RH_WaitingState::RH_WaitingState(application::AppStateMachine& machine,
                                 application::service::DO_Repository& repository, const MainViewGetter& mainView)
    : AppState("RH_WaitingState", &machine, &repository), mMainView(mainView)
{
}

RH_WaitingState::~RH_WaitingState()
{
    unbindCase();
    mWaitingPage.reset();
}

void RH_WaitingState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    cases::readCaseEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(event, &mUser, &mCase);
    if (mCase) {
        mCase->getChangeEvent().connect(this, &RH_WaitingState::verifyInquiry, hx::threading::currentThreadInfo());
        mCase->notifyChange();
    } else {
        // Both senders hold a case; an event without one has nothing to wait for.
        post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
    }
    createAndShowViews();
}

void RH_WaitingState::createAndShowViews()
{
    mWaitingPage.reset(new WaitingView(*objects(), *eventBus(), mCase));
    if (boost::shared_ptr<MainView> window = mMainView()) {
        window->addContentWidget(mWaitingPage.get());
        window->hideSettingsButton();
    }
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_WaitingState::verifyInquiry()
{
    if (!isActive())
        return;
    if (!cases::stillCaseOfUser(mCase, mUser)) {
        post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
        return;
    }
    if (mCase->isAssigned())
        post2EventBus(cases::caseEvent<application::ENTER_INQUIRY_EVENT>(mUser, mCase));
}

void RH_WaitingState::onExit(QEvent* event)
{
    unbindCase();
    mWaitingPage.reset();
    AppState::onExit(event);
}

void RH_WaitingState::unbindCase()
{
    if (mCase)
        mCase->getChangeEvent().disconnect(this);
    mCase.reset();
}
