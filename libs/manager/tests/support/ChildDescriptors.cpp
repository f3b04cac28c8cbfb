#include "support/ChildDescriptors.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace test_support {

namespace {

// The numbers of the descriptors the process holds.
std::vector<int> descriptorsOf(long processId)
{
    std::vector<int> numbers;
    DIR* folder = ::opendir(("/proc/" + std::to_string(processId) + "/fd").c_str());
    if (!folder)
        return numbers;
    while (const dirent* entry = ::readdir(folder))
        if (entry->d_name[0] != '.')
            numbers.push_back(std::atoi(entry->d_name));
    ::closedir(folder);
    return numbers;
}

} // namespace

bool becomes(long processId, const std::string& name)
{
    const std::string link = "/proc/" + std::to_string(processId) + "/exe";
    const std::string ending = "/" + name;
    for (int tries = 0; tries < 500; ++tries) {
        char target[4096];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        const std::string path(target, length > 0 ? static_cast<size_t>(length) : 0);
        if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            return true;
        ::poll(nullptr, 0, 10);
    }
    return false;
}

bool holdsOnlyStandardStreams(long processId)
{
    for (int tries = 0; tries < 500; ++tries) {
        const std::vector<int> held = descriptorsOf(processId);
        if (std::all_of(held.begin(), held.end(), [](int fd) { return fd <= 2; }))
            return true;
        ::poll(nullptr, 0, 10);
    }
    return false;
}

int inheritableListener()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    return listener;
}

} // namespace test_support
