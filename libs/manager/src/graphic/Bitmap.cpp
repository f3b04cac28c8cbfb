#include "graphic/Bitmap.h"

#include "graphic/CoordinateRange.h"
#include "graphic/PixelRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace hx {

using graphic::clampedRect;
using graphic::clampToCoordinate;
using threading::LockableGuard;

std::unique_ptr<BitmapContext> BitmapContext::CreateBitmapContext(Bitmap*) { return std::make_unique<BitmapContext>(); }

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int width, int height, bool hasAlpha) : m_hasAlpha(hasAlpha)
{
    LockableGuard guard(this);
    Init(width, height);
}

Bitmap::Bitmap(const Point& size, bool hasAlpha) : Bitmap(size.x, size.y, hasAlpha) {}

Bitmap::Bitmap(int width, int height, bool hasAlpha, uint32_t color) : m_hasAlpha(hasAlpha)
{
    LockableGuard guard(this);
    Init(width, height);
    FillRect(bounds(), color);
}

Bitmap::Bitmap(int width, int height, const Bitmap& source) : m_hasAlpha(source.m_hasAlpha)
{
    LockableGuard guard(this);
    Init(width, height);
    // The transparency blend reads the target pixels: they must hold something defined.
    if (m_hasAlpha && m_pixels)
        std::fill_n(m_pixels.get(), static_cast<size_t>(m_width) * m_height, 0u);
    SetClipping(source.GetClipping());
    BitBlt(Point(), source, Region(source.bounds()), false);
}

Bitmap::~Bitmap() = default;

void Bitmap::Init(int width, int height)
{
    m_context.reset();
    m_pixels.reset();
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_backgroundColor = 0;
    if (m_states.empty())
        m_states.emplace_back();
    else
        m_states.erase(m_states.begin() + 1, m_states.end());
    m_states.front().first.Reset(bounds());
    if (m_width == 0 || m_height == 0)
        return;
    m_pixels.reset(new uint32_t[static_cast<size_t>(m_width) * m_height]);
    m_context = BitmapContext::CreateBitmapContext(this);
}

void Bitmap::Init_wo_Context(std::unique_ptr<uint32_t[]> pixels, int width, int height, bool hasAlpha)
{
    m_pixels = std::move(pixels);
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_hasAlpha = hasAlpha;
    m_backgroundColor = 0;
    if (m_states.empty())
        m_states.emplace_back(Region(bounds()), Point());
}

Bitmap::State& Bitmap::currentState()
{
    if (m_states.empty())
        m_states.emplace_back();
    return m_states.back();
}

void Bitmap::SetClipping(const Region& clip)
{
    State& state = currentState();
    const Point o = state.second;
    Region cut(clip);
    cut.AssignIntersect(Region(clampedRect(-int64_t{o.x}, -int64_t{o.y}, int64_t{m_width} - o.x, int64_t{m_height} - o.y)));
    state.first = std::move(cut);
}

void Bitmap::SetOrigin(const Point& p)
{
    LockableGuard guard(this);
    currentState().second = p;
}

void Bitmap::TranslateOrigin(const Point& d)
{
    LockableGuard guard(this);
    Point& origin = currentState().second;
    origin = Point(clampToCoordinate(int64_t{origin.x} + d.x), clampToCoordinate(int64_t{origin.y} + d.y));
}

void Bitmap::PushState()
{
    const State top = m_states.empty() ? State() : m_states.back();
    m_states.push_back(top);
}

void Bitmap::PopState()
{
    if (!m_states.empty())
        m_states.pop_back();
}

const Region& Bitmap::GetClipping() const
{
    static const Region none;
    return m_states.empty() ? none : m_states.back().first;
}

Point Bitmap::GetOrigin() const { return m_states.empty() ? Point() : m_states.back().second; }

Rectlist Bitmap::fillArea(const Rect& rect) const
{
    Region area(rect);
    if (clips())
        area.AssignIntersect(GetClipping());
    area.OffsetRgn(GetOrigin());
    area.AssignIntersect(Region(bounds()));
    Rectlist rects;
    rects.reserve(8);
    area.GetRegionData(rects, true, true, 0);
    return rects;
}

void Bitmap::FillRect(const Rect& rect, RGBQUAD color)
{
    const uint32_t value = m_hasAlpha ? color.value : color.value & 0x00FFFFFF;
    for (const Rect& r : fillArea(rect)) {
        // One row filled pixel by pixel, the others copied from it: the library's block copy
        // moves wide words, which the fill loop does not.
        const size_t n = static_cast<size_t>(r.right - r.left);
        const uint32_t* first = std::fill_n(pixelAt(r.left, r.top), n, value) - n;
        for (int y = r.top + 1; y < r.bottom; ++y)
            std::memcpy(pixelAt(r.left, y), first, n * sizeof(uint32_t));
    }
}

void Bitmap::FillTransparentRect(const Rect& rect, unsigned char transparency, uint32_t color)
{
    LockableGuard guard(this);
    for (const Rect& r : fillArea(rect))
        graphic::transformRect(*this, r, [color, transparency](uint32_t p) { return graphic::blendPixels(p, color, transparency); });
}

void Bitmap::FillTransparentRegion(const Region& region, unsigned char transparency, uint32_t color)
{
    Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    for (const Rect& r : rects)
        FillTransparentRect(r, transparency, color);
}

void Bitmap::DrawPixelLocked(const Point& p, uint32_t color)
{
    const Point o = GetOrigin();
    const int64_t x = int64_t{p.x} + o.x, y = int64_t{p.y} + o.y;
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    const Point at(static_cast<int32_t>(x), static_cast<int32_t>(y));
    if (GetClipping().PointInRegion(at))
        *pixelAt(at.x, at.y) = color;
}

