// A stored screen region from any bytes of a settings value: no crash, a value that is not a
// region reads as the empty region, and what reads back is written and read again unchanged.
#include "domainmodel/config/RegionValue.h"
#include "graphic/Region.h"

#include <QByteArray>
#include <QDataStream>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDataStream stream(bytes);
    // The settings store's own stream version for variants.
    stream.setVersion(QDataStream::Qt_4_0);
    QVariant value;
    stream >> value;
    const hx::Region region = application::dm::regionFromSettingsValue(value);
    if (value.userType() != QMetaType::QRegion && !region.IsEmpty())
        std::abort();
    if (!application::dm::regionFromSettingsValue(application::dm::settingsValueFromRegion(region)).equals(region))
        std::abort();
    return 0;
}
