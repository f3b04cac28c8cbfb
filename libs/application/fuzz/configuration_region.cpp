// A stored screen region from any bytes of its settings value: no crash, and what reads back
// is written and read again unchanged. The bytes are only ever read as the region's own
// stream form, never as a value of a type they name (a stored image would need a display).
#include "domainmodel/config/RegionValue.h"
#include "graphic/Region.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const hx::Region region = application::dm::regionFromSettingsValue(QVariant(bytes));
    if (!application::dm::regionFromSettingsValue(application::dm::settingsValueFromRegion(region)).equals(region))
        std::abort();
    // The same bytes as a value of another type are no region.
    if (!application::dm::regionFromSettingsValue(QVariant(QString::fromLatin1(bytes))).IsEmpty())
        std::abort();
    return 0;
}
