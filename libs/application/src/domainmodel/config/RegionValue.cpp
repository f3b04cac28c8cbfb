#include "domainmodel/config/RegionValue.h"

#include "graphic/Region.h"

#include <QByteArray>
#include <QDataStream>
#include <QRegion>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace application::dm {

namespace {

// The tag of a rectangle list in a region's stream form.
constexpr qint32 cRectsTag = 10;
// Tag and count before the rectangles, four 32-bit edges per rectangle.
constexpr quint32 cRectsHeaderBytes = 8;
constexpr quint32 cRectBytes = 16;

int32_t clampedEdge(int64_t edge)
{
    return static_cast<int32_t>(std::clamp<int64_t>(edge, -std::numeric_limits<int32_t>::max(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool withinEdgeBound(int64_t edge)
{
    return std::llabs(edge) <= cMaxStoredRegionEdge;
}

// The rectangles of the stream form (right and bottom exclusive), empty rectangles left out;
// nothing when the bytes are not exactly that form or break its bounds.
std::optional<hx::Rectlist> rectsOfStreamForm(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    quint32 length = 0;
    stream >> length;
    if (stream.status() != QDataStream::Ok || length != quint32(bytes.size()) - 4)
        return std::nullopt;
    hx::Rectlist rects;
    if (length == 0)
        return rects;
    qint32 tag = 0;
    quint32 count = 0;
    stream >> tag >> count;
    if (tag != cRectsTag || count > cMaxStoredRegionRects || length != cRectsHeaderBytes + cRectBytes * count)
        return std::nullopt;
    for (quint32 i = 0; i < count; ++i) {
        qint32 left = 0, top = 0, right = 0, bottom = 0;
        stream >> left >> top >> right >> bottom;
        const int64_t endX = int64_t(right) + 1, endY = int64_t(bottom) + 1;
        if (!withinEdgeBound(left) || !withinEdgeBound(top) || !withinEdgeBound(endX) || !withinEdgeBound(endY))
            return std::nullopt;
        if (endX > left && endY > top)
            rects.push_back(hx::Rect(left, top, int32_t(endX), int32_t(endY)));
    }
    return rects;
}

// The form earlier versions stored: a region value that the store has decoded itself.
hx::Rectlist rectsOfRegionValue(const QRegion& stored)
{
    hx::Rectlist rects;
    for (const QRect& rect : stored)
        rects.push_back(hx::Rect(rect.left(), rect.top(), clampedEdge(int64_t(rect.left()) + rect.width()),
                                 clampedEdge(int64_t(rect.top()) + rect.height())));
    return rects;
}

} // namespace

hx::Region regionFromSettingsValue(const QVariant& value)
{
    hx::Region region;
    if (value.userType() == QMetaType::QByteArray) {
        if (const std::optional<hx::Rectlist> rects = rectsOfStreamForm(value.toByteArray()))
            region.SetRectsRgn(*rects);
        // Overlapping rectangles can unite into more than were stored.
        hx::Rectlist united;
        region.GetRegionData(united, true, true, 0);
        if (united.size() > cMaxStoredRegionRects)
            region.Clear();
    } else if (value.userType() == QMetaType::QRegion) {
        region.SetRectsRgn(rectsOfRegionValue(value.value<QRegion>()));
    }
    return region;
}

QVariant settingsValueFromRegion(const hx::Region& region)
{
    QRegion result;
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    for (const hx::Rect& rect : rects) {
        const int64_t width = std::min<int64_t>(int64_t(rect.right) - rect.left, std::numeric_limits<int>::max());
        const int64_t height = std::min<int64_t>(int64_t(rect.bottom) - rect.top, std::numeric_limits<int>::max());
        result += QRect(rect.left, rect.top, static_cast<int>(width), static_cast<int>(height));
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << result;
    return bytes;
}

} // namespace application::dm
