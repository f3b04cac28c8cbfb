#include "support/TransportTestSupport.h"

#include <boost/asio/post.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace test_support {

bool waitUntil(const boost::function<bool()>& condition)
{
    // Generous: sanitizer builds under a parallel test run can take seconds for a loopback connect.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void RecordingTop::onReadable()
{
    const uint32_t buffered = static_cast<sl::TcpIpLayer*>(lowerLayer())->bytesAvailable();
    chunks.push_back(buffered - mSeen);
    mSeen = buffered;
}

void RecordingTop::onClose(hx::ErrorID reason)
{
    closeReasons.push_back(reason);
    if (closeReasons.size() == 1)
        closed.set_value(reason);
}

LayerOverPeer makeLayerOverSeqPacketPeer(TestFactory& factory)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0)
        return {};
    LayerOverPeer built;
    built.peer = pair[1];
    factory.runOnNetworkThread([&] {
        auto* socket = new sl::TcpSocket(factory.ioService());
        socket->assign(boost::asio::ip::tcp::v4(), pair[0]);
        built.top = new RecordingTop;
        built.layer = new sl::TcpIpLayer(socket);
        built.top->append(built.layer);
    });
    return built;
}

std::vector<size_t> drainRecords(int peer)
{
    std::vector<size_t> records;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return records;
        records.push_back(static_cast<size_t>(n));
    }
}

} // namespace test_support
