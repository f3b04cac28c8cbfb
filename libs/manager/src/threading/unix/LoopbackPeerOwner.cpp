#include "threading/unix/UnixTools.h"

#include "threading/unix/TcpSocketDiagnostics.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace hx::threading::unix_tools {

namespace {

// The families a peer's socket on this computer may be kept under: an IPv4 socket, or an IPv6
// (dual-stack) one connected to the v4-mapped form of 127.0.0.1, which the kernel keeps among its
// IPv6 sockets and writes with the mapped addresses.
constexpr uint8_t cPeerFamilies[] = {AF_INET, AF_INET6};

// An IPv4 address as a socket of the family holds it, in the four words of the kernel's socket
// ids: the first word of an IPv4 socket's, the last of an IPv6 socket's v4-mapped one.
void placeAddress(uint32_t (&words)[4], in_addr_t address, uint8_t family)
{
    if (family == AF_INET6) {
        words[2] = htonl(0xffff);
        words[3] = address;
    } else {
        words[0] = address;
    }
}

// The id of the socket whose own address is own and whose far end is far, as the kernel writes
// it for a socket of the family.
inet_diag_sockid socketId(const sockaddr_in& own, const sockaddr_in& far, uint8_t family)
{
    inet_diag_sockid id{};
    placeAddress(id.idiag_src, own.sin_addr.s_addr, family);
    id.idiag_sport = own.sin_port;
    placeAddress(id.idiag_dst, far.sin_addr.s_addr, family);
    id.idiag_dport = far.sin_port;
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return id;
}

bool sameEnds(const inet_diag_sockid& a, const inet_diag_sockid& b)
{
    return a.idiag_sport == b.idiag_sport && a.idiag_dport == b.idiag_dport &&
           std::equal(std::begin(a.idiag_src), std::end(a.idiag_src), std::begin(b.idiag_src)) &&
           std::equal(std::begin(a.idiag_dst), std::end(a.idiag_dst), std::begin(b.idiag_dst));
}

// The owner in the kernel's answer to the exact lookup of the peer's socket; none when the
// kernel answers with an error (no such socket) or not at all, and none for a socket no process
// holds any more (closed by its owner, waiting out its end): the kernel shows such a one as
// root's. The kernel may answer with a socket of either family; its addresses are compared in
// that family's form.
std::optional<uid_t> receivedSocketOwner(int channel, const sockaddr_in& peer, const sockaddr_in& local)
{
    alignas(nlmsghdr) char buffer[8192];
    ssize_t length;
    do
        length = ::recv(channel, buffer, sizeof buffer, 0);
    while (length < 0 && errno == EINTR);
    const auto* message = reinterpret_cast<const nlmsghdr*>(buffer);
    if (length <= 0 || !NLMSG_OK(message, length) || message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
    const uint8_t family = socket->idiag_family;
    if ((family != AF_INET && family != AF_INET6) || !sameEnds(socket->id, socketId(peer, local, family)) ||
        socket->idiag_inode == 0)
        return std::nullopt;
    return socket->idiag_uid;
}

// The peer's socket is the one whose own address is the peer's and whose far end is ours.
std::optional<uid_t> diagnosedPeerOwner(const sockaddr_in& peer, const sockaddr_in& local, uint8_t family)
{
    inet_diag_req_v2 request{};
    request.sdiag_family = family;
    request.idiag_states = ~0u;
    request.id = socketId(peer, local, family);
    const int channel = askTcpSocketDiagnostics(request, NLM_F_REQUEST);
    if (channel < 0)
        return std::nullopt;
    const std::optional<uid_t> owner = receivedSocketOwner(channel, peer, local);
    ::close(channel);
    return owner;
}

// "<address>:<port>" as /proc/net/tcp and /proc/net/tcp6 write it for a socket of the family:
// each of the address's words in the host's byte order, the port in its value, all in
// hexadecimal.
std::string tabledAddress(const sockaddr_in& address, uint8_t family)
{
    uint32_t words[4] = {};
    placeAddress(words, address.sin_addr.s_addr, family);
    char text[48];
    if (family == AF_INET6)
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", static_cast<unsigned>(words[0]),
                      static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]),
                      static_cast<unsigned>(words[3]), static_cast<unsigned>(ntohs(address.sin_port)));
    else
        std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(words[0]),
                      static_cast<unsigned>(ntohs(address.sin_port)));
    return text;
}

// The same read from the family's table, for a kernel without socket diagnostics.
std::optional<uid_t> tabledPeerOwner(const sockaddr_in& peer, const sockaddr_in& local, uint8_t family)
{
    const std::string peerText = tabledAddress(peer, family), localText = tabledAddress(local, family);
    std::ifstream table(family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, own, far, state, queues, timer, retransmits, timeout, inode;
        uid_t uid = 0;
        if ((fields >> slot >> own >> far >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode) &&
            own == peerText && far == localText)
            return inode == "0" ? std::nullopt : std::optional<uid_t>(uid);
    }
    return std::nullopt;
}

} // namespace

std::optional<uid_t> loopbackPeerOwner(const sockaddr_in& peer, const sockaddr_in& local)
{
    for (const uint8_t family : cPeerFamilies)
        if (std::optional<uid_t> owner = diagnosedPeerOwner(peer, local, family))
            return owner;
    for (const uint8_t family : cPeerFamilies)
        if (std::optional<uid_t> owner = tabledPeerOwner(peer, local, family))
            return owner;
    return std::nullopt;
}

} // namespace hx::threading::unix_tools
