// JSON-RPC calls between two endpoints on loopback: calls per second with the median and 99th
// percentile round trip, straight over TCP and through OpenSSH's `ssh -D` (beside a bare
// request and echo through the same forwarding); and the time-out tick of an endpoint holding
// 10000 pending calls.
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "service/LocalConnectionService.h"

#include "e2e_support.h"
#include "support/LoopbackPeers.h"
#include "support/Worker.h"

#include <benchmark/benchmark.h>

#include <boost/scoped_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using service::middleware::Addr;
using service::middleware::JSON_ChannelFactory;
using service::middleware::RpcEndpointOverTransportLayer;

namespace {

// A network service that stands for a SOCKS5 proxy at a given port, always up.
class ProxyNetwork : public service::LocalConnectionService {
public:
    explicit ProxyNetwork(unsigned short port) : mPort(port) {}
    sl::Url localSocks5_IP() const override { return sl::Url("127.0.0.1", mPort); }

private:
    unsigned short mPort;
};

// Hands out one channel per accepted peer, as the answering side of the benchmark.
class ListeningFactory : public JSON_ChannelFactory {
public:
    explicit ListeningFactory(unsigned short port) : mBuilder(new sl::JSON_EndpointFactory), mPort(port) {}
    void operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure) override
    {
        ++mAttempts;
        mBuilder->listen(sl::Url("127.0.0.1", mPort), &sl::JSON_EndpointFactory::createTcpIpStack, onChannel,
                         [](const sl::Url&) {}, onFailure);
    }
    uint32_t connectAttempts() const override { return mAttempts; }

private:
    SmartPtr<sl::JSON_EndpointFactory> mBuilder;
    unsigned short mPort;
    uint32_t mAttempts = 0;
};

