#pragma once
// A screen region as the settings store keeps it: the region's own stream form (as Qt
// streams a region: big-endian, the length of the rest, then for a non-empty region the
// rectangle-list tag, the count and each rectangle's inclusive edges) inside a byte-array
// value. Only that form is read: any other value reads as the empty region, the key's
// default, except a region value that earlier versions stored, which the store has decoded
// already. Any thread.

#include <QVariant>

namespace hx {
class Region;
}

namespace application::dm {

// More rectangles than any screen area has: a longer list, stored or united, reads as the
// empty region.
constexpr unsigned cMaxStoredRegionRects = 4096;
// Every stored edge lies within plus or minus this, so that every rectangle of the united
// region keeps its width in an int and is written back unchanged.
constexpr int cMaxStoredRegionEdge = (1 << 30) - 1;

hx::Region regionFromSettingsValue(const QVariant& value);
QVariant settingsValueFromRegion(const hx::Region& region);

} // namespace application::dm
