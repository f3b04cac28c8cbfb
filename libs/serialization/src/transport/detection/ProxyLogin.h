#pragma once
// The credentials for a proxy: user, password and a Windows-style domain (empty when none).
// A plain value; it is never printed to the log.

#include <string>

namespace sl {

struct ProxyLogin {
    ProxyLogin() = default;
    // The domain is the second argument, the password the third.
    ProxyLogin(const std::string& login, const std::string& domain, const std::string& password);
    // As above; a null pointer counts as an empty text.
    ProxyLogin(const char* login, const char* domain, const char* password);

    bool equals(const ProxyLogin& other) const;
    // The login alone without a domain, else "domain\login".
    std::string getUserAndDomain() const;

    std::string mLogin;
    std::string mPassword;
    std::string mDomain;
};

} // namespace sl
