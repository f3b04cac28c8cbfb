// The services first: Qt's "emit" keyword would clash with their signals.
#include "service/ServiceRepository.h"

#include "html_control/HtmlWindow.h"

#include "html_control/URLRequestRMI.h"

#include "FuncAndLine.h"
#include "delegate/Signals.h"
#include "log/FullLog.h"
#include "private/MelkoApplicationBase.h"
#include "threading/Posting.h"
#include "time/TimeOutTimer.h"
#include "transport/Url.h"

namespace application::presentation::UI {

using app_elements::window::HtmlControlLCI;

namespace {

// The thread a view reports to: the application's main thread, or this one where a program
// runs without the application object.
SmartPtr<hx::threading::ThreadInfo> htmlMainThread()
{
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        return application->GetThreadInfo();
    return hx::threading::currentThreadInfo();
}

} // namespace

boost::shared_ptr<HtmlWindow> HtmlWindow::create(const std::string& url, ::service::ServiceRepository* services,
                                                 const OnChange& onChange, const hx::Rect& fallbackRect,
                                                 unsigned fallbackLifetime)
{
    boost::shared_ptr<HtmlWindow> window(new HtmlWindow);
    window->setup(url, services, onChange, fallbackRect, fallbackLifetime);
    return window;
}

HtmlWindow::~HtmlWindow()
{
    stopTimer();
    finishWindow();
    disconnect_all(); // the properties' answer and a late expiry reach nothing
}

void HtmlWindow::setup(const std::string& url, ::service::ServiceRepository* services, const OnChange& onChange,
                       const hx::Rect& fallbackRect, unsigned fallbackLifetime)
{
    mLoadResult = hx::NoError;
    mView = nullptr;
    mFallbackRect = fallbackRect;
    mFallbackLifetime = fallbackLifetime;
    mOnChange = onChange;
    mProperties.setServices(services);
    const sl::Url address(url);
    hx::delegate::signal<void(hx::ErrorID)> done;
    done.connect(this, &HtmlWindow::onPropertiesRetrieved, hx::threading::currentThreadInfo());
    mProperties.retrieve(address, done, HtmlProperties::splashCenterPos());
}

void HtmlWindow::show()
{
    if (mView)
        mView->nativeWindow()->show();
}

void HtmlWindow::hide()
{
    if (mView)
        mView->nativeWindow()->hide();
}

bool HtmlWindow::isVisible() const
{
    return mView && mView->nativeWindow()->isVisible();
}

std::string HtmlWindow::lastScriptEvent() const
{
    return mView ? mView->lastScriptEvent() : std::string();
}

void HtmlWindow::stopTimer()
{
    if (mTimer != -1)
        hx::time::TimeOutTimer::stop(mTimer);
    mTimer = -1;
}

void HtmlWindow::finishWindow()
{
    if (!mView)
        return;
    mView->getHtmlEvent().disconnect(this);
    mView->closeView(true);
    mView = nullptr;
}

void HtmlWindow::onPropertiesRetrieved(hx::ErrorID error)
{
    if (error) {
        failLoading(error);
        return;
    }
    createView();
}

void HtmlWindow::failLoading(hx::ErrorID error)
{
    mLoadResult = error;
    onHtmlStateChange(HtmlControlLCI::LOAD_FAILED);
    hx::FullLog(hx::LogError) << "could not load ' " << mProperties.urlText() << " ' due to: " << error << std::endl;
}

void HtmlWindow::createView()
{
    if (mLoadResult)
        return;
    mView = HtmlControlLCI::create();
    if (!mView) {
        // No platform view: the owner learns it as a page that cannot be shown.
        failLoading(hx::hx_NotSupportedFeature);
        return;
    }
    mView->getHtmlEvent().connect(this, &HtmlWindow::onHtmlStateChange);
    const hx::Rect rect = mProperties.rect().isEmpty() ? mFallbackRect : mProperties.rect();
    const int lifetime =
        mProperties.lifetimeMs() > 0 ? mProperties.lifetimeMs() : static_cast<int>(mFallbackLifetime);
    mView->createWindow(mProperties.title(), mProperties.chrome(), mProperties.windowType(),
                        mProperties.hasSystemChrome(), nullptr, rect, 1, htmlMainThread());
    mView->nativeWindow()->setColorKey(mProperties.colorKey(), 0);
    mView->requestUrl(SmartPtr<app_elements::window::URLRequestRMI>(
        new app_elements::window::URLRequestRMI(mProperties.urlText())));
    if (lifetime > 0)
        armLifetime(lifetime);
}

// The time-out fires on the timer thread; the expiry is handed to this window's thread and is
// dropped there once the window is gone.
void HtmlWindow::armLifetime(int lifetimeMs)
{
    hx::delegate::signal<void(HtmlChange)> expire;
    expire.connect(this, &HtmlWindow::onLifetimeExpired, hx::threading::currentThreadInfo());
    mTimer = hx::time::TimeOutTimer::start(
        lifetimeMs, [expire] { expire(HtmlControlLCI::LIFETIME_EXPIRED); },
        MakeMSVCLikeFuncAndLine("void application::presentation::UI::HtmlWindow::createView()", 129));
}

void HtmlWindow::onLifetimeExpired(HtmlChange change)
{
    mTimer = -1;
    onHtmlStateChange(change);
}

void HtmlWindow::onHtmlStateChange(HtmlChange change)
{
    if (change == HtmlControlLCI::LIFETIME_EXPIRED && mView)
        mView->nativeWindow()->hide(); // the owner decides whether the window closes
    if (mOnChange.empty())
        return;
    const OnChange owner = mOnChange;
    hx::threading::post2current(hx::delegate::makeFunctorBox([owner, change] { owner(change); }));
}

} // namespace application::presentation::UI
