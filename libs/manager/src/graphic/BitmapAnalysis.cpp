// Measuring and comparing bitmaps, and deriving the fourth byte from pictures.
#include "graphic/Bitmap.h"

#include "graphic/CoordinateRange.h"
#include "graphic/CopyClip.h"
#include "graphic/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace hx {

using threading::LockableGuard;

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFF;
// The fourth byte counts transparency: 0 is opaque, 255 fully transparent.
constexpr uint32_t kTransparentBlack = 0xFF000000;

uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

uint32_t colourSum(uint32_t pixel) { return channel(pixel, 0) + channel(pixel, 8) + channel(pixel, 16); }

// Each byte is tested by itself: between 0x00101010 and 0x00202020 the pixel 0x00113011 is
// refused, because its green byte 0x30 exceeds 0x20.
bool bytesWithin(uint32_t pixel, uint32_t low, uint32_t high)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t b = channel(pixel, shift);
        if (b < channel(low, shift) || b > channel(high, shift))
            return false;
    }
    return true;
}

// The picture's pixel from its renderings on white (w) and on black (b): how much of the
// white background shows through becomes the transparency.
uint32_t alphaFromRenderings(uint32_t w, uint32_t b)
{
    // Green alone decides the transparency. With green 178 on white and 50 on black, d is 128 and
    // the green written is 50 * 255 / 127 = 100. The case 255 must leave before that division,
    // whose divisor would be 0.
    const uint32_t d = (channel(w, 8) - channel(b, 8)) & 0xFF;
    if (d == 255)
        return kTransparentBlack;
    if (d == 0)
        return b & kColourBits;
    uint32_t result = d << 24;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((channel(b, shift) * 255 / (255 - d)) & 0xFF) << shift;
    return result;
}

} // namespace

// The upper 32 bits of the result hold the most frequent colour, the lower 32 its number of
// samples, not of pixels. An empty area gives 0.
uint64_t Bitmap::GetMainColor(const Region& region) const
{
    LockableGuard guard(lockable());
    Region area = clips() ? GetClipping() : Region(bounds());
    area.AssignIntersect(region);
    area.OffsetRgn(GetOrigin());
    area.AssignIntersect(Region(bounds()));
    Rectlist rects;
    area.GetRegionData(rects, true, true, 0);

    uint64_t total = 0;
    for (const Rect& r : rects)
        total += r.area();
    // Rounding up allows at most 256 samples: 100000 pixels give a step of 391. Small areas keep a
    // step of 4.
    const uint64_t step = std::max<uint64_t>((total + 255) / 256, 4);

    // The rectangles form one sequence of pixels, sampled every `step` pixels.
    std::map<uint32_t, uint32_t> counts;
    uint64_t offset = 0;
    for (const Rect& r : rects) {
        const uint64_t width = static_cast<uint64_t>(r.width());
        for (; offset < r.area(); offset += step)
            ++counts[*pixelAt(r.left + static_cast<int>(offset % width), r.top + static_cast<int>(offset / width)) & kColourBits];
        // Carries the overshoot on: with step 4 and 10 pixels, offsets 0, 4 and 8 are sampled, 12
        // ends the loop, and the next rectangle starts at 2.
        offset -= r.area();
    }
    std::pair<uint32_t, uint32_t> best{0, 0};
    for (const auto& [colour, count] : counts) {
        // Colours come in ascending order, so a tie goes to the smallest value.
        if (count > best.second)
            best = {colour, count};
    }
    return (uint64_t{best.first} << 32) | best.second;
}

// Differing sizes answer false with `firstDifference` and `count` untouched.
bool Bitmap::Equal(const Bitmap& other, Point& firstDifference, uint32_t* count) const
{
    LockableGuard guard(lockable());
    if (m_width != other.m_width || m_height != other.m_height)
        return false;
    const size_t n = static_cast<size_t>(m_width) * m_height;
    uint32_t differing = 0;
    if (n != 0 && std::memcmp(m_pixels.get(), other.m_pixels.get(), n * sizeof(uint32_t)) != 0) {
        for (size_t i = 0; i < n; ++i) {
            if (m_pixels[i] == other.m_pixels[i])
                continue;
            if (differing++ == 0)
                firstDifference = Point(static_cast<int32_t>(i % m_width), static_cast<int32_t>(i / m_width));
        }
    }
    if (count)
        *count = differing;
    return differing == 0;
}

