#pragma once
// A screen region as the settings store keeps it: a Qt region inside the settings value.
// A value that is not a region reads as the empty region. Any thread.

#include <QVariant>

namespace hx {
class Region;
}

namespace application::dm {

hx::Region regionFromSettingsValue(const QVariant& value);
QVariant settingsValueFromRegion(const hx::Region& region);

} // namespace application::dm
