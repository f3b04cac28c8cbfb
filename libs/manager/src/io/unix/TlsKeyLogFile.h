#pragma once
// libcurl's TLS library appends the secrets of every TLS session of the process to the file
// SSLKEYLOGFILE names, readable by all under the usual umask and through any link at that name:
// a debugging setting left in the desktop session, or another user's that "su" without "-" and
// "sudo -E" hand on, would open the tunnel's and every request's traffic to whoever may read
// the file. Header only, for the tunnel client program, which links no library of the product.

#include <cstdlib>
#include <optional>
#include <string>

namespace hx::io {

// Unsets SSLKEYLOGFILE; the file it named, when it was set, for the caller's log. To be called
// before any thread starts: the environment is not safe to change while another one reads it.
inline std::optional<std::string> dropTlsKeyLogFile()
{
    const char* named = std::getenv("SSLKEYLOGFILE");
    if (!named)
        return std::nullopt;
    std::string file = named;
    ::unsetenv("SSLKEYLOGFILE");
    return file;
}

} // namespace hx::io
