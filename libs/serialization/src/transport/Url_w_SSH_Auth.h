#pragma once
// An sl::Url with the key material of an SSH login: a first key text that is only carried,
// the server host key the SSH server must present (known-hosts line form; empty when none is
// configured) and the client's private key (PEM). A plain value like sl::Url; setting its URL
// part leaves the keys alone. The keys are secrets of the login: never log them.

#include "transport/Url.h"

#include <string>

namespace sl {

class Url_w_SSH_Auth : public Url {
public:
    Url_w_SSH_Auth() = default;
    explicit Url_w_SSH_Auth(const Url& url) : Url(url) {}

    // The URL from the text with this login and no passphrase or domain (a passphrase in the
    // text is dropped: the login authenticates by key), the client private key set.
    static Url_w_SSH_Auth createFromClientPrivateKey(const std::string& text, const std::string& login,
                                                     const char* privateKey);

    const std::string& getFirstKey() const { return mFirstKey; }
    const std::string& getServerHostKey() const { return mServerHostKey; }
    const std::string& getClientPrivateKey() const { return mClientPrivateKey; }
    void setFirstKey(const std::string& key) { mFirstKey = key; }
    void setServerHostKey(const std::string& key) { mServerHostKey = key; }
    void setClientPrivateKey(const std::string& key) { mClientPrivateKey = key; }

    // The URL parts equal (Url::equals) and all three keys equal.
    bool equals(const Url_w_SSH_Auth& other) const;
    using Url::equals;

private:
    std::string mFirstKey;
    std::string mServerHostKey;
    std::string mClientPrivateKey;
};

} // namespace sl
