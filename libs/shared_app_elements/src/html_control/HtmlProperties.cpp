// The services first: Qt's "emit" keyword would clash with their signals.
#include "service/ServiceRepository.h"

#include "html_control/HtmlProperties.h"

#include "app_elements/WindowDescription.h"
#include "graphic/GeometryMath.h"
#include "log/FullLog.h"
#include "tools/StringTools.h"
#include "transport/Url.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <sstream>

namespace application::presentation::UI {

const std::string HtmlProperties::cCenter = "CENTER";
const std::string HtmlProperties::cRandomAroundCenter = "RANDOM_AROUND_CENTER";

namespace {

// A double quote that a backslash directly precedes does not open or close a quoted part.
bool metaIsQuote(const std::string& text, size_t i)
{
    return text[i] == '"' && (i == 0 || text[i - 1] != '\\');
}

hx::Point metaCentreOf(const hx::Rect& r)
{
    if (r.right > r.left && r.bottom > r.top)
        return {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
    return {r.left, r.top};
}

// The page gives the size: an edge moved past the coordinate range stops at its end, so that an
// empty rectangle (a size past 2^31 reads as negative) never wraps into a huge one.
void metaMoveBy(hx::Rect& r, int64_t dx, int64_t dy)
{
    using hx::geometry::clampToInt32;
    r = hx::Rect(clampToInt32(r.left + dx), clampToInt32(r.top + dy), clampToInt32(r.right + dx),
                 clampToInt32(r.bottom + dy));
}

void metaMoveCentreTo(hx::Rect& r, const hx::Point& target)
{
    const hx::Point centre = metaCentreOf(r);
    metaMoveBy(r, int64_t{target.x} - centre.x, int64_t{target.y} - centre.y);
}

// 0 up to (not including) twice a third of the coordinate's size; nothing for a coordinate that
// has no third. A screen left of or above the primary one spreads as far as one right or below.
int metaSpread(hx::sonic_rand& random, int coordinate)
{
    const uint64_t range = 2 * static_cast<uint64_t>(std::abs(coordinate / 3));
    return range ? static_cast<int>(random.getRand() % range) : 0;
}

bool metaIsYes(const std::string& value)
{
    return !value.empty() && (value[0] == '1' || value[0] == 'y' || value[0] == 'j');
}

} // namespace

HtmlProperties::HtmlProperties() : mRandom(hx::sonic_rand::create()) {}

HtmlProperties::~HtmlProperties()
{
    disconnect_all(); // a download answering later reaches nothing
}

SmartPtr<::service::WebAccessService> HtmlProperties::accessService() const
{
    return mServices ? mServices->instance<::service::WebAccessService>() : SmartPtr<::service::WebAccessService>();
}

void HtmlProperties::retrieve(const sl::Url& url, const Done& done, const hx::Point& anchor)
{
    mUrlText = url.toString();
    const SmartPtr<::service::WebAccessService> web = accessService();
    if (!web) {
        done(hx::sl_NotConnectedToServer);
        return;
    }
    const auto onBody = hx::delegate::guardedCall(this, &HtmlProperties::finished);
    // Age 0: a page steers its window, so it is never taken from the cache.
    web->download(
        QUrl(QString::fromLatin1(mUrlText.c_str())), 0,
        [onBody, anchor, done](::service::WebAccessService::ByteArrayPtr body) { onBody(body, anchor, done); }, done);
}

void HtmlProperties::finished(::service::WebAccessService::ByteArrayPtr body, const hx::Point& anchor, const Done& done)
{
    completeProperties(body ? body->toStdString() : std::string(), anchor, done);
}

void HtmlProperties::completeProperties(const std::string& html, const hx::Point& anchor, const Done& done)
{
    if (html.empty()) {
        done(hx::hx_CouldNotReadFile);
        return;
    }
    const std::string page = compact(html);
    mRect = hx::Rect(0, 0, static_cast<int>(getMetaAsUInt(page, "width", 200)),
                     static_cast<int>(getMetaAsUInt(page, "height", 200)));
    mPosition = getMeta(page, "position", cCenter);
    place(anchor);
    mChrome = readChrome(getMeta(page, "chrome"));
    mWindowType = getMeta(page, "type", app_elements::window::TYPE::NORMAL);
    mTitle = getMeta(page, "title");
    mHasSystemChrome = metaIsYes(getMeta(page, "hasSystemChrome"));
    mColorKey = static_cast<int>(getMetaAsUInt(page, "colorkey", 0xff00ff));
    mLifetimeMs = static_cast<int>(getMetaAsUInt(page, "lifetimeMs", 6000));
    done(hx::NoError);
}

void HtmlProperties::place(const hx::Point& anchor)
{
    if (mPosition == cCenter) {
        metaMoveCentreTo(mRect, anchor);
    } else if (mPosition == cRandomAroundCenter) {
        metaMoveCentreTo(mRect, {anchor.x - anchor.x / 3, anchor.y - anchor.y / 3});
        const int dx = metaSpread(mRandom, anchor.x); // the horizontal draw comes first
        const int dy = metaSpread(mRandom, anchor.y);
        metaMoveBy(mRect, dx, dy);
    }
    hx::FullLog(hx::LogProfile) << "widget pos: " << mRect << std::endl;
}

unsigned HtmlProperties::readChrome(const std::string& list)
{
    std::deque<std::string> parts;
    std::str_split(parts, list, " ,|", " \r\n\t");
    unsigned flags = 0;
    for (const std::string& part : parts) {
        std::istringstream in(part);
        app_elements::window::CHROME flag = app_elements::window::NONE;
        if (in >> flag)
            flags |= static_cast<unsigned>(flag);
    }
    return flags;
}

hx::Point HtmlProperties::splashCenterPos()
{
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect g = screen->geometry();
    return {(g.left() + g.right()) / 2, (g.top() + g.bottom()) / 2};
}

std::string HtmlProperties::compact(const std::string& html)
{
    std::string out;
    out.reserve(html.size());
    bool quoted = false;
    for (size_t i = 0; i < html.size(); ++i) {
        if (metaIsQuote(html, i))
            quoted = !quoted;
        if (html[i] != ' ' || quoted)
            out += html[i];
    }
    return out;
}

std::string HtmlProperties::getMeta(const std::string& compacted, const std::string& key)
{
    const std::string pattern = "<metaname=\"" + key + "\"content=\"";
    const size_t found = compacted.find(pattern);
    if (found == std::string::npos)
        return {};
    const size_t start = found + pattern.size();
    size_t end = start;
    while (end < compacted.size() && !metaIsQuote(compacted, end))
        ++end;
    return std::str_trim(compacted.substr(start, end - start), ' ');
}

std::string HtmlProperties::getMeta(const std::string& compacted, const std::string& key, const std::string& fallback)
{
    const std::string value = getMeta(compacted, key);
    return value.empty() ? fallback : value;
}

unsigned HtmlProperties::getMetaAsUInt(const std::string& compacted, const std::string& key, unsigned fallback)
{
    return asUInt(getMeta(compacted, key), fallback);
}

unsigned HtmlProperties::asUInt(const std::string& text, unsigned fallback)
{
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 0);
    return errno == ERANGE ? fallback : static_cast<unsigned>(value);
}

} // namespace application::presentation::UI
