#include "io/unix/InheritedBuses.h"

#include "log/PrintableText.h"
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

// The user that listens at the socket, by the credentials the kernel keeps of its listener;
// none when it does not answer now. Not blocking: a stuck listener does not hold the start, and
// one whose queue is full is not reached.
std::optional<uid_t> listenerAt(const sockaddr_un& address, socklen_t length)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<uid_t> listener;
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        listener = credentials.uid;
    ::close(fd);
    return listener;
}

// The socket named by its path or, after a zero byte, by an abstract name.
std::optional<socklen_t> unixSocketAddressOf(const std::string& name, bool abstract, sockaddr_un& socket)
{
    const std::size_t offset = abstract ? 1 : 0;
    if (name.empty() || offset + name.size() >= sizeof socket.sun_path)
        return std::nullopt;
    std::memset(&socket, 0, sizeof socket);
    socket.sun_family = AF_UNIX;
    std::memcpy(socket.sun_path + offset, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (offset ? 0 : 1));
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
        return name ? unixSocketAddressOf(*name, key == "abstract", socket) : std::nullopt;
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
        return printableText(address) + " is of a transport whose listener cannot be told";
    // One that does not answer now (none there yet, its queue full) may be another user's when
    // the connection is made a moment later; this user's own bus answers from his session's start.
    const std::optional<uid_t> listener = busListener(address);
    if (!listener)
        return "the bus at " + printableText(address) + " did not answer";
    if (isTrustedListener(*listener))
        return std::nullopt;
    return "the bus at " + printableText(address) + " is user " + std::to_string(*listener) + "'s";
}

// The listener of the first socket that answers of those the ICE library tries for a network id
// of the local or unix transport, in its order: "@" before an abstract name, and for a local one
// a path's abstract twin before the file.
std::optional<uid_t> iceListener(const std::string& transport, const std::string& name)
{
    const bool abstractOnly = name.compare(0, 1, "@") == 0;
    const std::string socketName = abstractOnly ? name.substr(1) : name;
    sockaddr_un address {};
    std::optional<socklen_t> length;
    if ((abstractOnly || transport == "local") && (length = unixSocketAddressOf(socketName, true, address)))
        if (const std::optional<uid_t> listener = listenerAt(address, *length))
            return listener;
    if (!abstractOnly && (length = unixSocketAddressOf(socketName, false, address)))
        return listenerAt(address, *length);
    return std::nullopt;
}

// Why the session manager at an ICE network id ("transport/host:address") is not used; none when
// it may be. A tcp one is kept, as a tcp bus is.
std::optional<std::string> sessionManagerRefusalOf(const std::string& id)
{
    const std::size_t slash = id.find('/');
    const std::size_t colon = slash == std::string::npos ? slash : id.find(':', slash);
    const std::string transport = id.substr(0, slash);
    if (transport == "tcp" || transport == "inet" || transport == "inet6")
        return std::nullopt;
    if (colon == std::string::npos || (transport != "local" && transport != "unix"))
        return printableText(id) + " is of a transport whose listener cannot be told";
    const std::optional<uid_t> listener = iceListener(transport, id.substr(colon + 1));
    if (!listener)
        return "the session manager at " + printableText(id) + " did not answer";
    if (isTrustedListener(*listener))
        return std::nullopt;
    return "the session manager at " + printableText(id) + " is user " + std::to_string(*listener) + "'s";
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
    return length ? listenerAt(socketAddress, *length) : std::nullopt;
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

std::optional<std::string> dropSessionManagerOfOthers()
{
    const char* value = std::getenv("SESSION_MANAGER");
    if (!value)
        return std::nullopt;
    for (const std::string& id : tools::splitAt(value, ','))
        if (const std::optional<std::string> refusal = sessionManagerRefusalOf(id)) {
            ::unsetenv("SESSION_MANAGER");
            return "SESSION_MANAGER is not used: " + *refusal;
        }
    return std::nullopt;
}

} // namespace hx::io
