#include "presentation/UI/CurrentEventsView.h"

#include "FuncAndLine.h"
#include "delegate/Signals.h"
#include "domainmodel/online/DesiredConnection.h"
#include "presentation/UI/ConnectionStateView.h"
#include "presentation/UI/CurrentEventsViewForm.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "time/TimeOutTimer.h"
#include "tools/Fonts.h"

#include <QLabel>
#include <QStackedWidget>

CurrentEventsView::CurrentEventsView(QWidget* parent) : QWidget(parent), application::EventBusEndpoint(20) {}

CurrentEventsView::~CurrentEventsView()
{
    // Before anything goes: the connection and a hold's end must not reach a half-destroyed view.
    disconnect_all();
    clearHideTimer();
    mUi.reset();
    mDesiredConnection = nullptr;
}

void CurrentEventsView::setup(application::service::DO_Repository& repository, application::EventBus& bus)
{
    DM_AccessTools::setup(&repository);
    EventBusEndpoint::setup(&bus);
    // Subscribes and announces: the handler runs on a later turn, once the form exists.
    exchangeAndSubscribeDO(repository.instance<application::dm::DesiredConnection>(), &mDesiredConnection, this,
                           &CurrentEventsView::onConnectionChanged);
    setup();
}

void CurrentEventsView::setup()
{
    mUi = std::make_unique<Ui_CurrentEventsView>();
    mUi->setupUi(this);
    mUi->widgetConnectionState->setup(*objects(), *eventBus());
    setFontSizes();
    mCurrentView = PageWelcome;
    changeView();
}

void CurrentEventsView::setFontSizes()
{
    if (!mUi)
        return;
    for (QLabel* label : {mUi->labelWelcomeText, mUi->labelInputSupportCase, mUi->labelInRemoteAccess,
                          mUi->labelInChat, mUi->labelWaiting, mUi->labelStateText, mUi->labelSwitchVersion})
        tools::setPixelSizeTo(label, 14);
}

void CurrentEventsView::onCloseView()
{
    post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

void CurrentEventsView::onEventBus(const boost::shared_ptr<QEvent>& event)
{
    switch (static_cast<int>(event->type())) {
    case application::SWITCH_PRODUCT_GENERATION:
        showSwitchVersion();
        break;
    case application::ENTER_SHOW_START_REMOTE_SUPPORT:
    case application::ENTER_SHOW_START_REQUEST_SUPPORT:
        showWelcomePage();
        break;
    case application::ENTER_SHOW_INPUT_SUPPORT_REQUEST:
        showInputRequestSupport();
        break;
    case application::ENTER_SHOW_WAITING_SCREEN:
        showWaitingForSupporter();
        break;
    case application::ENTER_SHOW_IN_REMOTE_ACCESS:
        showInRemoteAccess();
        break;
    case application::ENTER_SHOW_CHAT:
        showInChat();
        break;
    case application::ENTER_SHOW_SUPPORTER_DISCONNECT:
        showSupporterDisconnect();
        break;
    default:
        break;
    }
}

void CurrentEventsView::showWelcomePage() { choose(PageWelcome); }
void CurrentEventsView::showInputRequestSupport() { choose(PageSupportCaseInput); }
void CurrentEventsView::showInRemoteAccess() { choose(PageInRemoteAccess); }
void CurrentEventsView::showInChat() { choose(PageInChat); }
void CurrentEventsView::showWaitingForSupporter() { choose(PageWaiting); }
void CurrentEventsView::showSupporterDisconnect() { choose(PageSupporterDisconnected); }
void CurrentEventsView::showSwitchVersion() { choose(PageSwitchVersion); }

void CurrentEventsView::choose(Page page)
{
    mCurrentView = page;
    // Otherwise the end of the next hold shows it.
    if (canChangeViewNow())
        changeView();
}

// Both do nothing before the form exists.
void CurrentEventsView::showConnectionPage()
{
    if (mUi)
        mUi->stackedWidget->setCurrentIndex(PageConnection);
}

void CurrentEventsView::changeView()
{
    if (mUi)
        mUi->stackedWidget->setCurrentIndex(mCurrentView);
}

bool CurrentEventsView::canChangeViewNow() const
{
    return !isHolding() && mUi && mUi->stackedWidget->currentIndex() != PageConnection;
}

void CurrentEventsView::onConnectionChanged()
{
    if (!mUi || !mDesiredConnection)
        return;
    const bool online = mDesiredConnection->lastError() == hx::NoError &&
                        mDesiredConnection->getCurrentConnectionState() == application::dm::ONLINE;
    if (online) {
        // Later announcements while online do not prolong a running hold.
        if (!isHolding())
            startHold();
        return;
    }
    showConnectionPage();
    clearHideTimer();
}

void CurrentEventsView::startHold()
{
    const unsigned long hold = ++mHolds;
    // The time-out fires on the timer thread; its end is handled on this view's thread, and
    // not at all once the view is gone (its destructor cuts the connection).
    hx::delegate::signal<void(unsigned long)> end;
    end.connect(this, &CurrentEventsView::onHoldEnd, hx::threading::currentThreadInfo());
    mHideTimer = hx::time::TimeOutTimer::start(
        cHoldMs, [end, hold] { end(hold); }, MakeMSVCLikeFuncAndLine("void CurrentEventsView::startHold()", __LINE__));
}

void CurrentEventsView::onHoldEnd(unsigned long hold)
{
    if (hold != mHolds || !isHolding())
        return;
    clearHideTimer();
    changeView();
}

void CurrentEventsView::clearHideTimer()
{
    if (mHideTimer != 0)
        hx::time::TimeOutTimer::stop(mHideTimer);
    mHideTimer = 0;
}
