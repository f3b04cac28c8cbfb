#include "threading/unix/UnixTools.h"

#include "threading/unix/TcpSocketDiagnostics.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace hx::threading::unix_tools {

namespace {

constexpr uint32_t cLoopback = 0x7f000001;

// The listeners of the port among the answers to a dump of the listening sockets, read up to its
// end; none when it breaks off or reports an error.
std::optional<std::set<std::string>> receivedListenerInodes(int channel, int port)
{
    std::set<std::string> inodes;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        ssize_t length = ::recv(channel, buffer, sizeof buffer, 0);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return std::nullopt;
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type == NLMSG_DONE)
                return inodes;
            if (message->nlmsg_type == NLMSG_ERROR || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return std::nullopt;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            const uint32_t address = ntohl(socket->id.idiag_src[0]);
            if (ntohs(socket->id.idiag_sport) == port && (address == cLoopback || address == INADDR_ANY) &&
                socket->idiag_inode != 0)
                inodes.insert(std::to_string(socket->idiag_inode));
        }
    }
}

// The socket inodes of the IPv4 TCP listeners on the port, bound to 127.0.0.1 or to every
// address, asked from the kernel's socket diagnostics. Only the listening sockets are walked,
// where /proc/net/tcp walks every bucket of the established table, which takes milliseconds on
// a large machine. None when the kernel does not answer.
std::optional<std::set<std::string>> diagnosedListenerInodes(int port)
{
    inet_diag_req_v2 request{};
    request.sdiag_family = AF_INET;
    request.idiag_states = 1u << TCP_LISTEN;
    const int channel = askTcpSocketDiagnostics(request, NLM_F_REQUEST | NLM_F_DUMP);
    if (channel < 0)
        return std::nullopt;
    const std::optional<std::set<std::string>> inodes = receivedListenerInodes(channel, port);
    ::close(channel);
    return inodes;
}

// The same read from /proc/net/tcp (both written in hexadecimal, the address in the host's
// byte order), for a kernel without socket diagnostics.
std::set<std::string> tabledListenerInodes(int port)
{
    std::ostringstream portText;
    portText << std::uppercase << std::hex;
    portText.width(4);
    portText.fill('0');
    portText << port;
    const std::set<std::string> addresses{"0100007F:" + portText.str(), "00000000:" + portText.str()};
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" && addresses.count(local) && inode != "0")
            inodes.insert(inode);
    }
    return inodes;
}

std::set<std::string> listenerInodes(int port)
{
    if (std::optional<std::set<std::string>> inodes = diagnosedListenerInodes(port))
        return *inodes;
    return tabledListenerInodes(port);
}

// The numeric entries of a folder of /proc: process ids, or a process's thread ids.
std::vector<long> numberedEntries(const std::string& path)
{
    std::vector<long> ids;
    if (DIR* folder = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            char* end = nullptr;
            const long id = std::strtol(entry->d_name, &end, 10);
            if (id > 0 && end && *end == '\0')
                ids.push_back(id);
        }
        ::closedir(folder);
    }
    return ids;
}

std::vector<long> processIds()
{
    return numberedEntries("/proc");
}

// The children the kernel lists for each thread of the process; none where it keeps no such
// list.
std::vector<long> listedChildren(long id)
{
    const std::string tasks = "/proc/" + std::to_string(id) + "/task/";
    std::vector<long> children;
    for (long thread : numberedEntries(tasks)) {
        std::ifstream list(tasks + std::to_string(thread) + "/children");
        long child = 0;
        while (list >> child)
            children.push_back(child);
    }
    return children;
}

// The parent's id from /proc/<id>/stat; the name before it may hold blanks and brackets, so
// the fields are read after its last ')'. 0 when the process is gone.
long parentOf(long id)
{
    std::string text;
    try {
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // The stream throws when the process ends between opening and reading (ESRCH).
        return 0;
    }
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long parent = 0;
    fields >> state >> parent;
    return parent;
}

// Children by their parent: each process's parent costs a read of a /proc entry.
using ChildrenOf = std::multimap<long, long>;

void addChildren(const std::vector<long>& processes, ChildrenOf& children)
{
    for (long id : processes)
        children.emplace(parentOf(id), id);
}

// The root and those of the known processes that descend from it.
std::set<long> processTree(long root, const ChildrenOf& children)
{
    std::set<long> tree{root};
    std::vector<long> open{root};
    while (!open.empty()) {
        const long parent = open.back();
        open.pop_back();
        const auto range = children.equal_range(parent);
        for (auto child = range.first; child != range.second; ++child)
            if (tree.insert(child->second).second)
                open.push_back(child->second);
    }
    return tree;
}

bool holdsSocket(long id, const std::set<std::string>& inodes)
{
    const std::string folderPath = "/proc/" + std::to_string(id) + "/fd";
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        char target[64] = {};
        const std::string link = folderPath + "/" + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        const std::string text(target, length > 0 ? static_cast<size_t>(length) : 0);
        // "socket:[<inode>]"
        if (text.size() > 9 && text.compare(0, 8, "socket:[") == 0 && inodes.count(text.substr(8, text.size() - 9))) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

// Whether a process of the tree holds the socket; those in `looked` are not looked at again,
// and those looked at now join them.
bool treeHoldsSocket(long root, const ChildrenOf& children, const std::set<std::string>& inodes, std::set<long>& looked)
{
    for (long id : processTree(root, children))
        if (looked.insert(id).second && holdsSocket(id, inodes))
            return true;
    return false;
}

// Whether a process of the tree the kernel lists from the root down holds the socket: a few
// reads, where the parents of every process on a busy computer take a millisecond or more.
// Those looked at join `looked`.
bool listedTreeHoldsSocket(long root, const std::set<std::string>& inodes, std::set<long>& looked)
{
    std::vector<long> open{root};
    while (!open.empty()) {
        const long id = open.back();
        open.pop_back();
        if (!looked.insert(id).second)
            continue;
        if (holdsSocket(id, inodes))
            return true;
        const std::vector<long> children = listedChildren(id);
        open.insert(open.end(), children.begin(), children.end());
    }
    return false;
}

} // namespace

ListenerOwner ipv4ListenerOwner(int port, long rootProcess)
{
    const std::set<std::string> inodes = listenerInodes(port);
    if (inodes.empty())
        return ListenerOwner::Nobody;
    if (rootProcess > 0) {
        std::set<long> looked;
        if (listedTreeHoldsSocket(rootProcess, inodes, looked))
            return ListenerOwner::ProcessTree;
        // A kernel without these lists, or a list that changed while it was read, is made up for
        // by each process's parent.
        // Ids are handed out in rising order and a child is made after its parent, so until
        // the ids wrap round the whole tree has larger ids than its root: those few are read
        // first, and the older processes only when the younger ones do not hold the listener.
        std::vector<long> younger, older;
        for (long id : processIds())
            (id > rootProcess ? younger : older).push_back(id);
        ChildrenOf children;
        addChildren(younger, children);
        if (treeHoldsSocket(rootProcess, children, inodes, looked))
            return ListenerOwner::ProcessTree;
        addChildren(older, children);
        if (treeHoldsSocket(rootProcess, children, inodes, looked))
            return ListenerOwner::ProcessTree;
    }
    return ListenerOwner::Other;
}

} // namespace hx::threading::unix_tools
