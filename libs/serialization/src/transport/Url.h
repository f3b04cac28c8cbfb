#pragma once
// sl::Url: the address value of servers, tunnels, proxies, channels and listeners. A plain
// value with no locking: one thread uses it at a time, others take copies. Parse errors
// travel in the value (getError), never as exceptions.
//
// Secrets: login and passphrase (which may hold a session token) appear only in
// toEscapedString. Logs and messages show toString, which never carries them.

#include "ErrorID.h"
#include "transport/UrlScheme.h"

#include <string>

namespace sl {

class Url {
public:
    Url() = default;
    // Parses with set.
    explicit Url(const std::string& text);
    // set with the text, then the three credentials replace whatever the text carried.
    Url(const std::string& text, const std::string& login, const std::string& passphrase, const std::string& domain);
    // No scheme, the server, the port's decimal text; nothing parsed.
    Url(const std::string& server, unsigned port);
    static Url createFromServerAndPort(const std::string& server, unsigned port);

    // Parses the text (see UrlParser) into scheme, server, port, path and credentials; the
    // credentials and the domain of the earlier value never carry over to the new text. On an
    // unknown scheme word server, port and path keep their earlier values. Answers the error,
    // which is also kept, and keeps toString's rendering as the text.
    hx::ErrorID set(const std::string& text);
    // Every text empty, scheme 0, error 0.
    void clear();

    // scheme "://" server [":" port] "/" path; never the credentials.
    std::string toString() const;
    // As toString with [domain "\\"] login [":" passphrase] "@" before the server, all three
    // percent-escaped, so that none of them splits the credentials: without a domain the form
    // that parses back to the same value.
    std::string toEscapedString() const;
    // server [":" port] ["/" path]: no scheme, no credentials, no name resolution.
    std::string toStringAsIP() const;
    // The server's numeric address, or "" when it cannot be resolved.
    std::string resolveServer() const;

    // The number of a port text of decimal digits, held within the range of int; 0 for an
    // empty text or one with any other character.
    int getPortAsInt() const;
    // A server, a port above 0 and no parse error (a parsed port is one of 1-65535).
    bool isValidAddress() const;
    // Scheme number, server, path, port, login, domain, passphrase and scheme text, byte for byte.
    bool equals(const Url& other) const;
    // The server is exactly "127.0.0.1" or "localhost".
    static bool isLocal(const Url& url);
    // Whether the two servers name the same host: host names do not depend on case, and a name
    // with the root's trailing dot ("example.com.") names the same host as one without. An empty
    // server names none.
    static bool namesTheSameHost(const Url& one, const Url& other);
    // A local URL as a TCP connect takes it: "localhost" named by its number 127.0.0.1, where
    // the loopback listeners are (the name may resolve to ::1 first); other URLs as they are.
    static Url withLoopbackNumber(const Url& url);

    URL_SCHEME getScheme() const { return mScheme; }
    const std::string& getText() const { return mText; }
    const std::string& getServer() const { return mServer; }
    const std::string& getPath() const { return mPath; }
    const std::string& getPort() const { return mPort; }
    const std::string& getSchemeText() const { return mSchemeText; }
    const std::string& getDomain() const { return mDomain; }
    const std::string& getLogin() const { return mLogin; }
    const std::string& getPassphrase() const { return mPassphrase; }
    hx::ErrorID getError() const { return mError; }

    void setLogin(const std::string& login) { mLogin = login; }
    void setPassphrase(const std::string& passphrase) { mPassphrase = passphrase; }
    void setDomain(const std::string& domain) { mDomain = domain; }
    void setServer(const std::string& server) { mServer = server; }
    void setPath(const std::string& path) { mPath = path; }
    void setPort(unsigned port) { mPort = std::to_string(port); }
    // The texts as stored values hold them (a port text need not be digits).
    void setPortText(const std::string& port) { mPort = port; }
    void setSchemeText(const std::string& schemeText) { mSchemeText = schemeText; }
    // The number, and its scheme text where it has one (the text stays otherwise).
    void setScheme(URL_SCHEME scheme);

private:
    std::string schemePrefix() const;  // scheme "://", or nothing without a scheme text
    std::string serverAndPort() const; // the port only beside a server

    URL_SCHEME mScheme = URL_SCHEME_UNKNOWN;
    std::string mText;
    std::string mServer;
    std::string mPath; // without the leading '/'
    std::string mPort; // as written; not restricted to digits
    std::string mSchemeText;
    std::string mDomain; // rendered only by toEscapedString
    std::string mLogin;
    std::string mPassphrase;
    hx::ErrorID mError = hx::NoError;
};

// Percent-encodes every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~), upper-case hex.
std::string escapeString(const std::string& text);
bool isunreserved(unsigned char c);

} // namespace sl
