#pragma once
// The Linux operating-system access of route detection: the HTTP proxy comes from the
// environment ("http_proxy", else "HTTP_PROXY") with the credentials of its URL; there is no
// key chain, no proxy auto-configuration, no domain log-on and no dial-up, and the
// connection is always reported as a configured LAN. Stateless; any thread.

#include "transport/OsSpecificDetectInternetSettingsInterface.h"

namespace sl {

class OsSpecificDetectInternetSettings : public OsSpecificDetectInternetSettingsInterface {
public:
    bool detectProxyFromOsSettings(std::string& host, std::string& port, std::string& user,
                                   std::string& password) override;
    bool findProxyByPac(const char* url, std::string& host, std::string& port) override { return false; }
    bool getPACFileLocationFromRegistry(char* location) override { return false; }
    bool GetCurrentUserAndDomain(std::string& user, std::string& domain) override { return false; }
    // 66: configured and LAN.
    bool GetInternetConnectionState(unsigned long& flags) override;
    bool DialUpInternet() override { return false; }
};

// The creator of the operating-system access.
SmartPtr<OsSpecificDetectInternetSettingsInterface> createOsSpecificDetectionWrapper();

} // namespace sl
