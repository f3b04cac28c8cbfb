// Call round trips between two RPC servers: a request from an object of the first server to
// an object of the second, and its response back. Joined in the process: synchronous (both
// servers dispatch on the calling thread) and between threads (each dispatches on its own
// work thread), each with its heap allocations per round trip after warm-up. Joined by a
// framed channel over loopback TCP, each on its own thread: both in this process, and the
// answering server in a second process (this program started again with
// MELKO_ECHO_PEER_PORT set). Beside them four bytes there and back over a plain loopback TCP
// connection, the floor any channel over that socket stands on: echoed by a thread, and by a
// second process. The framed round trips and the plain one between processes give the CPU
// per call of every thread of the processes involved beside the calling thread's, and the
// times a thread was put on a CPU per call. The framed one between processes is called from
// the calling server's own thread, as the product's callers call, alternates with plain ones
// and sets both beside them ("times_plain": the plain round trip's time over the framed one's,
// "cpu_times_plain": the framed one's CPU over the plain one's).
#include "presentation/IExternizable.h"
#include "rpc/RPC_Server.h"
#include "support/Worker.h"
#include "support/LoopbackSocket.h"
#include "support/ProcessUsage.h"
#include "threading/Threads.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include "AllocationCounting.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using bench_support::gAllocations;
using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;
const char* const cPeerPortVariable = "MELKO_ECHO_PEER_PORT";
void servePeerIfAsked();

class EchoServer : public sl::IExternizable {
    SL_REFLECTED_CLASS(EchoServer, "bench::EchoServer")
public:
    EchoServer() = default;
    static void describe(sl::ClassDescription<EchoServer>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.method<&EchoServer::echoRequest>("echoRequest", sl::AddressLabel::REQUEST);
        c.method<&EchoServer::OnEchoResponse>("OnEchoResponse", sl::AddressLabel::RESPONSE);
    }
    void echoRequest(int n) { remoteInvoke(sl::AddressLabel(), &EchoServer::OnEchoResponse, n); }
    void OnEchoResponse(int n)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mAnswered = n;
        }
        // Notified outside the lock: a waiter woken under it would sleep again on the mutex.
        mAnswer.notify_all();
        if (mServedWait && n == mServedWaitFor)
            mServedWait->DecrementTicks();
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mAnswer.wait_for(lock, std::chrono::seconds(10), [&] { return mAnswered == n; });
    }
    // On the server's own thread, as the product's callers call: the request for n goes out
    // and the thread serves its queue, where the answer arrives, until it has come.
    bool callAndServeUntilAnswered(const sl::AddressLabel& peer, int n)
    {
        mServedWait = new hx::threading::CountableEvent(1);
        mServedWait->IncrementTicks();
        mServedWaitFor = n;
        remoteInvoke(peer, &EchoServer::echoRequest, n);
        const bool answered = hx::threading::WaitForObjectEx(mServedWait, 10000) == 1;
        mServedWait.reset();
        return answered;
    }

private:
    std::mutex mMutex;
    std::condition_variable mAnswer;
    int mAnswered = -1;
    SmartPtr<hx::threading::CountableEvent> mServedWait;
    int mServedWaitFor = -1;
};

// Two servers joined directly, each with an echo object at "bench/echo".
class Pair {
public:
    explicit Pair(bool threads)
    {
        if (threads) {
            for (auto& thread : mThreads) {
                thread = new hx::threading::ThreadObj("rpc", false, true);
                thread->Start();
            }
        }
        for (int i = 0; i < 2; ++i) {
            mServers[i] = sl::RPC_Server::Create(
                i == 0 ? "A" : "B", false, false, false, {},
                sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "RPC_Server",
                                      threads ? mThreads[i]->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>()});
            mEchoes[i] = new EchoServer;
            mEchoes[i]->setZozPathElements("bench/echo");
            mServers[i]->assignObject(mEchoes[i].get());
        }
        sl::SourceSinkConnector::connect(*mServers[0], *mServers[1]);
        while (mServers[0]->channelState(mServers[1]->getChannelId()) != 3)
            hx::threading::Sleep(1);
    }
    ~Pair()
    {
        for (auto& server : mServers) {
            SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
            sl::RPC_Server::Destroy(server.get(), done);
            hx::threading::WaitForObjectEx(done, 10000);
        }
        for (auto& thread : mThreads)
            if (thread)
                thread->FinishThread();
    }
    void roundTrip(int n)
    {
        mEchoes[0]->remoteInvoke(sl::AddressLabel(mServers[1]->getChannelId()), &EchoServer::echoRequest, n);
        mEchoes[0]->waitFor(n);
    }

