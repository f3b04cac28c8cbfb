// The services first: Qt's "emit" keyword would clash with their signals.
#include "service/ServiceRepository.h"

#include "presentation/UI/EndScreen.h"

#include "presentation/UI/WebLinks.h"
#include "startup/Applet/AppEvent.h"

namespace {

constexpr uint32_t cEndScreenHistory = 20;
constexpr const char* cSplashScreenClicked = "onSplashScreenClicked";

} // namespace

EndScreen::EndScreen(application::service::DO_Repository& objects, application::EventBus& bus)
    : DM_AccessTools(&objects), EventBusEndpoint(&bus, cEndScreenHistory)
{
}

EndScreen::~EndScreen() = default;

void EndScreen::createAndShow(const application::dm::SplashScreenUrlValue& splash)
{
    // A refused address (no http or https scheme) is logged there; the applet moves on anyway.
    tools::openWebLink(tools::finalizeUrlForSplashScreen(splash.url.toString()));
    postCloseViewEvent();
}

void EndScreen::postCloseViewEvent()
{
    post2EventBusIfVeryFirstEvent(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void EndScreen::show()
{
    if (mHtmlWindow)
        mHtmlWindow->show();
}

void EndScreen::hide()
{
    if (mHtmlWindow)
        mHtmlWindow->hide();
}

void EndScreen::onHtmlEvent(app_elements::window::HtmlControlLCI::HtmlChange change)
{
    using Html = app_elements::window::HtmlControlLCI;
    switch (change) {
    case Html::LIFETIME_EXPIRED:
    case Html::LOAD_FAILED:
        hide();
        postCloseViewEvent();
        break;
    case Html::SCRIPT_EVENT:
        if (mHtmlWindow && mHtmlWindow->lastScriptEvent() == cSplashScreenClicked) {
            hide();
            postCloseViewEvent();
        }
        break;
    case Html::PAGE_LOADED:
        show();
        break;
    default:
        break;
    }
}
