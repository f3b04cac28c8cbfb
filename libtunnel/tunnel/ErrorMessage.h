// The result value of every asynchronous operation of the tunnel client.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace tx {
namespace error {

// The numbers appear in log lines and decide the application's exit value: keep them fixed.
enum Error : std::int32_t {
    NoError = 0,
    HttpTransferError = 2,
    DnsTimeout = 3,
    DnsError = 4,
    Aborted = 5,
    ConfigurationError = 6,
    ListenError = 7,
    AcceptError = 8,
    ConnectError = 9,
    WriteError = 10,
    ReadError = 11,
    EndOfFile = 12,
    SocketClosed = 13,
    BadTunnelReply = 14,
    TunnelHttpError = 15,
    ProxyAuthRequired = 16,
    DestinationUnreachable = 17,
};

} // namespace error

struct ErrorMessage {
    ErrorMessage(error::Error code = error::NoError, std::string text = {}, std::string details = {});

    // A new error of the given code and text that keeps this one in its details.
    ErrorMessage prepend(error::Error newCode, const std::string& newText) const;

    error::Error code;
    std::string text;
    std::string details; // history of the errors this one replaced
};

// "NoError" or "Err <code>", then " <text>" and, after a line feed, the details.
std::ostream& operator<<(std::ostream& out, const ErrorMessage& message);

} // namespace tx
