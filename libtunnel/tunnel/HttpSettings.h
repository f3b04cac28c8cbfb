// The HTTP proxy of the tunnel's requests: server, port, authentication type and login.
#pragma once

#include <cstdint>
#include <string>

namespace tx {

struct ProxySettings {
    // The names are the values of the option "pauth".
    enum AuthType : std::int32_t { Auto = 0, Basic = 1, Ntlm = 2, NtlmSSPI = 3, Digest = 4, None = 5 };

    // libcurl's CURLAUTH_* mask for authType.
    std::int64_t curlAuthType() const;
    // "domain\user", or the user alone without a domain.
    std::string loginAndDomainString() const;
    // loginAndDomainString() + ":" + password.
    std::string loginString() const;

    // "[domain\]user[:password]"; false (with a warning) when the text has another shape.
    bool setLoginString(const std::string& text);
    // "[scheme://][login@]server[:port[/...]]"; false (with a warning) when the text has another shape.
    // Fields taken before a failing piece keep their new values.
    bool setLoginAndServerString(const std::string& text);

    // One log line with the password masked, or "[no proxy set]".
    std::string toLogString() const;

    AuthType authType = Auto;
    std::string server; // empty: no proxy
    std::int32_t port = 0; // 0 or less: not given
    std::string username;
    std::string password;
    std::string domain;
};

} // namespace tx
