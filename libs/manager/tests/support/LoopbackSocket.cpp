#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

namespace {

void sendAll(const sockaddr_in& address, const std::string& bytes)
{
    const int out = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(out, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(out, bytes.data() + sent, bytes.size() - sent, 0);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
    }
    ::close(out);
}

// Accepts one connection and reads it to its end; the seconds run from the acceptance.
LoopbackTransfer receiveAll(int listener)
{
    std::string buffer(1 << 20, '\0');
    LoopbackTransfer transfer;
    const int in = ::accept(listener, nullptr, nullptr);
    if (in < 0)
        return transfer;
    const auto start = std::chrono::steady_clock::now();
    for (ssize_t n; (n = ::recv(in, buffer.data(), buffer.size(), 0)) > 0;)
        transfer.bytes += static_cast<uint64_t>(n);
    transfer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(in);
    return transfer;
}

} // namespace

uint64_t transferOverLoopback(const std::string& bytes)
{
    sockaddr_in address;
    const int listener = listenOnLoopback(1, address);
    if (listener < 0)
        return 0;
    std::thread sender([&] { sendAll(address, bytes); });
    const uint64_t done = receiveAll(listener).bytes;
    sender.join();
    ::close(listener);
    return done;
}

LoopbackTransfer transferOverLoopbackFromChildProcess(const std::string& bytes)
{
    sockaddr_in address;
    const int listener = listenOnLoopback(1, address);
    if (listener < 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        // System calls only: the other threads of the parent did not come along.
        sendAll(address, bytes);
        ::_exit(0);
    }
    const LoopbackTransfer transfer = child > 0 ? receiveAll(listener) : LoopbackTransfer{};
    ::close(listener);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return transfer;
}

} // namespace test_support