void Bitmap::DrawLine(const Point& a, const Point& b, uint32_t color)
{
    LockableGuard guard(this);
    // The line runs along its longer axis from the end with the smaller coordinate there; each
    // step goes straight or diagonally, whichever lands strictly nearer the ideal line (ties go
    // straight). So the point at step k lies |minor| * k / major off the start across the
    // axis, rounded to the nearest integer with halves rounded down: it is worked out directly
    // for the steps that can reach the bitmap, however long the line.
    const bool alongX = std::llabs(int64_t{b.y} - a.y) < std::llabs(int64_t{b.x} - a.x);
    const Point start = alongX ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
    const Point end = (start == a) ? b : a;
    const int64_t majorStart = alongX ? start.x : start.y, minorStart = alongX ? start.y : start.x;
    const int64_t major = (alongX ? end.x : end.y) - majorStart;
    const int64_t minor = (alongX ? end.y : end.x) - minorStart;
    const Point o = GetOrigin();
    const int64_t firstStep = std::max<int64_t>(0, -int64_t{alongX ? o.x : o.y} - majorStart);
    const int64_t lastStep =
        std::min<int64_t>(major, (alongX ? int64_t{m_width} - o.x : int64_t{m_height} - o.y) - 1 - majorStart);
    for (int64_t k = firstStep; k <= lastStep; ++k) {
        const __int128 across = major == 0 ? 0 : (__int128{2} * std::llabs(minor) * k + major - 1) / (2 * major);
        const int64_t m = minorStart + (minor < 0 ? -static_cast<int64_t>(across) : static_cast<int64_t>(across));
        const int64_t along = majorStart + k;
        DrawPixelLocked(alongX ? Point(static_cast<int32_t>(along), static_cast<int32_t>(m))
                               : Point(static_cast<int32_t>(m), static_cast<int32_t>(along)),
                        color);
    }
}

void Bitmap::DrawRect(const Rect& rect, uint32_t color)
{
    LockableGuard guard(this);
    // Only the stretch that can reach the bitmap is walked; DrawPixelLocked cuts the rest.
    const Point o = GetOrigin();
    const int64_t xFrom = std::max<int64_t>(rect.left, -int64_t{o.x}), xTo = std::min<int64_t>(rect.right, int64_t{m_width} - o.x);
    const int64_t yFrom = std::max<int64_t>(rect.top, -int64_t{o.y}), yTo = std::min<int64_t>(rect.bottom, int64_t{m_height} - o.y);
    for (int64_t x = xFrom; x < xTo; ++x) {
        DrawPixelLocked(Point(static_cast<int32_t>(x), rect.top), color);
        DrawPixelLocked(Point(static_cast<int32_t>(x), rect.bottom), color);
    }
    for (int64_t y = yFrom; y < yTo; ++y) {
        DrawPixelLocked(Point(rect.left, static_cast<int32_t>(y)), color);
        DrawPixelLocked(Point(rect.right, static_cast<int32_t>(y)), color);
    }
}

void Bitmap::Invert(const Rect& rect, bool alpha, bool byteOrder)
{
    if (!alpha && !byteOrder)
        return;
    LockableGuard guard(this);
    graphic::transformRect(*this, rect.intersection(bounds()), [alpha, byteOrder](uint32_t p) {
        return byteOrder ? __builtin_bswap32(p) ^ (alpha ? 0xFFu : 0u) : p ^ 0xFF000000u;
    });
}

void Bitmap::FlipY()
{
    std::vector<uint32_t> scratch(static_cast<size_t>(m_width));
    for (int y = 0; y < m_height / 2; ++y) {
        uint32_t* upper = pixelAt(0, y);
        uint32_t* lower = pixelAt(0, m_height - 1 - y);
        std::copy_n(upper, m_width, scratch.data());
        std::copy_n(lower, m_width, upper);
        std::copy_n(scratch.data(), m_width, lower);
    }
}

void Bitmap::ReplaceColor(const Rect& rect, uint32_t from, uint32_t to)
{
    LockableGuard guard(this);
    graphic::transformRect(*this, rect.intersection(bounds()), [from, to](uint32_t p) { return p == from ? to : p; });
}

uint32_t Bitmap::getPixel(Point p) const
{
    if (p.x < 0 || p.y < 0)
        return 0;
    return getPixel(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
}

uint32_t Bitmap::getPixel(unsigned x, unsigned y) const
{
    if (x >= static_cast<unsigned>(m_width) || y >= static_cast<unsigned>(m_height))
        return 0;
    return *pixelAt(static_cast<int>(x), static_cast<int>(y));
}

Point Bitmap::GetPixelFromAddr(const void* address) const
{
    if (!m_pixels || m_width == 0)
        return Point();
    const int64_t bytes = static_cast<int64_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_pixels.get()));
    const int64_t index = (bytes + 3) / 4;
    return Point(clampToCoordinate(index % m_width), clampToCoordinate(index / m_width));
}

std::string Bitmap::toString() const
{
    std::ostringstream text;
    text << "has buffer: " << (m_pixels ? "yes" : "no") << ", size: " << size().toString()
         << ", row offset: " << static_cast<uint32_t>(m_pixels ? m_width * 4u : 0u);
    return text.str();
}

void CopyRectUnchecked(uint32_t* destination, const uint32_t* source, unsigned destinationStride, unsigned sourceStride,
                       const Rect& rect)
{
    if (rect.isEmpty())
        return;
    for (int64_t y = rect.top; y < rect.bottom; ++y)
        std::copy_n(source + y * sourceStride + rect.left, rect.width(), destination + y * destinationStride + rect.left);
}

} // namespace hx
