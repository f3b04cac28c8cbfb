#include "io/unix/InheritedBuses.h"

#include "tools/HexDigit.h"
#include "tools/SplitAt.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hx::io {

namespace {

// An address value with its "%XX" escapes undone; none when one is broken.
std::optional<std::string> unescaped(const std::string& value)
{
    std::string plain;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '%') {
            plain += value[at];
            continue;
        }
        const int high = at + 2 < value.size() ? hx::tools::hexDigitValue(value[at + 1]) : -1;
        const int low = high >= 0 ? hx::tools::hexDigitValue(value[at + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        plain += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return plain;
}

// The socket address a unix transport's "path" or "abstract" value names, and its length.
std::optional<socklen_t> socketAddressOf(const std::string& address, sockaddr_un& socket)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || address.compare(0, colon, "unix") != 0)
        return std::nullopt;
    for (const std::string& pair : tools::splitAt(address.substr(colon + 1), ',')) {
        const std::size_t equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        if (equals == std::string::npos || (key != "path" && key != "abstract"))
            continue;
        const std::optional<std::string> name = unescaped(pair.substr(equals + 1));
        // The abstract name follows a leading zero byte.
        const std::size_t offset = key == "abstract" ? 1 : 0;
        if (!name || name->empty() || offset + name->size() >= sizeof socket.sun_path)
            return std::nullopt;
        std::memset(&socket, 0, sizeof socket);
        socket.sun_family = AF_UNIX;
        std::memcpy(socket.sun_path + offset, name->data(), name->size());
        return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name->size() + (offset ? 0 : 1));
    }
    return std::nullopt;
}

bool isTrustedListener(uid_t listener)
{
    return listener == ::geteuid() || listener == 0;
}

bool hasTransport(const std::string& address, const char* transport)
{
    const std::size_t length = std::strlen(transport);
    return address.compare(0, length, transport) == 0 && address.size() > length && address[length] == ':';
}

// A unix address naming its socket by "path" or "abstract": the only one whose listener the
// socket shows. "runtime" and "tmpdir" lead to folders the inherited environment chooses.
bool namesItsSocket(const std::string& address)
{
    if (!hasTransport(address, "unix"))
        return false;
    for (const std::string& pair : tools::splitAt(address.substr(address.find(':') + 1), ','))
        if (pair.compare(0, 5, "path=") == 0 || pair.compare(0, 9, "abstract=") == 0)
            return true;
    return false;
}

// Why the bus at the address is not used; none when it may be.
std::optional<std::string> refusalOf(const std::string& address)
{
    // A tcp bus is named so on purpose, to reach one across a container's or a machine's border,
    // and its listener's account no address shows: dropping it would cut such set-ups off, while
    // the session "su" or "sudo -E" hand on names a unix socket.
    // "disabled:" names no bus: it is how a test or a set-up turns the bus off, and unset the
    // library would look for one by its defaults.
    if (hasTransport(address, "tcp") || address == "disabled:")
        return std::nullopt;
    // Others run a program the environment names ("unixexec"), or find their bus where it says.
    if (!namesItsSocket(address))
        return address + " is of a transport whose listener cannot be told";
    // One that does not answer now (none there yet, its queue full) may be another user's when
    // the connection is made a moment later; this user's own bus answers from his session's start.
    const std::optional<uid_t> listener = busListener(address);
    if (!listener)
        return "the bus at " + address + " did not answer";
    if (isTrustedListener(*listener))
        return std::nullopt;
    return "the bus at " + address + " is user " + std::to_string(*listener) + "'s";
}

// The socket "bus" of this user's in XDG_RUNTIME_DIR, which the bus library takes, judged as it
// judges it, when no session bus address is given.
bool hasOwnRuntimeBus()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat facts {};
    return runtime && ::stat((std::string(runtime) + "/bus").c_str(), &facts) == 0 && S_ISSOCK(facts.st_mode) &&
           facts.st_uid == ::getuid();
}

// Without a session bus address and that socket, the bus library asks dbus-launch, which hands
// on the address any client of the X display put at the display for this user's name.
bool wouldTakeSessionBusFromDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display && !std::getenv("DBUS_SESSION_BUS_ADDRESS") && !hasOwnRuntimeBus();
}

} // namespace

std::optional<uid_t> busListener(const std::string& address)
{
    sockaddr_un socketAddress {};
    const std::optional<socklen_t> length = socketAddressOf(address, socketAddress);
    if (!length)
        return std::nullopt;
    // Not blocking: a stuck bus does not hold the start; one whose queue is full is not reached.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<uid_t> listener;
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), *length) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        listener = credentials.uid;
    ::close(fd);
    return listener;
}

std::optional<std::string> busAddressRefusal(const std::string& addresses)
{
    for (const std::string& address : tools::splitAt(addresses, ';'))
        if (std::optional<std::string> refusal = refusalOf(address))
            return refusal;
    return std::nullopt;
}

std::vector<std::string> dropBusesOfOthers()
{
    std::vector<std::string> lines;
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        const char* value = std::getenv(name);
        if (!value)
            continue;
        if (const std::optional<std::string> refusal = busAddressRefusal(value)) {
            lines.push_back(std::string(name) + " is not used: " + *refusal);
            ::unsetenv(name);
        }
    }
    if (wouldTakeSessionBusFromDisplay()) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        lines.push_back("DBUS_SESSION_BUS_ADDRESS is set to disabled:: without an address or a bus in this user's "
                        "runtime folder the bus library would take the one any client of the X display named there");
    }
    return lines;
}

} // namespace hx::io
