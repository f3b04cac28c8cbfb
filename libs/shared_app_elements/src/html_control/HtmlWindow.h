#pragma once
// One web page in a window of its own, shaped by the page: the page's window properties are
// fetched first, then a platform HTML view is made with them and loads the page. The window
// hides itself when its lifetime runs out and tells its owner every state change of the view,
// always on a later turn of its own thread. Where no platform view can be made the owner hears
// LOAD_FAILED, as for a page that could not be fetched. Used on the thread that creates it.

#include "html_control/HtmlControlLCI.h"
#include "html_control/HtmlProperties.h"

#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace application::presentation::UI {

class HtmlWindow : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    using HtmlChange = app_elements::window::HtmlControlLCI::HtmlChange;
    using OnChange = boost::function<void(HtmlChange)>;

    // fallbackRect and fallbackLifetime (ms) stand in for what the page leaves out.
    static boost::shared_ptr<HtmlWindow> create(const std::string& url, ::service::ServiceRepository* services,
                                                const OnChange& onChange, const hx::Rect& fallbackRect,
                                                unsigned fallbackLifetime);
    ~HtmlWindow() override;

    // Without a view these do nothing, and isVisible answers false.
    void show();
    void hide();
    bool isVisible() const;
    // The script event the page raised last; empty without a view.
    std::string lastScriptEvent() const;
    void stopTimer();
    void finishWindow();

    // 0 until fetching the properties or making the view failed.
    hx::ErrorID loadResult() const { return mLoadResult; }

private:
    HtmlWindow() = default;
    void setup(const std::string& url, ::service::ServiceRepository* services, const OnChange& onChange,
               const hx::Rect& fallbackRect, unsigned fallbackLifetime);
    void onPropertiesRetrieved(hx::ErrorID error);
    void createView();
    void armLifetime(int lifetimeMs);
    void onLifetimeExpired(HtmlChange change);
    void onHtmlStateChange(HtmlChange change);
    void failLoading(hx::ErrorID error);

    HtmlProperties mProperties;
    hx::Rect mFallbackRect;
    unsigned mFallbackLifetime = 0;
    hx::ErrorID mLoadResult = hx::NoError;
    app_elements::window::HtmlControlLCI* mView = nullptr;
    OnChange mOnChange;
    long mTimer = -1;
};

} // namespace application::presentation::UI
