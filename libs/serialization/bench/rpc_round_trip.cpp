// Call round trips between two RPC servers joined in the process: a request from an object of
// the first server to an object of the second, and its response back. Synchronous: both
// servers dispatch on the calling thread. Threads: each server dispatches on its own work
// thread and the caller waits for the response. Each reports its heap allocations per round
// trip after warm-up.
#include "presentation/IExternizable.h"
#include "rpc/RPC_Server.h"
#include "threading/Threads.h"

#include "AllocationCounting.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

using bench_support::gAllocations;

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
        std::lock_guard<std::mutex> lock(mMutex);
        mAnswered = n;
        mAnswer.notify_all();
    }
    void waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mAnswer.wait(lock, [&] { return mAnswered == n; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mAnswer;
    int mAnswered = -1;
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

} // namespace
