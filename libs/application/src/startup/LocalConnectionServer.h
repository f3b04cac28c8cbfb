#pragma once
// The SSH entry of the local connection server a process runs inside: that server describes
// itself in a JSON document named by $MELKO_TEST_SERVER (address, login, client key, host key).
// The client template hands it to the configuration before the desired connection is made,
// so the client reaches that server without manual settings, for that run only: a later start
// outside the server keeps nothing of it. A plain value; main thread.

#include <optional>
#include <string>

namespace application::dm {
class Configuration_w_Qt;
}

namespace application::controller {

class LocalConnectionServer {
public:
    static constexpr const char* cDocumentVariable = "MELKO_TEST_SERVER";

    // The entry of the document the environment names; empty without the variable, or when
    // the document is unreadable, not a regular file of this user or root, writable by
    // others, or lacks a part of the entry (one log line then).
    static std::optional<LocalConnectionServer> fromEnvironment();
    // The entry of a document text; empty when a part is missing or malformed.
    static std::optional<LocalConnectionServer> fromDocument(const std::string& text);

    // The address with its keys becomes the configuration's server for this run; no store
    // holds them.
    void applyTo(dm::Configuration_w_Qt& configuration) const;

    // "https://HOST:PORT" with the login.
    const std::string& address() const { return mAddress; }
    const std::string& login() const { return mLogin; }
    const std::string& clientKey() const { return mClientKey; }
    // "HOST KEYTYPE BASE64": the host key pinned for the server's name.
    const std::string& serverHostKey() const { return mServerHostKey; }

private:
    std::string mAddress;
    std::string mLogin;
    std::string mClientKey;
    std::string mServerHostKey;
};

} // namespace application::controller
