#pragma once
// A local URL with the server-side URL that reaches it (a port redirection's two ends), as
// server records store it: a complex type "LocalAndServerUrl" of the version "1.0", the local
// and the remote URL. A plain value.

#include "domainmodel/values/Url.h"

#include <string>

namespace application::dm {

class LocalAndServerUrl {
public:
    LocalAndServerUrl() = default;
    LocalAndServerUrl(const Url& local, const Url& remote) : mLocal(local), mRemote(remote) {}
    LocalAndServerUrl(const sl::Url& local, const sl::Url& remote) : mLocal(local), mRemote(remote) {}
    virtual ~LocalAndServerUrl() = default;

    virtual std::string getType() const { return "LocalAndServerUrl"; }
    virtual std::string getVersion() const { return "1.0"; }

    const Url& local() const { return mLocal; }
    const Url& remote() const { return mRemote; }
    bool equals(const LocalAndServerUrl& other) const;
    // Both URLs are valid addresses.
    bool isValidAddress() const;

    void serialize(sl::Message& message) const;
    // Reads the whole value or, when the message throws, leaves this one unchanged; the version
    // is not checked.
    void deserialize(sl::Message& message);

private:
    Url mLocal;
    Url mRemote;
};

} // namespace application::dm
