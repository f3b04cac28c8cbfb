#pragma once
// Proxy settings as the configuration stores them: the XML message text of one ProxySettings
// value. A text that does not read back gives the default value. Any thread.

#include "network/ProxySettings.h"

#include <string>

namespace application::dm {

std::string proxySettingsAsXml(const ::service::ProxySettings& settings);
::service::ProxySettings proxySettingsFromXml(const std::string& text);

} // namespace application::dm
