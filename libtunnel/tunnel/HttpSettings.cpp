#include "tunnel/HttpSettings.h"

#include "tunnel/Log.h"
#include "tunnel/Split.h"

#include <curl/curl.h>
#include <vector>

namespace tx {

std::int64_t ProxySettings::curlAuthType() const
{
    switch (authType) {
    // Auto never offers the password in clear (Basic): that needs an explicit choice.
    case Auto: return static_cast<std::int64_t>(CURLAUTH_ANYSAFE);
    case Basic: return static_cast<std::int64_t>(CURLAUTH_BASIC);
    case Ntlm:
    case NtlmSSPI: return static_cast<std::int64_t>(CURLAUTH_NTLM);
    case Digest: return static_cast<std::int64_t>(CURLAUTH_DIGEST);
    case None: return static_cast<std::int64_t>(CURLAUTH_NONE);
    }
    TX_LOG(Error, "Unknown auth type, should not come here");
    return static_cast<std::int64_t>(CURLAUTH_ANYSAFE);
}

std::string ProxySettings::loginAndDomainString() const
{
    return domain.empty() ? username : domain + "\\" + username;
}

std::string ProxySettings::loginString() const
{
    return loginAndDomainString() + ":" + password;
}

bool ProxySettings::setLoginString(const std::string& text)
{
    const std::vector<std::string> userAndPassword = split(text, ':');
    if (userAndPassword.empty() || userAndPassword.size() > 2) {
        TX_LOG(Warn, "Invalid loginstring");
        return false;
    }
    if (userAndPassword.size() == 2)
        password = userAndPassword[1];
    else
        TX_LOG(Warn, "No password in loginstring");

    const std::vector<std::string> domainAndUser = split(userAndPassword[0], '\\');
    if (domainAndUser.empty() || domainAndUser.size() > 2) {
        TX_LOG(Warn, "Invalid login string");
        return false;
    }
    if (domainAndUser.size() == 2) {
        domain = domainAndUser[0];
        username = domainAndUser[1];
    } else {
        username = domainAndUser[0];
    }
    return true;
}

bool ProxySettings::setLoginAndServerString(const std::string& text)
{
    std::string rest = text;
    const auto schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos)
        rest.erase(0, schemeEnd + 3);

    const std::vector<std::string> loginAndServer = split(rest, '@');
    if (loginAndServer.empty() || loginAndServer.size() > 2) {
        TX_LOG(Warn, "Invalid loginServerString");
        return false;
    }
    if (loginAndServer.size() == 2 && !setLoginString(loginAndServer[0]))
        return false;

    const std::vector<std::string> serverAndPort = split(loginAndServer.back(), ':');
    if (serverAndPort.empty() || serverAndPort.size() > 2) {
        TX_LOG(Warn, "Invalid server:port");
        return false;
    }
    // What an address that did not parse leaves, "http:///", names no host.
    if (serverAndPort[0].empty() || serverAndPort[0].find('/') != std::string::npos) {
        TX_LOG(Warn, "Invalid proxy server");
        return false;
    }
    server = serverAndPort[0];
    if (serverAndPort.size() == 2) {
        const std::vector<std::string> portAndPath = split(serverAndPort[1], '/');
        // libcurl refuses port 0 and any past 65535, and would reach the proxy at its default port.
        int number = 0;
        if (!parsePort(portAndPath.empty() ? std::string() : portAndPath[0], number) || number == 0) {
            TX_LOG(Warn, "invalid proxy port");
            return false;
        }
        port = number;
    }
    return true;
}

std::string ProxySettings::toLogString() const
{
    if (server.empty())
        return "[no proxy set]";
    std::string text;
    if (!username.empty() || !domain.empty() || !password.empty())
        text = loginAndDomainString() + ":" + std::string(password.size(), '*') + "@";
    text += server;
    if (port != 0)
        text += ":" + std::to_string(port);
    return text;
}

} // namespace tx
