// Bulk transfer over loopback through two TCP-layer stacks built by endpoint factories, beside
// the same transfer between raw asio sockets on one io thread. Each iteration moves 16 MiB
// both ways of measuring; the counter "stack_to_raw" is the stacks' time over the raw time.
#include "transport/Channels/TcpIpLayer.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include "support/RawLoopbackPair.h"

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kTotal = 16u << 20;
constexpr uint32_t kWriteSize = 64u << 10;

using Clock = std::chrono::steady_clock;

// A top layer that drops what arrives and tells when the whole transfer is in.
class Sink : public sl::TransportLayer {
public:
    void expect(uint64_t bytes, std::promise<void>* done)
    {
        mWanted = mReceived + bytes;
        mDone = done;
    }
    void onReadable() override
    {
        hx::mem::MemoryAtomList got;
        readAll(&got);
        mReceived += got.length();
        if (mDone && mReceived >= mWanted) {
            mDone->set_value();
            mDone = nullptr;
        }
    }
    void onClose(hx::ErrorID) override {}

private:
    uint64_t mReceived = 0;
    uint64_t mWanted = 0;
    std::promise<void>* mDone = nullptr;
};

// A factory that builds and opens a sink stack on every socket it connects or accepts.
class SinkFactory : public sl::TransportEndpointFactoryBase {
public:
    std::future<SmartPtr<Sink>> accepted;

    int listenOnLoopback()
    {
        auto stack = std::make_shared<std::promise<SmartPtr<Sink>>>();
        accepted = stack->get_future();
        std::promise<int> port;
        startListening(
            sl::Url("127.0.0.1", 0), [stack](sl::TcpSocket* socket) { stack->set_value(open(socket, true)); },
            [&port](const sl::Url& url) { port.set_value(url.getPortAsInt()); }, {});
        return port.get_future().get(); // the listening callback falls back to the network thread
    }
    std::future<SmartPtr<Sink>> connectTo(int port)
    {
        auto stack = std::make_shared<std::promise<SmartPtr<Sink>>>();
        tryCreateTcpIpConnector().connect(
            sl::Url("127.0.0.1", static_cast<unsigned>(port)),
            [stack](sl::TcpSocket* socket) { stack->set_value(open(socket, false)); }, {});
        return stack->get_future();
    }

private:
    static SmartPtr<Sink> open(sl::TcpSocket* socket, bool server)
    {
        SmartPtr<Sink> top(new Sink);
        top->append(new sl::TcpIpLayer(socket));
        if (server)
            top->accept({}, {});
        else
            top->connect({}, {});
        return top;
    }
};

double stackSeconds(SinkFactory& server, SinkFactory& client, Sink& receiver, Sink& sender,
                    const hx::mem::MemoryAtomList& block)
{
    std::promise<void> done;
    const auto start = Clock::now();
    server.runOnNetworkThread([&] { receiver.expect(kTotal, &done); });
    client.runOnNetworkThread([&] {
        for (uint32_t sent = 0; sent < kTotal; sent += kWriteSize)
            sender.write(block, {});
    });
    done.get_future().wait();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_BulkTransferStacksBesideRawAsio(benchmark::State& state)
{
    SmartPtr<SinkFactory> server(new SinkFactory), client(new SinkFactory);
    const int port = server->listenOnLoopback();
    SmartPtr<Sink> sender = client->connectTo(port).get();
    SmartPtr<Sink> receiver = server->accepted.get();
    const std::vector<char> bytes(kWriteSize, 'x');
    const hx::mem::MemoryAtomList block(bytes.data(), kWriteSize);
    bench_support::RawLoopbackPair raw(kTotal);

    double stackTotal = 0, rawTotal = 0;
    for (auto _ : state) {
        const double stack = stackSeconds(*server, *client, *receiver, *sender, block);
        rawTotal += raw.seconds();
        stackTotal += stack;
        state.SetIterationTime(stack);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
    state.counters["raw_MiB_per_s"] = state.iterations() * (kTotal / 1048576.0) / rawTotal;
    state.counters["stack_to_raw"] = stackTotal / rawTotal;

    client->runOnNetworkThread([&] { sender.reset(); });
    server->runOnNetworkThread([&] { receiver.reset(); });
}

} // namespace

BENCHMARK(BM_BulkTransferStacksBesideRawAsio)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
