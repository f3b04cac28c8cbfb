#pragma once
// Reads the HTTP proxy setting of the environment ("http_proxy" before "HTTP_PROXY"): an
// optional "http://" scheme, optional percent-encoded "user:password@", the host (an IPv6
// address in brackets) and the port. Any other scheme (https, socks) is not an HTTP proxy
// and is refused. A pure parser over untrusted text; callable from any thread.

#include <string>

namespace sl {

struct EnvironmentProxy {
    // The longest setting read; longer texts are refused.
    static constexpr size_t cMaxLength = 2048;

    enum Result {
        Parsed,      // host and port found
        NoPort,      // host found, port missing or empty
        Unusable,    // empty, malformed or not an HTTP proxy
    };

    // Fills the members that were found; credentials only when the text carries them.
    Result parse(const std::string& text);

    std::string mHost;
    std::string mPort;
    std::string mUser;
    std::string mPassword;
    bool mHasCredentials = false;
};

} // namespace sl
