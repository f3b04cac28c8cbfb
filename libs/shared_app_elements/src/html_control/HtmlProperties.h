#pragma once
// The window properties a page asks for in its own meta tags: size, placement around an anchor
// point, frame flags, window type, title, whether the system draws the frame, the transparent
// colour and how long the window stays. The page is fetched afresh each time; tags that are
// missing or malformed take their defaults and never fail. Used on the thread the web access
// service answers on, the main thread.

#include "delegate/CallBack.h"
#include "graphic/Geometry.h"
#include "network/WebAccessService.h"
#include "smart_ptr/SmartPtr.h"
#include "tools/SonicRand.h"

#include <boost/function.hpp>

#include <string>

namespace sl {
class Url;
}
namespace service {
class ServiceRepository;
}

namespace application::presentation::UI {

class HtmlProperties : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    using Done = boost::function<void(hx::ErrorID)>;

    static const std::string cCenter;
    static const std::string cRandomAroundCenter;

    HtmlProperties();
    ~HtmlProperties() override;

    // done is called once, with 0 or the download's error; the anchor steers the placement.
    void retrieve(const sl::Url& url, const Done& done, const hx::Point& anchor);
    void finished(::service::WebAccessService::ByteArrayPtr body, const hx::Point& anchor, const Done& done);
    // An empty page answers hx_CouldNotReadFile and changes nothing.
    void completeProperties(const std::string& html, const hx::Point& anchor, const Done& done);

    // The centre of the screen holding the mouse cursor.
    static hx::Point splashCenterPos();
    // The page without the blanks outside double quotes, as the tag reader expects it.
    static std::string compact(const std::string& html);
    // The content of the first `<metaname="key"content="` tag, trimmed of blanks; empty when absent.
    static std::string getMeta(const std::string& compacted, const std::string& key);
    static std::string getMeta(const std::string& compacted, const std::string& key, const std::string& fallback);
    static unsigned getMetaAsUInt(const std::string& compacted, const std::string& key, unsigned fallback);
    // strtoul in base 0 cut to 32 bits; fallback only when the number overflows.
    static unsigned asUInt(const std::string& text, unsigned fallback);

    void setServices(::service::ServiceRepository* services) { mServices = services; }
    SmartPtr<::service::WebAccessService> accessService() const;

    const std::string& urlText() const { return mUrlText; }
    const hx::Rect& rect() const { return mRect; }
    unsigned chrome() const { return mChrome; }
    bool hasSystemChrome() const { return mHasSystemChrome; }
    const std::string& title() const { return mTitle; }
    const std::string& windowType() const { return mWindowType; }
    int colorKey() const { return mColorKey; }
    int lifetimeMs() const { return mLifetimeMs; }
    const std::string& position() const { return mPosition; }

private:
    void place(const hx::Point& anchor);
    static unsigned readChrome(const std::string& list);

    std::string mUrlText;
    hx::Rect mRect;
    unsigned mChrome = 0;
    bool mHasSystemChrome = false;
    std::string mTitle;
    std::string mWindowType;
    int mColorKey = 0;
    int mLifetimeMs = 0;
    std::string mPosition;
    hx::sonic_rand mRandom;
    ::service::ServiceRepository* mServices = nullptr;
};

} // namespace application::presentation::UI