// The mean peak signal-to-noise ratio of the colour bytes, in decibels. 0 stands for equal colours
// as well as for empty bitmaps or differing sizes.
float Bitmap::ComputePSNR(const Bitmap& other) const
{
    LockableGuard guard(lockable());
    const size_t n = static_cast<size_t>(m_width) * m_height;
    if (n == 0 || m_width != other.m_width || m_height != other.m_height)
        return 0;
    uint64_t squares[3] = {0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int64_t d = int64_t{channel(m_pixels[i], 8 * c)} - channel(other.m_pixels[i], 8 * c);
            squares[c] += static_cast<uint64_t>(d * d);
        }
    }
    double sum = 0;
    int channels = 0;
    for (const uint64_t s : squares) {
        // A colour without error would divide by zero and is left out of the mean. If every red
        // byte is off by 1 and the rest match, the result is 10 * log10(65025), about 48.13.
        if (s == 0)
            continue;
        sum += 10 * std::log10(65025.0 / (static_cast<double>(s) / static_cast<double>(n)));
        ++channels;
    }
    return channels == 0 ? 0.0f : static_cast<float>(sum / channels);
}

Rect Bitmap::GetDeltaBoundingRect(const Bitmap& other) const
{
    LockableGuard otherGuard(other.lockable());
    LockableGuard guard(lockable());
    // Starts inside out, so that the first difference sets left and top; without any difference
    // this is the result. Right and bottom are the last differing column and row: differences at
    // (3, 2) and (7, 5) give 3, 2, 7, 5.
    Rect delta(other.m_width, other.m_height, 0, 0);
    const int width = std::min(m_width, other.m_width), height = std::min(m_height, other.m_height);
    for (int y = 0; y < height; ++y) {
        const uint32_t* mine = pixelAt(0, y);
        const uint32_t* theirs = other.pixelAt(0, y);
        for (int x = 0; x < width; ++x) {
            if (mine[x] == theirs[x])
                continue;
            delta = Rect(std::min(delta.left, x), std::min(delta.top, y), std::max(delta.right, x), std::max(delta.bottom, y));
        }
    }
    return delta;
}

// Compares the source with what this bitmap holds and overwrites it. The fourth byte is not
// compared: over 0x00102030 a source pixel 0x80102030 gives transparent black, while 0x00102031 is
// copied.
void Bitmap::CopyDelta(const Point& point, const Rect& rect, const Bitmap& source)
{
    Rect to, from;
    graphic::clip(to, size(), point, from, source.size(), rect);
    graphic::transformFrom(*this, source, from, Point(to.left - from.left, to.top - from.top),
                           [](uint32_t s, uint32_t d) { return ((d ^ s) & kColourBits) == 0 ? kTransparentBlack : s; });
}

// This bitmap must hold the rendering on white beforehand; the result replaces it.
void Bitmap::ExtractAlpha(const Point& point, const Bitmap& onBlack, const Region& region)
{
    LockableGuard guard(this);
    const std::optional<Point> offset = placement(point, region);
    if (!offset)
        return;
    for (const Rect& r : regionCopyArea(region, onBlack, *offset, false))
        graphic::transformFrom(*this, onBlack, r, *offset, [](uint32_t black, uint32_t white) {
            return alphaFromRenderings(white, black);
        });
}

void Bitmap::AddAlphaChannel(const Region& region, uint32_t low, uint32_t high)
{
    LockableGuard guard(this);
    m_hasAlpha = true;
    Region area(region);
    if (clips())
        area.AssignIntersect(GetClipping());
    const Point o = GetOrigin();
    const Rect box = region.GetRgnBox();
    const std::optional<Point> move = graphic::pointInRange(int64_t{o.x} + box.left, int64_t{o.y} + box.top);
    if (!move)
        return;
    area.OffsetRgn(*move);
    area.AssignIntersect(Region(bounds()));
    Rectlist rects;
    area.GetRegionData(rects, true, true, 0);
    const uint32_t lowSum = colourSum(low);
    for (const Rect& r : rects)
        graphic::transformRect(*this, r, [low, high, lowSum](uint32_t p) {
            if (!bytesWithin(p, low, high))
                return p;
            // No byte lies below `low` here, so the subtraction cannot wrap. With `low` 0, the
            // pixel 0x00102030 has the sum 96 and becomes 0x9F000000: its colour is dropped.
            const uint32_t e = colourSum(p) - lowSum;
            return (e <= 255 ? 255 - e : 255) << 24;
        });
}

} // namespace hx
