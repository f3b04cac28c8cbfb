#include "transport/UrlParser.h"

#include "io/Path.h"
#include "tools/HexDigit.h"
#include "tools/StringTools.h"

#include <algorithm>

namespace sl {

namespace {

struct SchemeRule {
    const char* word;
    URL_SCHEME scheme;
    const char* defaultPort; // null: none
};

constexpr SchemeRule kSchemeRules[] = {
    {"http", URL_SCHEME_HTTP, "80"},   {"https", URL_SCHEME_HTTPS, "443"}, {"file", URL_SCHEME_FILE, nullptr},
    {"zoz", URL_SCHEME_ZOZ, "16501"},  {"ftp", URL_SCHEME_FTP, "21"},      {"vnc", URL_SCHEME_VNC, "5900"},
    {"rdp", URL_SCHEME_RDP, "3389"},
};

const SchemeRule* findRule(const std::string& word)
{
    for (const SchemeRule& rule : kSchemeRules)
        if (word == rule.word)
            return &rule;
    return nullptr;
}

std::string trimmed(const std::string& text)
{
    return std::str_trim(text, ' ');
}

// "%XX" becomes its byte; a '%' without two hexadecimal digits stays as it is.
std::string percentDecoded(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hx::tools::hexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hx::tools::hexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Login before the first ':' (when that part is not empty), passphrase after it.
void splitCredentials(const std::string& credentials, std::string& login, std::string& passphrase)
{
    size_t position = 0;
    const std::string beforeColon = UrlParser::str_get_delim(credentials, position, ":");
    if (!beforeColon.empty()) {
        login = percentDecoded(beforeColon);
        passphrase = percentDecoded(UrlParser::str_tail(credentials, position));
    } else {
        login = percentDecoded(credentials);
        passphrase.clear();
    }
}

bool holdsSeparator(const std::string& text)
{
    return text.find_first_of("\\/:") != std::string::npos;
}

// Plain decimal digits (leading zeros allowed) of a value that a TCP port can have, 1-65535.
bool isPortNumber(const std::string& port)
{
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const size_t firstDigit = port.find_first_not_of('0');
    return firstDigit != std::string::npos && port.size() - firstDigit <= 5 && std::stoi(port.substr(firstDigit)) <= 65535;
}

} // namespace

std::string UrlParser::str_get_token(const std::string& text, size_t& position, const std::string& delimiter)
{
    const size_t found = text.find(delimiter);
    if (found == std::string::npos)
        return std::string();
    const std::string token = position < found ? trimmed(text.substr(position, found - position)) : std::string();
    position = found + delimiter.size();
    return token;
}

std::string UrlParser::str_get_delim(const std::string& text, size_t& position, const std::string& set)
{
    if (position >= text.size() || set.empty())
        return std::string();
    const size_t found = text.find_first_of(set, position);
    if (found == std::string::npos)
        return std::string();
    const std::string token = trimmed(text.substr(position, found - position));
    position = found + 1;
    return token;
}

std::string UrlParser::str_tail(const std::string& text, size_t& position)
{
    const std::string token = position < text.size() ? trimmed(text.substr(position)) : std::string();
    position = text.size();
    return token;
}

hx::ErrorID UrlParser::parseServerAddress(URL_SCHEME& scheme, std::string& schemeText, std::string& server,
                                          std::string& port, std::string& path, std::string& login,
                                          std::string& passphrase, const std::string& text,
                                          const char* defaultPrefix)
{
    schemeText.clear();
    size_t position = 0;
    const std::string word = str_get_token(text, position, "://");
    if (word.empty()) {
        const char* prefix = defaultPrefix ? defaultPrefix
                             : text.find(':') == std::string::npos ? "file:///"
                                                                    : "http://";
        return parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, prefix + text, nullptr);
    }
    schemeText = word;
    const SchemeRule* rule = findRule(word);
    if (!rule) {
        scheme = URL_SCHEME_UNKNOWN;
        return hx::hx_NotSupportedFormat;
    }
    scheme = rule->scheme;
    const std::string rest = text.substr(position);
    if (scheme == URL_SCHEME_FILE)
        return parseFileSuffix(server, port, path, login, passphrase, rest);
    const hx::ErrorID result = parseHtmlCompatibleSuffix(server, port, path, login, passphrase, rest, scheme);
    if (port.empty())
        port = rule->defaultPort;
    return result;
}

hx::ErrorID UrlParser::parseHtmlCompatibleSuffix(std::string& server, std::string& port, std::string& path,
                                                 std::string& login, std::string& passphrase, const std::string& rest,
                                                 URL_SCHEME scheme)
{
    server.clear();
    port.clear();
    path.clear();
    const std::string s = trimmed(rest);
    size_t position = 0;
    if (scheme != URL_SCHEME_FILE && scheme != URL_SCHEME_ZOZ) {
        // Only an '@' before the first '/' can end credentials: "http://host/a@b" names host.
        const size_t at = s.rfind('@', s.find('/'));
        if (at != std::string::npos) {
            const std::string credentials = trimmed(s.substr(0, at));
            if (!credentials.empty())
                splitCredentials(credentials, login, passphrase);
            position = at + 1;
        }
    }
    const size_t serverStart = position;
    server = str_get_delim(s, position, "/");
    if (position == serverStart)
        server = str_tail(s, position);
    const size_t colon = server.find(':');
    if (colon != std::string::npos) {
        port = trimmed(server.substr(colon + 1));
        server = trimmed(server.substr(0, colon));
    }
    hx::ErrorID result = server.empty() ? hx::sl_InvalidServerAddress : hx::NoError;
    if (colon != std::string::npos && !isPortNumber(port))
        result = hx::hx_WrongFormat;
    if (holdsSeparator(server))
        result = hx::hx_WrongFormat;
    path = str_tail(s, position);
    return result;
}

hx::ErrorID UrlParser::parseFileSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
                                       std::string& passphrase, const std::string& rest)
{
    hx::ErrorID result = parseHtmlCompatibleSuffix(server, port, path, login, passphrase, rest, URL_SCHEME_FILE);
    // The path of a file URL counts from the root, whatever the process's working folder.
    if (path.empty() || path.front() != '/')
        path = hx::io::Path("/" + path, false).GetCanonicalPath_wo_Separator();
    std::replace(path.begin(), path.end(), '\\', '/');
    path = trimmed(path);
    // A file URL needs no server, but a port without one says nothing.
    if (result == hx::sl_InvalidServerAddress && port.empty())
        result = hx::NoError;
    return result;
}

hx::ErrorID UrlParser::isValid(const std::string& text)
{
    URL_SCHEME scheme = URL_SCHEME_UNKNOWN;
    std::string schemeText, server, port, path, login, passphrase;
    return parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, text, nullptr);
}

const char* UrlParser::defaultPort(const std::string& schemeWord)
{
    const SchemeRule* rule = findRule(schemeWord);
    return rule ? rule->defaultPort : nullptr;
}

URL_SCHEME UrlParser::getScheme(const std::string& text)
{
    URL_SCHEME scheme = URL_SCHEME_UNKNOWN;
    std::string schemeText, server, port, path, login, passphrase;
    parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, text, nullptr);
    return scheme;
}

} // namespace sl
