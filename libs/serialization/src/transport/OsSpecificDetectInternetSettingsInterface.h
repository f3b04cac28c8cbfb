#pragma once
// The operating system's connection state and proxy settings as a replaceable object, asked
// by route detection on the connection-settings worker thread. Made per detection from the
// creator stack; pushing a creator replaces the implementation for every later create.

#include "smart_ptr/SmartPtr.h"
#include "transport/CreatorStack.h"

#include <string>

namespace sl {

class OsSpecificDetectInternetSettingsInterface : public hx::smart_ptr::Obj {
public:
    using Creator = CreatorStack<OsSpecificDetectInternetSettingsInterface>::Creator;
    using Registry = CreatorStack<OsSpecificDetectInternetSettingsInterface>;

    // Bits of GetInternetConnectionState.
    enum ConnectionFlags : unsigned long {
        cModem = 0x01,
        cLan = 0x02,
        cProxy = 0x04,
        cRasInstalled = 0x10,
        cOffline = 0x20,
        cConfigured = 0x40,
    };

    static Registry gCurrentCreateMethods;

    // Empty, with a log line, while no creator is registered.
    static SmartPtr<OsSpecificDetectInternetSettingsInterface> createOsSpecificWrapper();
    static void pushCreateOsSpecificWrapperMethod(Creator creator);
    static void popCreateOsSpecificWrapperMethod();

    // The configured HTTP proxy with its credentials; outputs are assigned only where found.
    virtual bool detectProxyFromOsSettings(std::string& host, std::string& port, std::string& user,
                                           std::string& password) = 0;
    virtual bool findProxyByPac(const char* url, std::string& host, std::string& port) = 0;
    virtual bool getPACFileLocationFromRegistry(char* location) = 0;
    virtual bool GetCurrentUserAndDomain(std::string& user, std::string& domain) = 0;
    virtual bool GetInternetConnectionState(unsigned long& flags) = 0;
    virtual bool DialUpInternet() = 0;
};

} // namespace sl
