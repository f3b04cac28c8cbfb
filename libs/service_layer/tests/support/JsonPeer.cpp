#include "support/JsonPeer.h"

#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace test_support {

JsonPeer::JsonPeer()
{
    sockaddr_in address;
    mListener = listenOnLoopback(16, address);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { serve(); });
}

JsonPeer::~JsonPeer()
{
    mStop = true;
    mThread.join();
    for (Connection& connection : mConnections)
        if (connection.fd >= 0)
            ::close(connection.fd);
    ::close(mListener);
}

void JsonPeer::serve()
{
    while (!mStop) {
        std::vector<pollfd> watched{{mListener, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> hold(mLock);
            for (const Connection& connection : mConnections)
                watched.push_back({connection.peerClosed ? -1 : connection.fd, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), 10) <= 0)
            continue;
        std::lock_guard<std::mutex> hold(mLock);
        if (watched[0].revents & POLLIN) {
            Connection accepted;
            accepted.fd = ::accept(mListener, nullptr, nullptr);
            mConnections.push_back(accepted);
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Connection& connection = mConnections[i - 1];
            char buffer[65536];
            const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                connection.peerClosed = true;
                continue;
            }
            connection.pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = connection.pending.find('\n')) != std::string::npos;) {
                connection.lines.push_back(connection.pending.substr(0, end));
                connection.pending.erase(0, end + 1);
            }
        }
        mChanged.notify_all();
    }
}

bool JsonPeer::waitFor(const std::function<bool()>& condition)
{
    std::unique_lock<std::mutex> hold(mLock);
    return mChanged.wait_for(hold, std::chrono::seconds(5), condition);
}

bool JsonPeer::waitForConnections(size_t count)
{
    return waitFor([&] { return mConnections.size() >= count; });
}

bool JsonPeer::waitForLines(size_t index, size_t count)
{
    return waitFor([&] { return index < mConnections.size() && mConnections[index].lines.size() >= count; });
}

std::vector<std::string> JsonPeer::lines(size_t index)
{
    std::lock_guard<std::mutex> hold(mLock);
    return index < mConnections.size() ? mConnections[index].lines : std::vector<std::string>();
}

void JsonPeer::send(size_t index, const std::string& bytes)
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(mLock);
        fd = mConnections.at(index).fd;
    }
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void JsonPeer::close(size_t index)
{
    std::lock_guard<std::mutex> hold(mLock);
    ::shutdown(mConnections.at(index).fd, SHUT_RDWR);
}

bool JsonPeer::waitForPeerClose(size_t index)
{
    return waitFor([&] { return index < mConnections.size() && mConnections[index].peerClosed; });
}

} // namespace test_support
