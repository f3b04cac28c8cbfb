#include "threading/unix/UnixTools.h"
#include "log/FullLog.h"

#include "delegate/QueuedCalls.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/WriteAll.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "time/Clock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::threading::unix_tools {

namespace {

constexpr unsigned int kPollPauseMs = 10;

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool onThread(const SmartPtr<ThreadInfo>& target)
{
    return target && pthread_equal(target->GetSystemId(), pthread_self());
}

void deliver(const SmartPtr<ThreadInfo>& target, const boost::function<void(ErrorID)>& done, ErrorID code)
{
    post2thread(target, SmartPtr<delegate::Foo_w_ArgsBase>(delegate::bind_w_args(done, code)));
}

} // namespace

ErrorID generateTemporaryWithGivenContent(char* pattern, const void* data, size_t length)
{
    const std::string requested = pattern;
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
        FullLog{LogError}.site("libs/manager/src/threading/unix/UnixTools", __LINE__)
            << "Could not generate file with pattern " << requested << std::endl;
        return hx_CouldNotCreateFile;
    }
    const bool written = hx::io::writeAll(fd, static_cast<const char*>(data), length);
    if (::close(fd) != 0 || !written) {
        ::unlink(pattern);
        return hx_CouldNotWriteFile;
    }
    return NoError;
}

ErrorID randomFilename(const std::string& pattern, std::string& path)
{
    std::string folder = pattern;
    if (!hx::io::OwnFolders::makeTemporary(folder)) {
        FullLog{LogError}.site("libs/manager/src/threading/unix/UnixTools", __LINE__)
            << "Could not generate temporary file with pattern " << pattern << std::endl;
        return hx_CouldNotCreateFile;
    }
    path = folder + "/" + folder.substr(folder.rfind('/') + 1);
    return NoError;
}

int findNextIpv4ListeningPort(int first, int end, int* socketError)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketError)
        *socketError = fd < 0 ? errno : 0;
    if (fd < 0)
        return -1;
    // As a server binds: a port whose last connections still wait out their end in
    // TIME_WAIT is free for it.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    int found = -1;
    for (int port = std::max(first, 1); port < end && port <= 65535; ++port) {
        const sockaddr_in address = loopback(port);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            found = port;
            break;
        }
    }
    ::close(fd);
    return found;
}

bool socketExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool ipv4ListenerExists(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void waitUntilNotAsync(const SmartPtr<ThreadInfo>& target, const boost::function<void(ErrorID*)>& probe,
                       ErrorID awaited, unsigned long deadline, const boost::function<void(ErrorID)>& done)
{
    if (!onThread(target)) {
        post2thread(target, delegate::makeFunctorBox([=] { waitUntilNotAsync(target, probe, awaited, deadline, done); }));
        return;
    }
    ErrorID code = hx_Quit;
    probe(&code);
    if (code != awaited) {
        deliver(target, done, code);
    } else if (time::time_ms() < deadline) {
        // The pause is a bounded wait on a pool thread: the target thread stays free.
        post2pool(delegate::makeFunctorBox([=] {
            Sleep(kPollPauseMs);
            waitUntilNotAsync(target, probe, awaited, deadline, done);
        }));
    } else {
        deliver(target, done, sl_TimeOut);
    }
}

} // namespace hx::threading::unix_tools
