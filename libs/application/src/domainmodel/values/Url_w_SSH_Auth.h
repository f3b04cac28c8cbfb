#pragma once
// A server URL with its SSH authentication texts as the configuration stores the server
// address: the URL (complex type "Url"), then three strings: the first text (carried only),
// the server host key and the client's private key. A plain value.

#include "domainmodel/values/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <string>

namespace application::dm {

class Url_w_SSH_Auth {
public:
    Url_w_SSH_Auth() = default;
    // The URL from server and port; the first text set, the other two empty.
    Url_w_SSH_Auth(const std::string& server, unsigned int port, const std::string& firstText);
    // The URL as Url's four-text constructor makes it; the three texts empty.
    Url_w_SSH_Auth(const std::string& text, const std::string& login, const std::string& passphrase,
                   const std::string& domain);
    // The URL with the SSH part's three texts (its own URL is not used).
    Url_w_SSH_Auth(const Url& url, const sl::Url_w_SSH_Auth& auth) : mUrl(url), mAuth(auth) {}
    // The URL part and the three texts of the combined form (the inverse of get).
    explicit Url_w_SSH_Auth(const sl::Url_w_SSH_Auth& combined);
    virtual ~Url_w_SSH_Auth() = default;

    virtual void serialize(sl::Message& message) const;
    // Reads the whole value or, when the message throws, leaves this one unchanged.
    virtual void deserialize(sl::Message& message);
    sl::Url_w_SSH_Auth get() const;

    const Url& url() const { return mUrl; }
    const sl::Url_w_SSH_Auth& auth() const { return mAuth; }

private:
    Url mUrl;
    sl::Url_w_SSH_Auth mAuth; // only its three texts are used
};

} // namespace application::dm
