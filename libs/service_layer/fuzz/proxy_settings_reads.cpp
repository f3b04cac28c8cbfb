// Stored proxy settings read back from arbitrary settings-file text, in both encodings: the
// reader's exceptions are the only failure, the scrambled strings decode or stay as they are.
#include "network/ProxySettings.h"
#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    service::ProxySettings settings;
    try {
        SmartPtr<sl::JsonMessage> json(new sl::JsonMessage);
        json->reset(text);
        settings.deserialize(*json);
    } catch (const std::exception&) {
    }
    try {
        SmartPtr<sl::XmlMessage> xml(new sl::XmlMessage);
        xml->Initialize(text.c_str(), hx::mem::MemoryAtomList());
        settings.deserialize(*xml);
    } catch (const std::exception&) {
    }
    return 0;
}
