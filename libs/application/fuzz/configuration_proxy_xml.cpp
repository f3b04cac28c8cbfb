// Stored proxy settings read from any text: no crash, and whatever reads back survives being
// written and read again unchanged.
#include "domainmodel/config/ProxySettingsXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const service::ProxySettings settings = application::dm::proxySettingsFromXml(text);
    if (application::dm::proxySettingsFromXml(application::dm::proxySettingsAsXml(settings)) != settings)
        std::abort();
    return 0;
}
