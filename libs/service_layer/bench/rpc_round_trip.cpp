// JSON-RPC calls between two endpoints on loopback: calls per second with the median and 99th
// percentile round trip, straight over TCP and through OpenSSH's `ssh -D` (beside a bare
// request and echo through the same forwarding), the latter also from one endpoint to a plain
// line-answering server, each both on ssh's own TCP port and as the server connection offers
// it (ssh on a Unix-domain socket behind the relay that serves this user only); and the
// time-out tick of an endpoint holding 10000 pending calls.
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "service/LocalConnectionService.h"

#include "transport/private/unix/OwnUserRelay.h"

#include "e2e_support.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <benchmark/benchmark.h>

#include <boost/scoped_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// The answering endpoint on a worker thread of its own: it echoes "bench::echo".
class AnsweringSide {
public:
    explicit AnsweringSide(unsigned short port)
    {
        worker.run([&] {
            SmartPtr<service::NetworkConnectionService> up(new service::LocalConnectionService);
            boost::scoped_ptr<JSON_ChannelFactory> factory(new ListeningFactory(port));
            answering = new RpcEndpointOverTransportLayer(up, factory, 0xFFFFFFFF);
            answering->receiver().registerHandler(
                "bench::echo", [](const std::string& params, const auto& onSuccess, const auto&) { onSuccess(params); });
        });
        test_support::acceptsConnections(port);
    }
    ~AnsweringSide()
    {
        worker.run([&] {
            answering->onShutdownBegin();
            answering.reset();
        });
    }

    test_support::Worker worker{"answering"};
    SmartPtr<RpcEndpointOverTransportLayer> answering;
};

// A server as small as the bare echo that answers JSON-RPC: each call line gets the answer of
// its parameters under its own id, as the connection server's answers look. What a client's
// call costs beside the bare request, without a second endpoint of ours answering.
class LineAnswerer {
public:
    LineAnswerer() : mListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof bound;
        ::bind(mListener, reinterpret_cast<const sockaddr*>(&bound), sizeof bound);
        ::listen(mListener, 4);
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&bound), &length);
        mPort = ntohs(bound.sin_port);
        mAccepting = std::thread([this] { acceptAndAnswer(); });
    }
    ~LineAnswerer()
    {
        ::shutdown(mListener, SHUT_RDWR);
        mAccepting.join();
        ::close(mListener);
    }
    unsigned short port() const { return mPort; }

private:
    // Serves one connection at a time: the benchmark's client holds one.
    void acceptAndAnswer()
    {
        for (int peer; (peer = ::accept(mListener, nullptr, nullptr)) >= 0; ::close(peer)) {
            std::string pending;
            char block[16384];
            for (ssize_t count; (count = ::recv(peer, block, sizeof block, 0)) > 0;) {
                pending.append(block, static_cast<size_t>(count));
                if (!answerCompleteLines(peer, pending))
                    break;
            }
        }
    }
    static bool answerCompleteLines(int peer, std::string& pending)
    {
        std::string answers;
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            answers += answer(std::string_view(pending).substr(start, end - start));
        pending.erase(0, start);
        for (size_t sent = 0; sent < answers.size();) {
            const ssize_t count = ::send(peer, answers.data() + sent, answers.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<size_t>(count);
        }
        return true;
    }
    // {"method":…,"params":P,"id":I} answered as {"result":P,"id":I}.
    static std::string answer(std::string_view call)
    {
        const size_t params = call.find("\"params\":");
        const size_t id = call.rfind(",\"id\":");
        if (params == std::string_view::npos || id == std::string_view::npos || id < params)
            return {};
        const size_t paramsStart = params + 9;
        std::string text = "{\"result\":";
        text.append(call.substr(paramsStart, id - paramsStart));
        text.append(call.substr(id));
        text.push_back('\n');
        return text;
    }

    int mListener;
    unsigned short mPort = 0;
    std::thread mAccepting;
};

