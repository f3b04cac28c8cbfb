#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include "log/FullLog.h"
#include "transport/detection/EnvironmentProxy.h"

#include <cstdlib>

namespace sl {
namespace {

const char* configuredHttpProxy()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

} // namespace

bool OsSpecificDetectInternetSettings::detectProxyFromOsSettings(std::string& host, std::string& port,
                                                                 std::string& user, std::string& password)
{
    const char* setting = configuredHttpProxy();
    if (!setting)
        return false;
    EnvironmentProxy proxy;
    const EnvironmentProxy::Result result = proxy.parse(setting);
    if (result == EnvironmentProxy::Unusable) {
        hx::FullLog(hx::LogError).site("libs/serialization/src/transport/detection/unix/OsSpecificDetectInternetSettings",
                                       __LINE__)
            << "Fetching Proxy Information failed";
        return false;
    }
    host = proxy.mHost;
    if (result == EnvironmentProxy::NoPort)
        return false;
    port = proxy.mPort;
    if (!proxy.mHasCredentials) {
        hx::FullLog(hx::LogProfile).site("libs/serialization/src/transport/detection/unix/OsSpecificDetectInternetSettings",
                                         __LINE__)
            << "Could not fetch Proxy Username / Password";
        return true;
    }
    user = proxy.mUser;
    password = proxy.mPassword;
    return true;
}

bool OsSpecificDetectInternetSettings::GetInternetConnectionState(unsigned long& flags)
{
    flags = cConfigured | cLan;
    return true;
}

SmartPtr<OsSpecificDetectInternetSettingsInterface> createOsSpecificDetectionWrapper()
{
    return SmartPtr<OsSpecificDetectInternetSettingsInterface>(new OsSpecificDetectInternetSettings);
}

} // namespace sl
