#pragma once
// The platform HTML view behind an HTML window: a native window that loads one page, tells its
// state changes through a signal and names the script event the page raised last. This build
// has no platform view: create() answers none, and pages open in the desktop browser instead.

#include "delegate/Signals.h"
#include "graphic/Geometry.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Threads.h"

#include <boost/function.hpp>

#include <string>

namespace app_elements::window {

class URLRequestRMI;

// The native window of a view; valid while its view lives.
class HtmlViewWindow {
public:
    virtual ~HtmlViewWindow() = default;
    // Colour as 0xRRGGBB drawn transparent.
    virtual void setColorKey(int color, int flags) = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual bool isVisible() const = 0;
};

class HtmlControlLCI {
public:
    // Receivers ignore the values they do not handle; a view may raise more than these.
    enum HtmlChange {
        PAGE_LOADED = 1,
        SCRIPT_EVENT = 5,
        LIFETIME_EXPIRED = 7,
        LOAD_FAILED = 8,
    };
    using ChangeSignal = hx::delegate::signal1<HtmlChange>;

    virtual ~HtmlControlLCI() = default;

    using Factory = boost::function<HtmlControlLCI*()>;

    // A new platform view, or null where the platform has none: this build brings none, so
    // only a registered factory (a platform layer, a test) yields one.
    static HtmlControlLCI* create();
    // Replaces the factory; an empty one restores "no view". Main thread only.
    static void setFactory(const Factory& factory);

    // chrome: bits of CHROME; type: a TYPE name; mainThread: the thread the view reports to.
    virtual void createWindow(const std::string& title, unsigned chrome, const std::string& type,
                              bool hasSystemChrome, void* reserved, const hx::Rect& rect, int flag,
                              const SmartPtr<hx::threading::ThreadInfo>& mainThread) = 0;
    // Closes the native window and releases the view itself; the caller forgets it afterwards.
    virtual void closeView(bool release) = 0;
    virtual void requestUrl(const SmartPtr<URLRequestRMI>& request) = 0;
    virtual HtmlViewWindow* nativeWindow() = 0;
    virtual std::string lastScriptEvent() = 0;

    ChangeSignal& getHtmlEvent() { return mHtmlEvent; }

private:
    ChangeSignal mHtmlEvent;
};

} // namespace app_elements::window
