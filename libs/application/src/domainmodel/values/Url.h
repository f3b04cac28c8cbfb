#pragma once
// A URL as the domain model stores it: written as a complex type "Url" of the seven texts
// (server, path, port, scheme, domain, login, passphrase) and the scheme number, which decides
// the scheme text when read. A plain value.

#include "transport/Url.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Url : public sl::Url {
public:
    Url() = default;
    explicit Url(const sl::Url& url) : sl::Url(url) {}
    // The text with the login, passphrase and domain that replace what it carried.
    Url(const std::string& text, const std::string& login, const std::string& passphrase, const std::string& domain);

    void serialize(sl::Message& message) const;
    // Reads the whole value or, when the message throws, leaves this one unchanged.
    void deserialize(sl::Message& message);
    sl::Url get() const { return *this; }
};

} // namespace application::dm
