#include "transport/Channels/Socks5Messages.h"

#include <arpa/inet.h>

#include <algorithm>

namespace sl {
namespace {

constexpr unsigned char kSubNegotiationVersion = 0x01;
constexpr unsigned char kConnectCommand = 0x01;
constexpr unsigned char kAddressIPv4 = 0x01;
constexpr unsigned char kAddressName = 0x03;
constexpr unsigned char kAddressIPv6 = 0x04;

void appendCut(std::string& out, const std::string& text)
{
    const size_t length = std::min(text.size(), Socks5Messages::kMaxCredentialLength);
    out += static_cast<char>(length);
    out.append(text, 0, length);
}

} // namespace

std::string Socks5Messages::createAuthMethodsMessage(bool withUserName)
{
    return {static_cast<char>(kVersion), 0x01, static_cast<char>(withUserName ? kUserPassword : kNoAuthentication)};
}

std::string Socks5Messages::createAuthCredentialsMessage(const std::string& user, const std::string& password)
{
    std::string out(1, static_cast<char>(kSubNegotiationVersion));
    appendCut(out, user);
    appendCut(out, password);
    return out;
}

bool Socks5Messages::createConnectMessage(const std::string& host, int64_t port, std::string& out)
{
    in_addr address{};
    if (port < 1 || port > 0xFFFF || inet_pton(AF_INET, host.c_str(), &address) != 1)
        return false;
    const auto* bytes = reinterpret_cast<const char*>(&address.s_addr); // network byte order
    out += {static_cast<char>(kVersion), static_cast<char>(kConnectCommand), 0x00, static_cast<char>(kAddressIPv4)};
    out.append(bytes, 4);
    out += static_cast<char>(port / 256);
    out += static_cast<char>(port % 256);
    return true;
}

Socks5Messages::MethodChoice Socks5Messages::parseAuthMethodReply(const unsigned char reply[kShortReplyLength])
{
    if (reply[0] != kVersion)
        return MethodChoice::Refused;
    if (reply[1] == kNoAuthentication)
        return MethodChoice::NoAuthentication;
    if (reply[1] == kUserPassword)
        return MethodChoice::UserPassword;
    return MethodChoice::Refused;
}

bool Socks5Messages::parseAuthReply(const unsigned char reply[kShortReplyLength])
{
    return reply[0] == kSubNegotiationVersion && reply[1] == 0x00;
}

Socks5Messages::ConnectReplyHead Socks5Messages::parseConnectReply(const unsigned char head[kConnectReplyHeadLength])
{
    if (head[0] != kVersion)
        return {hx::sl_UnsupportedProtocol, 0};
    if (head[1] != 0x00)
        return {hx::sl_ConnectionRefused, 0};
    // Version, reply, reserved, type, the bound address, the bound port.
    switch (head[3]) {
    case kAddressIPv4:
        return {hx::NoError, 4 + 4 + 2};
    case kAddressName:
        return {hx::NoError, 4 + 1 + size_t(head[4]) + 2};
    case kAddressIPv6:
        return {hx::NoError, 4 + 16 + 2};
    default:
        return {hx::sl_UnsupportedProtocol, 0};
    }
}

} // namespace sl