private:
    SmartPtr<hx::threading::ThreadObj> mThreads[2];
    SmartPtr<sl::RPC_Server> mServers[2];
    SmartPtr<EchoServer> mEchoes[2];
};

void roundTrips(benchmark::State& state, bool threads)
{
    servePeerIfAsked();
    Pair pair(threads);
    int n = 0;
    for (; n < 64; ++n)
        pair.roundTrip(n);
    const uint64_t start = gAllocations.load();
    for (auto _ : state)
        pair.roundTrip(n++);
    state.counters["allocations/call"] =
        static_cast<double>(gAllocations.load() - start) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RoundTripSynchronous(benchmark::State& state)
{
    roundTrips(state, false);
}
BENCHMARK(BM_RoundTripSynchronous)->UseRealTime();

void BM_RoundTripBetweenThreads(benchmark::State& state)
{
    roundTrips(state, true);
}
BENCHMARK(BM_RoundTripBetweenThreads)->UseRealTime();

// An RPC server on its own thread with an echo object at "bench/echo".
class EchoNode {
public:
    explicit EchoNode(const std::string& name) : thread("rpc")
    {
        server = sl::RPC_Server::Create(name, false, false, false, {},
                                        sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, name, thread.info()});
        echo = new EchoServer;
        echo->setZozPathElements("bench/echo");
        server->assignObject(echo.get());
    }
    ~EchoNode()
    {
        SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
        sl::RPC_Server::Destroy(server.get(), done);
        hx::threading::WaitForObjectEx(done, 10000);
    }

    // The server's call-queue thread, declared first so that it outlives the server.
    test_support::Worker thread;
    SmartPtr<sl::RPC_Server> server;
    SmartPtr<EchoServer> echo;
};

// Joins a node to a framed channel and lets go of the channel on its own worker at the end.
class Joined {
public:
    Joined(EchoNode& node, const AdapterHandle& adapter) : mNode(node), mAdapter(adapter)
    {
        sl::SourceSinkConnector::connect(*mNode.server, *mAdapter);
    }
    ~Joined()
    {
        sl::SourceSinkConnector::disconnect(*mNode.server, *mAdapter);
        std::promise<void> gone;
        AdapterHandle& adapter = mAdapter;
        adapter->post2worker([&adapter, &gone] {
            adapter.reset();
            gone.set_value();
        });
        gone.get_future().wait();
    }
    int channel() const { return mAdapter->getChannelId(); }

private:
    EchoNode& mNode;
    AdapterHandle mAdapter;
};

AdapterHandle connectTo(test_support::Worker& owner, SmartPtr<sl::SourceSinkChannelFactory>& factory, int port)
{
    std::promise<AdapterHandle> opened;
    owner.run([&] {
        factory->connect(
            sl::Url("127.0.0.1", static_cast<unsigned>(port)), &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression,
            [&opened](const AdapterHandle& adapter) { opened.set_value(adapter); },
            [&opened](hx::ErrorID) { opened.set_value(AdapterHandle()); });
    });
    return opened.get_future().get();
}

