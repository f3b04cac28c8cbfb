#pragma once
// The 42-pixel strip under the main window's header that names what the customer is doing now
// (welcome, support request, remote maintenance, chat, waiting, supporter lost, version switch),
// one page per situation chosen by the applet's events. While the server connection is not
// online it shows the connection line instead, and it keeps that line for five seconds after
// the connection is back, so that the customer can read that it worked; the page of the latest
// event shows after that. Main thread only.
#include "delegate/Observable.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <memory>

namespace application::dm {
class DesiredConnection;
}

class Ui_CurrentEventsView;

class CurrentEventsView : public QWidget,
                          public hx::delegate::Observable,
                          public application::DM_AccessTools,
                          public application::EventBusEndpoint {
    Q_OBJECT
public:
    static constexpr int cHoldMs = 5000;
    // The pages of the strip, in the order of its stack.
    enum Page {
        PageWelcome = 0,
        PageConnection = 1,
        PageSupportCaseInput = 2,
        PageInRemoteAccess = 3,
        PageInChat = 4,
        PageWaiting = 5,
        PageSupporterDisconnected = 6,
        PageSwitchVersion = 7,
    };

    explicit CurrentEventsView(QWidget* parent = nullptr);
    ~CurrentEventsView() override;

    // Once, by the main window: binds the desired connection, builds the form and follows the bus.
    void setup(application::service::DO_Repository& repository, application::EventBus& bus);

    void showWelcomePage();
    void showInputRequestSupport();
    void showInRemoteAccess();
    void showInChat();
    void showWaitingForSupporter();
    void showSupporterDisconnect();
    void showSwitchVersion();
    void showConnectionPage();
    void changeView();
    bool canChangeViewNow() const;
    void clearHideTimer();
    void setFontSizes();

    // The page chosen by the latest page event, shown or not.
    int currentView() const { return mCurrentView; }
    bool isHolding() const { return mHideTimer != 0; }

public Q_SLOTS:
    void setup();
    void onCloseView();

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override;

private:
    void choose(Page page);
    void showPage(int page);
    QWidget* firstTabStopAfterStrip();
    void onConnectionChanged();
    void startHold();
    void onHoldEnd(unsigned long hold);

    int mCurrentView = PageWelcome;
    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    std::unique_ptr<Ui_CurrentEventsView> mUi;
    // The running hold's time-out; 0 while none runs.
    long mHideTimer = 0;
    // Counts the holds, so that the end of a dropped hold that was already under way is ignored.
    unsigned long mHolds = 0;
};
