// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "applet/PlaceholderStates.h"

#include "presentation/UI/MainView.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QCloseEvent>

#include <memory>

using application::AppEvent;

namespace {

// The page a missing state shows. Closing the window closes the page, which counts as closing
// the view, as it does for every real page.
class NotBuiltPage : public QWidget {
public:
    explicit NotBuiltPage(const boost::function<void()>& onClose) : mOnClose(onClose)
    {
        setObjectName("notBuiltPage");
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        mOnClose();
    }

private:
    boost::function<void()> mOnClose;
};

} // namespace

NotBuiltState::NotBuiltState(const std::string& name, application::AppStateMachine& machine,
                             application::service::DO_Repository& repository, const MainViewGetter& mainView,
                             const application::AppEventPtr& passOn)
    : AppState(name, &machine, &repository), mMainView(mainView), mPassOn(passOn)
{
}

void NotBuiltState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    hx::FullLog(hx::LogWarning) << name() << " not built yet";
    if (mPassOn) {
        post2EventBus(mPassOn);
        return;
    }
    mWindow = windowForPage();
    if (!mWindow)
        return;
    mPage.reset(new NotBuiltPage([this] {
        if (isActive())
            post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
    }));
    mWindow->addContentWidget(mPage.get());
}

void NotBuiltState::onExit(QEvent* event)
{
    mPage.reset();
    mWindow.reset();
    AppState::onExit(event);
}

boost::shared_ptr<MainView> NotBuiltState::windowForPage()
{
    return mMainView.empty() ? boost::shared_ptr<MainView>() : mMainView();
}

CheckForAndInstallUpdatesState*
CheckForAndInstallUpdatesState::createAndAddTo(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository)
{
    return new CheckForAndInstallUpdatesState("CheckForAndInstallUpdatesState", machine, repository, {},
                                              AppEvent<application::DONE_EVENT>::create());
}

namespace {

QWidget* namedStandIn(QWidget* page, const char* name)
{
    page->setObjectName(name);
    return page;
}

// Closing the window is the user's confirmation of the summary.
class SummaryWindowStandIn : public QWidget {
public:
    explicit SummaryWindowStandIn(const boost::function<void()>& onConfirm)
        : mBus(new application::EventBus(50)), mOnConfirm(onConfirm)
    {
        setObjectName("summaryWindowStandIn");
        setAttribute(Qt::WA_DeleteOnClose);
    }
    application::EventBus& bus() const { return *mBus; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (mOnConfirm)
            mOnConfirm();
    }

private:
    std::unique_ptr<application::EventBus> mBus;
    boost::function<void()> mOnConfirm;
};

} // namespace

std::unique_ptr<QWidget> createWaitingPage(application::service::DO_Repository&, application::EventBus&,
                                           const SmartPtr<application::dm::InquiryRdModelProjection>&)
{
    hx::FullLog(hx::LogWarning) << "waiting view not built yet";
    return std::unique_ptr<QWidget>(namedStandIn(new QWidget, "waitingViewStandIn"));
}

std::unique_ptr<QWidget> createInSessionPage(application::service::DO_Repository&, application::EventBus&,
                                             const SmartPtr<application::dm::LoggedOnUser>&,
                                             const SmartPtr<application::dm::InquiryRdModelProjection>&)
{
    hx::FullLog(hx::LogWarning) << "in-session view not built yet";
    return std::unique_ptr<QWidget>(namedStandIn(new QWidget, "inSessionViewStandIn"));
}

QWidget* openSummaryWindow(application::service::DO_Repository&, const SmartPtr<application::dm::InquiryAbstractValue>&,
                           const std::string&, const boost::function<void()>& onConfirm)
{
    hx::FullLog(hx::LogWarning) << "summary window not built yet";
    auto* window = new SummaryWindowStandIn(onConfirm);
    window->show();
    return window;
}

void endRemoteSupport(application::service::DO_Repository&, application::EventBusEndpoint& poster,
                      const SmartPtr<application::dm::LoggedOnUser>&,
                      const SmartPtr<application::dm::InquiryRdModelProjection>&)
{
    hx::FullLog(hx::LogWarning) << "closing the client not built yet";
    poster.post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
}
