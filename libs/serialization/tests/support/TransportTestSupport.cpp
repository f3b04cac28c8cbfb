/*
 * Puts a `TcpIpLayer` on one end of a connected socket pair and leaves the other end to the test
 * as a plain descriptor. The sockets are made on the calling thread, the layers on the network
 * thread. `RecordingTop` notes what the layer reports, and the two wait functions poll until an
 * expected effect shows.
 */
#include "support/TransportTestSupport.h"

#include <boost/asio/post.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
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

bool runQueueUntil(const boost::function<bool()>& condition)
{
    hx::threading::ThreadObj& self = *hx::threading::ThreadObj::currentThreadObj();
    return waitUntil([&] {
        // Runs at most one queued call per poll, ahead of the condition, so its effect counts in
        // the same round.
        if (const hx::threading::ThreadObj::Call call = self.popNextFunc())
            self.exec(call);
        return condition();
    });
}

void RecordingTop::onReadable()
{
    const uint32_t buffered = static_cast<sl::TcpIpLayer*>(lowerLayer())->bytesAvailable();
    // The buffered total grows as long as nothing reads from the layer, so the difference is the
    // new chunk: totals of 100 and then 150 record 100 and 50.
    chunks.push_back(buffered - mSeen);
    mSeen = buffered;
}

void RecordingTop::onClose(hx::ErrorID reason)
{
    closeReasons.push_back(reason);
    // A promise can be fulfilled only once; later reasons are just listed.
    if (closeReasons.size() == 1)
        closed.set_value(reason);
}

namespace {

// The layer's end takes the first socket, the peer is the second.
LayerOverPeer makeLayerOverPair(TestFactory& factory, const int (&pair)[2])
{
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

// A connected loopback TCP pair: the accepted end first, the connecting end second.
bool tcpPair(int (&pair)[2])
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const auto* any = reinterpret_cast<sockaddr*>(&address);
    // Binding to port 0 lets the system choose a free port. `getsockname` writes it back into
    // `address`, which `any` points to, so the `connect` below reaches this listener.
    bool made = listener >= 0 && bind(listener, any, length) == 0 && listen(listener, 1) == 0 &&
                getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    pair[1] = made ? socket(AF_INET, SOCK_STREAM, 0) : -1;
    // Connecting before accepting works on one thread because the listen backlog completes the
    // connection.
    made = made && pair[1] >= 0 && connect(pair[1], any, length) == 0;
    pair[0] = made ? accept(listener, nullptr, nullptr) : -1;
    if (listener >= 0)
        ::close(listener);
    if (pair[0] >= 0)
        return true;
    if (pair[1] >= 0)
        ::close(pair[1]);
    return false;
}

} // namespace

LayerOverPeer makeLayerOverSeqPacketPeer(TestFactory& factory)
{
    // Sequenced packets keep their boundaries, so `drainRecords` can tell the layer's separate
    // sends apart.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0)
        return {};
    return makeLayerOverPair(factory, pair);
}

LayerOverPeer makeLayerOverTcpPeer(TestFactory& factory)
{
    int pair[2];
    if (!tcpPair(pair))
        return {};
    return makeLayerOverPair(factory, pair);
}

std::vector<size_t> drainRecords(int peer)
{
    std::vector<size_t> records;
    char buffer[65536];
    for (;;) {
        // Never blocks: an empty queue, a closed peer or an error all end the list. A record
        // beyond 65536 bytes counts as 65536.
        const ssize_t n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return records;
        records.push_back(static_cast<size_t>(n));
    }
}

} // namespace test_support
