#include "transport/detection/EnvironmentProxy.h"

#include "tools/AsciiCase.h"
#include "tools/HexDigit.h"

#include <cctype>
#include <cstdlib>

namespace sl {
namespace {

// False on a broken escape or a decoded control character.
bool percentDecode(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return false;
            const int high = hx::tools::hexDigitValue(text[i + 1]);
            const int low = hx::tools::hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
        out += c;
    }
    return true;
}

bool isHostCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool isIpv6Character(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

bool validPort(const std::string& port)
{
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    const long value = std::strtol(port.c_str(), nullptr, 10);
    return value > 0 && value <= 65535;
}

} // namespace

EnvironmentProxy::Result EnvironmentProxy::parse(const std::string& text)
{
    if (text.empty() || text.size() > cMaxLength)
        return Unusable;
    std::string rest = text;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        if (!hx::tools::equalsAsciiNoCase(std::string_view(rest).substr(0, scheme), "http"))
            return Unusable;
        rest.erase(0, scheme + 3);
    }
    const std::string authority = rest.substr(0, rest.find('/'));

    std::string hostAndPort = authority;
    const size_t at = authority.rfind('@');
    std::string user, password;
    if (at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        if (!percentDecode(userInfo.substr(0, colon), user))
            return Unusable;
        if (colon != std::string::npos && !percentDecode(userInfo.substr(colon + 1), password))
            return Unusable;
        hostAndPort = authority.substr(at + 1);
    }

    std::string host, port;
    if (!hostAndPort.empty() && hostAndPort[0] == '[') {
        const size_t close = hostAndPort.find(']');
        if (close == std::string::npos)
            return Unusable;
        host = hostAndPort.substr(1, close - 1);
        for (char c : host)
            if (!isIpv6Character(c))
                return Unusable;
        const std::string tail = hostAndPort.substr(close + 1);
        if (!tail.empty() && tail[0] != ':')
            return Unusable;
        port = tail.empty() ? std::string() : tail.substr(1);
    } else {
        const size_t colon = hostAndPort.find(':');
        host = hostAndPort.substr(0, colon);
        port = colon == std::string::npos ? std::string() : hostAndPort.substr(colon + 1);
        for (char c : host)
            if (!isHostCharacter(c))
                return Unusable;
    }
    // A leading '-' would read as an option wherever the host reaches a command line.
    if (host.empty() || host[0] == '-')
        return Unusable;
    if (!port.empty() && !validPort(port))
        return Unusable;

    mHost = host;
    if (port.empty())
        return NoPort;
    mPort = port;
    if (at != std::string::npos) {
        mUser = user;
        mPassword = password;
        mHasCredentials = true;
    }
    return Parsed;
}

} // namespace sl
