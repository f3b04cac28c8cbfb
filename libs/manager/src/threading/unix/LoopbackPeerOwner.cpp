#include "threading/unix/UnixTools.h"

#include "threading/unix/TcpSocketDiagnostics.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace hx::threading::unix_tools {

namespace {

// The owner in the kernel's answer to the exact lookup of one socket; none when the kernel
// answers with an error (no such socket) or not at all, and none for a socket no process holds
// any more (closed by its owner, waiting out its end): the kernel shows such a one as root's.
std::optional<uid_t> receivedSocketOwner(int channel, const inet_diag_sockid& asked)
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
    if (socket->id.idiag_sport != asked.idiag_sport || socket->id.idiag_dport != asked.idiag_dport ||
        socket->id.idiag_src[0] != asked.idiag_src[0] || socket->id.idiag_dst[0] != asked.idiag_dst[0] ||
        socket->idiag_inode == 0)
        return std::nullopt;
    return socket->idiag_uid;
}

// The peer's socket is the one whose own address is the peer's and whose far end is ours.
std::optional<uid_t> diagnosedPeerOwner(const sockaddr_in& peer, const sockaddr_in& local)
{
    inet_diag_req_v2 request{};
    request.idiag_states = ~0u;
    request.id.idiag_src[0] = peer.sin_addr.s_addr;
    request.id.idiag_sport = peer.sin_port;
    request.id.idiag_dst[0] = local.sin_addr.s_addr;
    request.id.idiag_dport = local.sin_port;
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    const int channel = askTcpSocketDiagnostics(request, NLM_F_REQUEST);
    if (channel < 0)
        return std::nullopt;
    const std::optional<uid_t> owner = receivedSocketOwner(channel, request.id);
    ::close(channel);
    return owner;
}

// "<address>:<port>" as /proc/net/tcp writes it: the address's four bytes as one word in the
// host's byte order, the port in its value, both in hexadecimal.
std::string tabledAddress(const sockaddr_in& address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(address.sin_port)));
    return text;
}

// The same read from /proc/net/tcp, for a kernel without socket diagnostics.
std::optional<uid_t> tabledPeerOwner(const sockaddr_in& peer, const sockaddr_in& local)
{
    const std::string peerText = tabledAddress(peer), localText = tabledAddress(local);
    std::ifstream table("/proc/net/tcp");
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
    if (std::optional<uid_t> owner = diagnosedPeerOwner(peer, local))
        return owner;
    return tabledPeerOwner(peer, local);
}

} // namespace hx::threading::unix_tools
