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

#include <QApplication>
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
    showPage(PageConnection);
}

void CurrentEventsView::changeView()
{
    showPage(mCurrentView);
}

// The stack would hand a focus on the page it leaves to the plain page it shows, where what is
// typed next goes nowhere: it goes back to the window's view instead.
void CurrentEventsView::showPage(int page)
{
    if (!mUi)
        return;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    const bool changes = mUi->stackedWidget->currentIndex() != page;
    mUi->stackedWidget->setCurrentIndex(page);
    if (!hadFocus || !changes)
        return;
    if (QWidget* next = firstTabStopAfterStrip())
        next->setFocus(Qt::TabFocusReason);
}

// The view's first field follows the strip in the window's Tab chain; none when the window
// holds no other stop.
QWidget* CurrentEventsView::firstTabStopAfterStrip()
{
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain())
        if (!isAncestorOf(next) && next->window() == window() && (next->focusPolicy() & Qt::TabFocus) &&
            next->isVisible() && next->isEnabled())
            return next;
    return nullptr;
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
