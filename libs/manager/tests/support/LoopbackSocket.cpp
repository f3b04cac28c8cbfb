#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace test_support {

int bindToLoopback(sockaddr_in& address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

int listenOnLoopback(int backlog, sockaddr_in& address)
{
    const int fd = bindToLoopback(address);
    if (fd >= 0 && ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint64_t transferOverLoopback(const std::string& bytes)
{
    sockaddr_in address;
    const int listener = listenOnLoopback(1, address);
    if (listener < 0)
        return 0;
    std::thread sender([&] {
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            for (size_t sent = 0; sent < bytes.size();) {
                const ssize_t n = ::send(out, bytes.data() + sent, bytes.size() - sent, 0);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
        }
        ::close(out);
    });
    uint64_t done = 0;
    const int in = ::accept(listener, nullptr, nullptr);
    std::string buffer(1 << 20, '\0');
    for (ssize_t n; in >= 0 && (n = ::recv(in, buffer.data(), buffer.size(), 0)) > 0;)
        done += static_cast<uint64_t>(n);
    if (in >= 0)
        ::close(in);
    sender.join();
    ::close(listener);
    return done;
}

} // namespace test_support
