// The connection-server field of the service page over any typed text: an empty field means
// the default server, a usable one is always HTTPS on port 443 with a host, anything else is
// refused; never a crash.
#include "presentation/settings/ServerField.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const tools::ServerFieldEntry entry = tools::readServerField(typed);
    if ((entry.kind == tools::ServerFieldEntry::Empty) != typed.trimmed().isEmpty())
        __builtin_trap();
    if (entry.kind == tools::ServerFieldEntry::Usable
        && (!entry.address.isValidAddress() || entry.address.getPort() != "443" || entry.address.getServer().empty()
            || entry.address.getSchemeText() != "https"))
        __builtin_trap();
    return 0;
}