// Two endpoints on worker threads: the answering one echoes "bench::echo".
class Pair {
public:
    // socksPort 0: straight; otherwise through the SOCKS5 proxy on that port.
    explicit Pair(unsigned short socksPort)
    {
        const unsigned short port = test_support::freeLoopbackPort();
        server.run([&] {
            SmartPtr<service::NetworkConnectionService> up(new service::LocalConnectionService);
            boost::scoped_ptr<JSON_ChannelFactory> factory(new ListeningFactory(port));
            answering = new RpcEndpointOverTransportLayer(up, factory, 0xFFFFFFFF);
            answering->receiver().registerHandler(
                "bench::echo", [](const std::string& params, const auto& onSuccess, const auto&) { onSuccess(params); });
        });
        test_support::acceptsConnections(port);
        client.run([&] {
            SmartPtr<service::NetworkConnectionService> network(new ProxyNetwork(socksPort));
            boost::scoped_ptr<JSON_ChannelFactory> factory;
            if (socksPort == 0)
                factory.reset(new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", port), network));
            else
                factory.reset(new service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", port), network));
            calling = new RpcEndpointOverTransportLayer(network, factory, 15000);
        });
        for (int i = 0; i < 5000 && !connected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Pair()
    {
        client.run([&] {
            calling->onShutdownBegin();
            calling.reset();
        });
        server.run([&] {
            answering->onShutdownBegin();
            answering.reset();
        });
    }
    bool connected()
    {
        bool up = false;
        client.run([&] { up = calling->isConnected(); });
        return up;
    }
    // One call and its answer, in microseconds, timed on the endpoint's own thread from the
    // call to its answer's callback as a caller there sees it; negative when the call failed.
    double roundTrip()
    {
        auto answered = std::make_shared<std::promise<double>>();
        client.run([&] {
            const auto start = std::chrono::steady_clock::now();
            calling->rpc(
                Addr("bench", "bench", "echo"), R"(["payload",42])",
                [answered, start](const std::string&) {
                    answered->set_value(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
                },
                [answered](hx::ErrorID) { answered->set_value(-1); });
        });
        return answered->get_future().get();
    }

    test_support::Worker server{"answering"};
    test_support::Worker client{"calling"};
    SmartPtr<RpcEndpointOverTransportLayer> answering;
    SmartPtr<RpcEndpointOverTransportLayer> calling;
};

void measure(benchmark::State& state, Pair& pair)
{
    if (!pair.connected()) {
        state.SkipWithError("the endpoints did not connect");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(pair.roundTrip());
        if (times.back() < 0) {
            state.SkipWithError("a call failed");
            return;
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.SetItemsProcessed(state.iterations());
}

void BM_RoundTripPlainTcp(benchmark::State& state)
{
    Pair pair(0);
    measure(state, pair);
}
BENCHMARK(BM_RoundTripPlainTcp)->UseRealTime();

// A bare request and its echo through the same forwarding, on one connection: what the
// forwarding itself costs a call.
class BareThroughForward {
public:
    explicit BareThroughForward(unsigned short socksPort)
        : mSocket(e2e_support::connectThroughSocks5(socksPort, "127.0.0.1", mEcho.port()))
    {
    }
    ~BareThroughForward()
    {
        if (mSocket >= 0)
            ::close(mSocket);
    }
    bool connected() const { return mSocket >= 0; }
    // One request and its echo, in microseconds; negative when the echo fell short.
    double roundTrip()
    {
        const auto start = std::chrono::steady_clock::now();
        if (e2e_support::exchange(mSocket, cBareRequest).size() != cBareRequest.size())
            return -1;
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }

private:
    // As many bytes as the call "bench::echo" with its parameters and id puts on the line.
    const std::string cBareRequest = std::string(66, 'x') + "\n";
    e2e_support::EchoServer mEcho{"127.0.0.1"};
    int mSocket;
};

// Each call alternates with a bare request through the same forwarding (timed apart), so the
// ratio of their rates compares both in the same minute of the machine's load (aim: at least
// 0.7). The load moves the ratio from run to run: the figure is the median of five repetitions
// (the "_median" row).
void BM_RoundTripThroughSshDynamicForward(benchmark::State& state)
{
    test_support::SshDynamicForward forward;
    if (!forward.ready()) {
        state.SkipWithError("ssh -D did not start");
        return;
    }
    BareThroughForward bare(forward.port);
    if (!bare.connected()) {
        state.SkipWithError("no bare connection through ssh -D");
        return;
    }
    Pair pair(forward.port);
    double bareTotal = 0, callTotal = 0;
    std::vector<double> bareTimes;
    for (auto _ : state) {
        const double call = pair.roundTrip();
        if (call < 0) {
            state.SkipWithError("a call failed");
            return;
        }
        callTotal += call;
        state.PauseTiming();
        bareTimes.push_back(bare.roundTrip());
        bareTotal += bareTimes.back();
        if (bareTimes.back() < 0)
            state.SkipWithError("the bare echo fell short");
        state.ResumeTiming();
    }
    std::sort(bareTimes.begin(), bareTimes.end());
    state.counters["bare_p50_us"] = bareTimes.empty() ? 0 : bareTimes[bareTimes.size() / 2];
    state.counters["times_bare"] = callTotal > 0 ? bareTotal / callTotal : 0;
}
BENCHMARK(BM_RoundTripThroughSshDynamicForward)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

// The tick looks at the oldest pending call only while every call is in time.
void BM_TimeOutTickAt10kPendingCalls(benchmark::State& state)
{
    Pair pair(0);
    if (!pair.connected()) {
        state.SkipWithError("the endpoints did not connect");
        return;
    }
    pair.client.run([&] {
        for (int i = 0; i < 10000; ++i)
            pair.calling->rpc(Addr("nobody", "answers"), "[]", {}, {});
    });
    pair.client.run([&] {
        for (auto _ : state)
            pair.calling->replyFailureToPendingRpcCallsOlderAs(15000);
        state.counters["pending"] = pair.calling->pendingRpcCalls();
    });
}
BENCHMARK(BM_TimeOutTickAt10kPendingCalls);

} // namespace
