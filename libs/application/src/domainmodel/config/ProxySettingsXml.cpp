#include "domainmodel/config/ProxySettingsXml.h"

#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <exception>

namespace application::dm {

std::string proxySettingsAsXml(const ::service::ProxySettings& settings)
{
    SmartPtr<sl::XmlMessage> writer(new sl::XmlMessage);
    settings.serialize(*writer);
    std::string text;
    writer->GetBinaryPackage()->textPart().peek(text);
    return text;
}

::service::ProxySettings proxySettingsFromXml(const std::string& text)
{
    ::service::ProxySettings settings;
    try {
        SmartPtr<sl::XmlMessage> reader(new sl::XmlMessage);
        reader->Initialize(text.c_str(), hx::mem::MemoryAtomList());
        settings.deserialize(*reader);
    } catch (const std::exception&) {
        // The value stays the default.
    }
    return settings;
}

} // namespace application::dm