// The answering side of the two-process case: serves until it is killed.
[[noreturn]] void servePeer(int port)
{
    test_support::Worker owner("peer owner");
    SmartPtr<sl::SourceSinkChannelFactory> factory;
    owner.run([&factory] { factory = new sl::SourceSinkChannelFactory; });
    EchoNode node("B");
    const AdapterHandle adapter = connectTo(owner, factory, port);
    if (!adapter)
        std::_Exit(3);
    Joined joined(node, adapter);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Every benchmark begins here: started as the peer, the program serves instead of measuring.
void servePeerIfAsked()
{
    if (const char* port = std::getenv(cPeerPortVariable))
        servePeer(std::atoi(port));
}

// Node A listening; the other end joins from this process or from a second one.
class FramedPair {
public:
    explicit FramedPair(bool secondProcess)
    {
        std::promise<int> listening;
        std::promise<AdapterHandle> accepted;
        mOwner.run([&] {
            mFactory = new sl::SourceSinkChannelFactory;
            mFactory->listen(
                sl::Url("127.0.0.1", 0), &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression,
                [&accepted](const AdapterHandle& adapter) { accepted.set_value(adapter); },
                [&listening](const sl::Url& url) { listening.set_value(url.getPortAsInt()); }, [](hx::ErrorID) {});
        });
        const int port = listening.get_future().get();
        if (secondProcess) {
            startPeer(port);
        } else {
            mNodeB.reset(new EchoNode("B"));
            mJoinedB.reset(new Joined(*mNodeB, connectTo(mOwner, mFactory, port)));
        }
        auto future = accepted.get_future();
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            return;
        mJoinedA.reset(new Joined(mNodeA, future.get()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mNodeA.server->channelState(mJoinedA->channel()) != 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FramedPair()
    {
        if (mPeer > 0) {
            ::kill(mPeer, SIGKILL);
            ::waitpid(mPeer, nullptr, 0);
        }
        mJoinedA.reset();
        mJoinedB.reset();
        mNodeB.reset();
        mOwner.run([this] { mFactory.reset(); });
    }
    bool ready() const { return mJoinedA && mNodeA.server->channelState(mJoinedA->channel()) == 3; }
    // This process and the answering one.
    test_support::ProcessUsage usage() const
    {
        test_support::ProcessUsage both = test_support::processUsage(0);
        if (mPeer > 0)
            both += test_support::processUsage(mPeer);
        return both;
    }
    bool roundTrip(int n)
    {
        mNodeA.echo->remoteInvoke(sl::AddressLabel(mJoinedA->channel()), &EchoServer::echoRequest, n);
        return mNodeA.echo->waitFor(n);
    }
    // Runs fn on node A's own thread, where its calls then go out and are answered.
    void onCallingThread(const boost::function<void()>& fn) { mNodeA.thread.run(fn); }
    bool roundTripOnCallingThread(int n)
    {
        return mNodeA.echo->callAndServeUntilAnswered(sl::AddressLabel(mJoinedA->channel()), n);
    }

private:
    void startPeer(int port)
    {
        const std::string variable = std::string(cPeerPortVariable) + "=" + std::to_string(port);
        std::vector<char*> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.push_back(*entry);
        environment.push_back(const_cast<char*>(variable.c_str()));
        environment.push_back(nullptr);
        char self[] = "/proc/self/exe";
        char* argv[] = {self, nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (::posix_spawn(&pid, self, &quiet, nullptr, argv, environment.data()) == 0)
            mPeer = pid;
        posix_spawn_file_actions_destroy(&quiet);
    }

    test_support::Worker mOwner{"bench owner"};
    SmartPtr<sl::SourceSinkChannelFactory> mFactory;
    EchoNode mNodeA{"A"};
    std::unique_ptr<EchoNode> mNodeB;
    std::unique_ptr<Joined> mJoinedA, mJoinedB;
    pid_t mPeer = -1;
};

// Four bytes there and back over loopback TCP with a second process that echoes them.
class PlainEchoProcess {
public:
    PlainEchoProcess()
    {
        sockaddr_in address;
        const int listener = test_support::listenOnLoopback(1, address);
        mPeer = ::fork();
        if (mPeer == 0)
            echoAndExit(address);
        mSocket = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int on = 1;
        ::setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~PlainEchoProcess()
    {
        ::close(mSocket);
        ::waitpid(mPeer, nullptr, 0);
    }
    bool roundTrip()
    {
        char bytes[4] = {1, 2, 3, 4};
        return ::send(mSocket, bytes, sizeof bytes, 0) == sizeof bytes &&
               ::recv(mSocket, bytes, sizeof bytes, MSG_WAITALL) == sizeof bytes;
    }
    test_support::ProcessUsage usage() const
    {
        test_support::ProcessUsage both = test_support::processUsage(0);
        both += test_support::processUsage(mPeer);
        return both;
    }

private:
    // Only system calls after the fork: the parent has other threads.
    [[noreturn]] static void echoAndExit(const sockaddr_in& address)
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(1);
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char bytes[4];
        while (::recv(socket, bytes, sizeof bytes, MSG_WAITALL) == static_cast<ssize_t>(sizeof bytes))
            ::send(socket, bytes, sizeof bytes, 0);
        ::_exit(0);
    }

    pid_t mPeer = -1;
    int mSocket = -1;
};

using test_support::StretchMeter;

void reportCosts(benchmark::State& state, const StretchMeter::Total& total)
{
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_us/call"] = total.perCall(total.usage.cpuSeconds * 1e6);
    state.counters["caller_cpu_us/call"] = total.perCall(total.callerCpuSeconds * 1e6);
    state.counters["runs/call"] = total.perCall(static_cast<double>(total.usage.runs));
}

void BM_FramedRoundTripBetweenThreads(benchmark::State& state)
{
    servePeerIfAsked();
    FramedPair pair(false);
    if (!pair.ready()) {
        state.SkipWithError("the framed channel did not open");
        return;
    }
    int n = 0;
    for (; n < 64; ++n)
        pair.roundTrip(n);
    StretchMeter meter([&pair] { return pair.usage(); });
    meter.begin();
    for (auto _ : state)
        if (!pair.roundTrip(n++)) {
            state.SkipWithError("a round trip was not answered");
            break;
        }
    meter.end(state.iterations());
    reportCosts(state, meter.total);
}
BENCHMARK(BM_FramedRoundTripBetweenThreads)->UseRealTime();

// Stretches of framed round trips alternate with as many plain ones (timed apart), so that
// the ratios compare both in the same minute of the machine's load (aim: at least 0.25 times
// the plain rate, at most 4 times its CPU).
void BM_FramedRoundTripBetweenProcesses(benchmark::State& state)
{
    servePeerIfAsked();
    FramedPair pair(true);
    if (!pair.ready()) {
        state.SkipWithError("the framed channel did not open");
        return;
    }
    PlainEchoProcess plain;
    int n = 0;
    test_support::AlternatingStretches stretches([&pair] { return pair.usage(); }, [&plain] { return plain.usage(); },
                                                 [&plain] { return plain.roundTrip(); });
    // The calls go out from the calling server's own thread, which serves its queue while it
    // waits for each answer, as the product's callers do: no hand-over to a measuring thread.
    pair.onCallingThread([&] {
        for (; n < 64; ++n)
            pair.roundTripOnCallingThread(n);
        stretches.begin();
        for (auto _ : state) {
            if (!pair.roundTripOnCallingThread(n++)) {
                state.SkipWithError("a round trip was not answered");
                break;
            }
            stretches.afterCall(state);
        }
        stretches.end();
    });
    reportCosts(state, stretches.measured.total);
    if (stretches.compared()) {
        state.counters["plain_us"] = stretches.reference.total.perCall(stretches.reference.total.seconds) * 1e6;
        state.counters["times_plain"] = stretches.timesReference();
        state.counters["cpu_times_plain"] = stretches.cpuTimesReference();
    }
}
BENCHMARK(BM_FramedRoundTripBetweenProcesses)->UseRealTime();

void BM_PlainTcpRequestResponseBetweenProcesses(benchmark::State& state)
{
    servePeerIfAsked();
    PlainEchoProcess plain;
    StretchMeter meter([&plain] { return plain.usage(); });
    meter.begin();
    for (auto _ : state)
        if (!plain.roundTrip()) {
            state.SkipWithError("the echo fell short");
            break;
        }
    meter.end(state.iterations());
    reportCosts(state, meter.total);
}
BENCHMARK(BM_PlainTcpRequestResponseBetweenProcesses)->UseRealTime();

// Four bytes there and back over one loopback TCP connection, echoed by a thread.
void BM_PlainTcpRequestResponse(benchmark::State& state)
{
    servePeerIfAsked();
    sockaddr_in address;
    const int listener = test_support::listenOnLoopback(1, address);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int server = ::accept(listener, nullptr, nullptr);
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::thread echo([server] {
        char bytes[4];
        while (::recv(server, bytes, sizeof bytes, MSG_WAITALL) == static_cast<ssize_t>(sizeof bytes))
            ::send(server, bytes, sizeof bytes, 0);
    });
    char bytes[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        ::send(client, bytes, sizeof bytes, 0);
        ::recv(client, bytes, sizeof bytes, MSG_WAITALL);
    }
    ::shutdown(client, SHUT_RDWR);
    echo.join();
    ::close(client);
    ::close(server);
    ::close(listener);
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainTcpRequestResponse)->UseRealTime();

} // namespace