// The calling endpoint on a worker thread of its own, connected to 127.0.0.1:port, straight
// (socksPort 0) or through the SOCKS5 proxy on socksPort.
class CallingSide {
public:
    CallingSide(unsigned short port, unsigned short socksPort)
    {
        worker.run([&] {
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
    ~CallingSide()
    {
        worker.run([&] {
            calling->onShutdownBegin();
            calling.reset();
        });
    }
    bool connected()
    {
        bool up = false;
        worker.run([&] { up = calling->isConnected(); });
        return up;
    }
    // One call and its answer, in microseconds, timed on the endpoint's own thread from the
    // call to its answer's callback as a caller there sees it; negative when the call failed.
    double roundTrip()
    {
        auto answered = std::make_shared<std::promise<double>>();
        worker.run([&] {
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

    test_support::Worker worker{"calling"};
    SmartPtr<RpcEndpointOverTransportLayer> calling;
};

// Both endpoints of ours, the answering one made first.
class Pair {
public:
    explicit Pair(unsigned short socksPort, unsigned short port = test_support::freeLoopbackPort())
        : server(port), client(port, socksPort)
    {
    }
    bool connected() { return client.connected(); }
    double roundTrip() { return client.roundTrip(); }

    AnsweringSide server;
    CallingSide client;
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
void alternateWithBare(benchmark::State& state, unsigned short socksPort, CallingSide& calls)
{
    BareThroughForward bare(socksPort);
    if (!bare.connected() || !calls.connected()) {
        state.SkipWithError("no connection through ssh -D");
        return;
    }
    double bareTotal = 0, callTotal = 0;
    std::vector<double> bareTimes;
    for (auto _ : state) {
        const double call = calls.roundTrip();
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

// Both ends of the call are endpoints of ours.
void BM_RoundTripThroughSshDynamicForward(benchmark::State& state)
{
    test_support::SshDynamicForward forward;
    if (!forward.ready()) {
        state.SkipWithError("ssh -D did not start");
        return;
    }
    Pair pair(forward.port);
    alternateWithBare(state, forward.port, pair.client);
}
BENCHMARK(BM_RoundTripThroughSshDynamicForward)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

// The client's endpoint calls a server that answers as plainly as the bare echo, as the
// product's calls go to the connection server.
void BM_RoundTripToLineAnswererThroughSshDynamicForward(benchmark::State& state)
{
    test_support::SshDynamicForward forward;
    if (!forward.ready()) {
        state.SkipWithError("ssh -D did not start");
        return;
    }
    LineAnswerer answerer;
    CallingSide client(answerer.port(), forward.port);
    alternateWithBare(state, forward.port, client);
}
BENCHMARK(BM_RoundTripToLineAnswererThroughSshDynamicForward)
    ->UseRealTime()
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// `ssh -D` on a Unix-domain socket, offered on a loopback port by the server connection's relay.
struct RelayedSshDynamicForward {
    bool ready() const { return forward.ready() && relay.listening(); }

    test_support::TempFolder folder;
    test_support::SshDynamicForward forward{folder / "socks"};
    const unsigned short port = test_support::freeLoopbackPort();
    sl::OwnUserRelay relay{port, folder / "socks"};
};

void BM_RoundTripThroughRelayedSshDynamicForward(benchmark::State& state)
{
    RelayedSshDynamicForward forward;
    if (!forward.ready()) {
        state.SkipWithError("ssh -D or its relay did not start");
        return;
    }
    Pair pair(forward.port);
    alternateWithBare(state, forward.port, pair.client);
}
BENCHMARK(BM_RoundTripThroughRelayedSshDynamicForward)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_RoundTripToLineAnswererThroughRelayedSshDynamicForward(benchmark::State& state)
{
    RelayedSshDynamicForward forward;
    if (!forward.ready()) {
        state.SkipWithError("ssh -D or its relay did not start");
        return;
    }
    LineAnswerer answerer;
    CallingSide client(answerer.port(), forward.port);
    alternateWithBare(state, forward.port, client);
}
BENCHMARK(BM_RoundTripToLineAnswererThroughRelayedSshDynamicForward)
    ->UseRealTime()
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// The tick looks at the oldest pending call only while every call is in time.
void BM_TimeOutTickAt10kPendingCalls(benchmark::State& state)
{
    Pair pair(0);
    if (!pair.connected()) {
        state.SkipWithError("the endpoints did not connect");
        return;
    }
    pair.client.worker.run([&] {
        for (int i = 0; i < 10000; ++i)
            pair.client.calling->rpc(Addr("nobody", "answers"), "[]", {}, {});
    });
    pair.client.worker.run([&] {
        for (auto _ : state)
            pair.client.calling->replyFailureToPendingRpcCallsOlderAs(15000);
        state.counters["pending"] = pair.client.calling->pendingRpcCalls();
    });
}
BENCHMARK(BM_TimeOutTickAt10kPendingCalls);

} // namespace
