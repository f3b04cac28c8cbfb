#pragma once
// The bytes of the SOCKS5 client exchange (version 5, one offered method, the
// username/password sub-negotiation, CONNECT to an IPv4 target), built and checked without
// any connection: the SOCKS5 client layer sends what these build and judges what the proxy
// answers with them. Pure functions; any thread.

#include "ErrorID.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sl {

class Socks5Messages {
public:
    static constexpr unsigned char kVersion = 0x05;
    static constexpr unsigned char kNoAuthentication = 0x00;
    static constexpr unsigned char kUserPassword = 0x02;
    // User name and password travel with a one-byte length: longer ones are cut.
    static constexpr size_t kMaxCredentialLength = 255;
    // The method selection and the sub-negotiation status are two bytes each.
    static constexpr size_t kShortReplyLength = 2;
    // The CONNECT reply is judged by its first five bytes, which also give its length.
    static constexpr size_t kConnectReplyHeadLength = 5;

    // 05 01 02 when a user name is given, else 05 01 00.
    static std::string createAuthMethodsMessage(bool withUserName);
    // 01, ULEN, the name, PLEN, the password (each cut to 255 bytes).
    static std::string createAuthCredentialsMessage(const std::string& user, const std::string& password);
    // 05 01 00 01, the address, the port high byte first. False, leaving `out` alone, when the
    // host is no dotted-decimal IPv4 address or the port lies outside 1 to 65535.
    static bool createConnectMessage(const std::string& host, int64_t port, std::string& out);

    enum class MethodChoice { NoAuthentication, UserPassword, Refused };
    // Refused for another version or any method but 00 and 02.
    static MethodChoice parseAuthMethodReply(const unsigned char reply[kShortReplyLength]);
    // True only for 01 00.
    static bool parseAuthReply(const unsigned char reply[kShortReplyLength]);

    struct ConnectReplyHead {
        hx::ErrorID result;   // NoError, or why the open fails
        size_t replyLength;   // the whole reply's length when result is NoError
    };
    // Another version or an unknown address type: sl_UnsupportedProtocol; a refusal
    // (REP other than 0): sl_ConnectionRefused; success: the reply's length by its address
    // type (IPv4 10, name 7 + its length, IPv6 22).
    static ConnectReplyHead parseConnectReply(const unsigned char head[kConnectReplyHeadLength]);
};

} // namespace sl
