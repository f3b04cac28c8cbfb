#pragma once
// The complete description of a proxy on the way to the server: address, credentials, what is
// known of its behaviour, its authentication scheme and the user agent to send. Route
// detection fills it, the connection settings manager caches and compares it, the tunnels
// connect through it. A reflected remotable class used as a value: copied freely between
// threads (a copy carries the values only, never a name, registration or subscription),
// serialized without the authentication scheme and the diagnostic text. Not exported as a
// remote object. The credentials are never printed.

#include "EnumNames.h"
#include "presentation/ClassRecord.h"
#include "presentation/IExternizable.h"
#include "transport/detection/ProxyEnums.h"
#include "transport/detection/SerializeAbleProxyAddress.h"
#include "transport/detection/SerializeAbleProxyLogin.h"

#include <iosfwd>
#include <string>

namespace sl {

class ProxyProperty : public IExternizable {
    SL_REFLECTED_CLASS(ProxyProperty, "sl::ProxyProperty")
public:
    static const char* const cDefaultUserAgent;
    // The value-name table of the behaviour bits.
    static const hx::EnumNameTable& cProxyBehaviour;

    ProxyProperty();
    // Behaviour HAS_PROXY when host and port are both given, else UNKNOWN_PROPERTIES.
    ProxyProperty(const ProxyAddress& address, const ProxyLogin& login);
    // Copies everything but the diagnostic text, which starts empty.
    ProxyProperty(const ProxyProperty& other);
    // Assigns everything but the diagnostic text, which keeps the target's own.
    ProxyProperty& operator=(const ProxyProperty& other);
    ~ProxyProperty() override;

    // Compares the UNKNOWN_PROPERTIES bit of the behaviour, address, login, authentication
    // scheme, the domain flag and the user agent; the other behaviour bits, the certificate
    // flag and the diagnostic text take no part.
    bool equals(const ProxyProperty& other) const;
    bool hasBehaviour(PROXY_PROPERTIES bit) const { return (mBehaviour & bit) != 0; }

    static void describe(ClassDescription<ProxyProperty>& c);

    SerializeAbleProxyAddress mAddress;
    SerializeAbleProxyLogin mLogin;
    PROXY_PROPERTIES mBehaviour = UNKNOWN_PROPERTIES; // a set of bits
    AUTH_TYPE mAuthType = AUTH_UNKNOWN;
    bool mAuthentificationNeedsDomain = false;
    bool mIgnoreSSLServerCert = false;
    std::string mUserAgent;
    std::string mInfo;

private:
    void copyValues(const ProxyProperty& other);
};

// Seven indented lines for the log, without credentials; the last one has no line end.
std::ostream& operator<<(std::ostream& os, const ProxyProperty& proxy);

} // namespace sl
