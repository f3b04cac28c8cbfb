#include "transport/Url.h"

#include "tools/AsciiCase.h"
#include "transport/UrlParser.h"
#include "unix/basic_service_unix.h"

#include <climits>
#include <cstdlib>

namespace sl {

Url::Url(const std::string& text)
{
    set(text);
}

Url::Url(const std::string& text, const std::string& login, const std::string& passphrase, const std::string& domain)
{
    set(text);
    mLogin = login;
    mPassphrase = passphrase;
    mDomain = domain;
}

Url::Url(const std::string& server, unsigned port) : mServer(server), mPort(std::to_string(port)) {}

Url Url::createFromServerAndPort(const std::string& server, unsigned port)
{
    return Url(server, port);
}

hx::ErrorID Url::set(const std::string& text)
{
    // Credentials belong to one server: a new text never inherits them.
    mLogin.clear();
    mPassphrase.clear();
    mDomain.clear();
    mError = UrlParser::parseServerAddress(mScheme, mSchemeText, mServer, mPort, mPath, mLogin, mPassphrase, text,
                                           nullptr);
    mText = toString();
    return mError;
}

void Url::clear()
{
    *this = Url();
}

std::string Url::toString() const
{
    return schemePrefix() + serverAndPort() + "/" + mPath;
}

std::string Url::toEscapedString() const
{
    std::string credentials;
    if (!mLogin.empty()) {
        if (!mDomain.empty())
            credentials += escapeString(mDomain) + "\\";
        credentials += escapeString(mLogin);
        if (!mPassphrase.empty())
            credentials += ":" + escapeString(mPassphrase);
        if (!mServer.empty())
            credentials += "@";
    }
    return schemePrefix() + credentials + serverAndPort() + "/" + mPath;
}

std::string Url::toStringAsIP() const
{
    std::string text = serverAndPort();
    if (!mPath.empty())
        text += "/" + mPath;
    return text;
}

std::string Url::resolveServer() const
{
    std::string address;
    return hx::basic_service::ResolveDNSName(mServer, address) ? address : std::string();
}

int Url::getPortAsInt() const
{
    // A text that also holds other characters names no port: "22abc" is not port 22.
    if (mPort.empty() || mPort.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const unsigned long long value = std::strtoull(mPort.c_str(), nullptr, 10);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool Url::isValidAddress() const
{
    return !mServer.empty() && getPortAsInt() > 0 && mError == hx::NoError;
}

bool Url::equals(const Url& other) const
{
    return mScheme == other.mScheme && mServer == other.mServer && mPath == other.mPath && mPort == other.mPort &&
           mLogin == other.mLogin && mDomain == other.mDomain && mPassphrase == other.mPassphrase &&
           mSchemeText == other.mSchemeText;
}

bool Url::isLocal(const Url& url)
{
    return url.mServer == "127.0.0.1" || url.mServer == "localhost";
}

namespace {

// One trailing dot, the root's, names the same host; a second would be an empty label.
std::string comparableHost(const std::string& server)
{
    std::string host = hx::tools::asciiLower(server);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    return host;
}

} // namespace

// A server without a name (empty, or the root's dot alone) names no host: an address that could
// not be read is never taken for the server's own.
bool Url::namesTheSameHost(const Url& one, const Url& other)
{
    const std::string host = comparableHost(one.mServer);
    return !host.empty() && host == comparableHost(other.mServer);
}

Url Url::withLoopbackNumber(const Url& url)
{
    Url numbered = url;
    if (numbered.mServer == "localhost")
        numbered.mServer = "127.0.0.1";
    return numbered;
}

void Url::setScheme(URL_SCHEME scheme)
{
    mScheme = scheme;
    if (const char* text = schemeText(scheme))
        mSchemeText = text;
}

std::string Url::schemePrefix() const
{
    return mSchemeText.empty() ? std::string() : mSchemeText + "://";
}

std::string Url::serverAndPort() const
{
    return !mServer.empty() && !mPort.empty() ? mServer + ":" + mPort : mServer;
}

bool isunreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string escapeString(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isunreserved(byte)) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

} // namespace sl
