// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "applet/PlaceholderStates.h"

#include "presentation/UI/MainView.h"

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
