#include "threading/unix/UnixTools.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace hx::threading::unix_tools {

namespace {

// The socket inodes of the IPv4 TCP listeners on the port, bound to 127.0.0.1 or to every
// address (/proc/net/tcp writes both in hexadecimal, the address in the host's byte order).
std::set<std::string> listenerInodes(int port)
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

std::vector<long> processIds()
{
    std::vector<long> ids;
    if (DIR* folder = ::opendir("/proc")) {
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

std::set<long> processTree(long root)
{
    std::multimap<long, long> children;
    for (long id : processIds())
        children.emplace(parentOf(id), id);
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

} // namespace

ListenerOwner ipv4ListenerOwner(int port, long rootProcess)
{
    const std::set<std::string> inodes = listenerInodes(port);
    if (inodes.empty())
        return ListenerOwner::Nobody;
    if (rootProcess > 0)
        for (long id : processTree(rootProcess))
            if (holdsSocket(id, inodes))
                return ListenerOwner::ProcessTree;
    return ListenerOwner::Other;
}

} // namespace hx::threading::unix_tools
