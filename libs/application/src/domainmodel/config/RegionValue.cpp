#include "domainmodel/config/RegionValue.h"

#include "graphic/Region.h"

#include <QRegion>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace application::dm {

namespace {

int32_t clampedEdge(int64_t edge)
{
    return static_cast<int32_t>(std::clamp<int64_t>(edge, -std::numeric_limits<int32_t>::max(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

hx::Region regionFromSettingsValue(const QVariant& value)
{
    hx::Region region;
    if (value.userType() != QMetaType::QRegion)
        return region;
    hx::Rectlist rects;
    for (const QRect& rect : value.value<QRegion>())
        rects.push_back(hx::Rect(rect.left(), rect.top(), clampedEdge(int64_t(rect.left()) + rect.width()),
                                 clampedEdge(int64_t(rect.top()) + rect.height())));
    region.SetRectsRgn(rects);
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
    return QVariant::fromValue(result);
}

} // namespace application::dm
