#include "applet/AdHoc_WaitingState.h"
#include "applet/CaseOfLoggedOnUser.h"
#include "applet/CloseClientHelper.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/WaitingView.h"
#include "startup/Applet/AppEvent.h"

#include <QPointer>

using application::AppEvent;
using application::dm::InquiryRdModelProjection;
using application::dm::LoggedOnUser;

namespace {

using WaitingEntryEvent =
    AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT, SmartPtr<LoggedOnUser>, SmartPtr<InquiryRdModelProjection>>;

} // namespace

AdHoc_WaitingState* AdHoc_WaitingState::createAndAddTo(application::AppStateMachine& machine,
                                                       application::service::DO_Repository& repository,
                                                       const MainViewGetter& mainView)
{
    return new AdHoc_WaitingState(machine, repository, mainView);
}

AdHoc_WaitingState::AdHoc_WaitingState(application::AppStateMachine& machine,
                                       application::service::DO_Repository& repository,
                                       const MainViewGetter& mainView)
    : AppState("AdHoc_WaitingState", &machine, &repository), mMainView(mainView)
{
}

AdHoc_WaitingState::~AdHoc_WaitingState()
{
    if (mReadModel)
        mReadModel->getChangeEvent().disconnect(this);
}

void AdHoc_WaitingState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    const auto* entry = dynamic_cast<const WaitingEntryEvent*>(event);
    mUser = entry ? entry->get<0>() : SmartPtr<LoggedOnUser>();
    mReadModel = entry ? entry->get<1>() : SmartPtr<InquiryRdModelProjection>();
    if (!withinActiveInquiry()) {
        post2EventBus(AppEvent<application::CANCEL_EVENT>::create());
        return;
    }
    createAndShowViews();
    // Also once right after the entry: a supporter may have taken the case already.
    mReadModel->getChangeEvent().connect(this, &AdHoc_WaitingState::verifyInquiry,
                                         hx::threading::currentThreadInfo());
    mReadModel->notifyChange();
}

void AdHoc_WaitingState::createAndShowViews()
{
    mWaitingView.reset(new WaitingView(*objects(), *eventBus(), mReadModel));
    if (boost::shared_ptr<MainView> window = mMainView()) {
        window->addContentWidget(mWaitingView.get());
        window->hideSettingsButton();
    }
    // The tray's "Beenden" closes the page as the main window would: the page starts the closing.
    const QPointer<QWidget> page(mWaitingView.get());
    mTray.reset(new AdHoc_Tray(*objects(), *eventBus(), mUser, mReadModel, [page] {
        if (page)
            page->close();
    }));
    mTray->show();
    post2EventBus(AppEvent<application::UI_RESTORE>::create());
}

void AdHoc_WaitingState::verifyInquiry()
{
    // A close under way changes the case itself; going back to the start screen would take the
    // view, and with it the close event that waits for the leave, away.
    if (!isActive() || closingUnderWay())
        return;
    if (!withinActiveInquiry()) {
        post2EventBus(AppEvent<application::CANCEL_EVENT>::create());
        return;
    }
    if (mReadModel->isAssigned())
        post2EventBus(AppEvent<application::ENTER_INQUIRY_EVENT, SmartPtr<LoggedOnUser>,
                               SmartPtr<InquiryRdModelProjection>>::create(mUser, mReadModel));
}

bool AdHoc_WaitingState::closingUnderWay() const
{
    return mWaitingView && mWaitingView->closeClientHelper() && mWaitingView->closeClientHelper()->isClosing();
}

// The case is still one the customer waits in: open, and the logged-on user one of its clients.
bool AdHoc_WaitingState::withinActiveInquiry() const
{
    return case_of_logged_on_user::stillCaseOfUser(mReadModel, mUser);
}

void AdHoc_WaitingState::onExit(QEvent* event)
{
    mWaitingView.reset();
    if (mTray)
        mTray->hide();
    mTray.reset();
    exchangeAndSubscribeDO(SmartPtr<InquiryRdModelProjection>(), &mReadModel, this, &AdHoc_WaitingState::ignore);
    AppState::onExit(event);
}
