// A session bus address as the environment hands it on, "@OWN@" in it standing for the name of
// a bus socket this process listens at itself (so that kept addresses are reached too). The
// address is kept unchanged or dropped with one log line, never changed; when kept, each of its
// entries is a tcp one, "disabled:" or one whose listener is this user or root.
#include "FuzzVariable.h"
#include "io/unix/InheritedBuses.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

struct OwnBus {
    std::string name;
    int listener;
};

// A socket this process listens at, by an abstract name.
const OwnBus& ownBus()
{
    static const OwnBus bus = [] {
        const std::string chosen = "melko-fuzz-bus-" + std::to_string(::getpid());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, chosen.data(), chosen.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + chosen.size())) != 0 ||
            ::listen(fd, SOMAXCONN) != 0)
            std::abort();
        return OwnBus {chosen, fd}; // the socket lives as long as the process
    }();
    return bus;
}

const std::string& ownBusName() { return ownBus().name; }

// The connections the checks made, taken off the listener's queue so that it never fills.
void acceptWaitingConnections()
{
    for (int connection; (connection = ::accept4(ownBus().listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        ::close(connection);
}

std::string withOwnBus(std::string text)
{
    const std::string placeholder = "@OWN@";
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + ownBusName().size()))
        text.replace(at, placeholder.size(), ownBusName());
    return text;
}

bool isTrustedEntry(const std::string& entry)
{
    if (entry == "disabled:" || entry.compare(0, 4, "tcp:") == 0)
        return true;
    const std::optional<uid_t> listener = hx::io::busListener(entry);
    return listener && (*listener == ::geteuid() || *listener == 0);
}

bool allEntriesTrusted(const std::string& address)
{
    for (std::size_t begin = 0;;) {
        const std::size_t end = address.find(';', begin);
        if (!isTrustedEntry(address.substr(begin, end == std::string::npos ? std::string::npos : end - begin)))
            return false;
        if (end == std::string::npos)
            return true;
        begin = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string address = withOwnBus(std::string(reinterpret_cast<const char*>(data), size));
    if (address.find('\0') != std::string::npos)
        return 0;
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    static FuzzVariable sessionBus("DBUS_SESSION_BUS_ADDRESS");
    sessionBus.set(address);
    acceptWaitingConnections();
    const std::vector<std::string> lines = hx::io::dropBusesOfOthers();
    acceptWaitingConnections();
    const char* kept = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (lines.size() != (kept ? 0u : 1u) || (kept && (address != kept || !allEntriesTrusted(address))))
        std::abort();
    return 0;
}
