#include "applet/RH_AwaitSessionState.h"

#include "applet/CaseOfLoggedOnUser.h"
#include "applet/CloseClientHelper.h"
#include "domainmodel/computer/LocalComputer.h"
#include "presentation/UI/RH_Tray.h"
#include "service/DO_Repository.h"

namespace cases = case_of_logged_on_user;

RH_AwaitSessionState* RH_AwaitSessionState::createAndAddTo(application::AppStateMachine& machine,
                                                           application::service::DO_Repository& repository,
                                                           const MainViewAction& destroyMainView)
{
    return new RH_AwaitSessionState(machine, repository, destroyMainView);
}

RH_AwaitSessionState::RH_AwaitSessionState(application::AppStateMachine& machine,
                                           application::service::DO_Repository& repository,
                                           const MainViewAction& destroyMainView)
    : AppState("RH_AwaitSessionState", &machine, &repository),
      mTray(new RH_Tray(repository, machine.eventBus())),
      mDestroyMainView(destroyMainView)
{
    // A new helper per request, held by the tray: a replaced one closes its question and its
    // answers reach nobody.
    application::EventBus& bus = machine.eventBus();
    mTray->setEndRemoteSupport([&repository, &bus](const cases::UserPtr& user, const cases::CasePtr& theCase) {
        SmartPtr<CloseClientHelper> helper(new CloseClientHelper(nullptr, repository, bus, user, theCase));
        helper->startClosing();
        return helper;
    });
}

RH_AwaitSessionState::~RH_AwaitSessionState()
{
    unbindInquiryLink();
    mTray->hide();
}

void RH_AwaitSessionState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    // The screens of a case are made in a new window each time the host leaves the menu bar.
    if (mDestroyMainView)
        mDestroyMainView();
    mTray->show();
    SmartPtr<application::dm::LocalComputer> computer = objects()->instance<application::dm::LocalComputer>();
    mInquiryLink = computer ? computer->localComputerInquiry() : SmartPtr<application::dm::LocalComputerInquiry>();
    if (!mInquiryLink)
        return;
    // Also once right after the entry: the computer may be inside a case already.
    mInquiryLink->getChangeEvent().connect(this, &RH_AwaitSessionState::tryOpenInquiry,
                                           hx::threading::currentThreadInfo());
    mInquiryLink->notifyChange();
}

// Whether a supporter has taken the case yet is the session state's question.
void RH_AwaitSessionState::tryOpenInquiry()
{
    if (!isActive() || !cases::withinActiveInquiry(mInquiryLink))
        return;
    post2EventBus(cases::caseEvent<application::ENTER_INQUIRY_EVENT>(cases::loggedOnParticipant(mInquiryLink),
                                                                     mInquiryLink->currentInquiry()));
}

void RH_AwaitSessionState::onExit(QEvent* event)
{
    unbindInquiryLink();
    AppState::onExit(event);
}

void RH_AwaitSessionState::unbindInquiryLink()
{
    if (mInquiryLink)
        mInquiryLink->getChangeEvent().disconnect(this);
    mInquiryLink.reset();
}
