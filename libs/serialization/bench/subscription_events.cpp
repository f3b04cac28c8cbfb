// Events per second from a home object to 1 and to 10 subscribed proxies. The home's server
// and each proxy's server dispatch on threads of their own and are joined by framed TCP
// channels on loopback; every proxy subscribed for real (copy received) before the
// measurement. One iteration is a burst of events sent by the home on its server's thread,
// complete when every proxy has received every event; counted as deliveries per second.
#include "presentation/IExternizable.h"
#include "support/FramedNodes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using test_support::FramedLink;
using test_support::FramedNode;

constexpr int cBurst = 100;

// Deliveries so far, and a wait for a number of them.
class Deliveries {
public:
    void add()
    {
        bool reached;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            reached = ++mCount == mTarget;
        }
        if (reached)
            mReached.notify_all();
    }
    bool waitFor(int64_t target)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mTarget = target;
        return mReached.wait_for(lock, std::chrono::seconds(30), [&] { return mCount >= target; });
    }
    int64_t count()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }

private:
    std::mutex mMutex;
    std::condition_variable mReached;
    int64_t mCount = 0;
    int64_t mTarget = -1;
};

Deliveries* gDeliveries = nullptr;

class TickerServer : public sl::IExternizable {
    SL_REFLECTED_CLASS(TickerServer, "bench::TickerServer")
public:
    TickerServer() = default;
    explicit TickerServer(const std::string& path) : IExternizable(path) {}
    static void describe(sl::ClassDescription<TickerServer>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.method<&TickerServer::OnTickEvent>("OnTickEvent", sl::AddressLabel::EVENT);
    }
    void OnTickEvent(int) {}
};

class TickerProxy : public sl::IExternizable {
    SL_REFLECTED_CLASS(TickerProxy, "bench::TickerProxy")
public:
    TickerProxy() = default;
    explicit TickerProxy(const std::string& path) : IExternizable(path) {}
    static void describe(sl::ClassDescription<TickerProxy>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_PROXY);
        c.method<&TickerProxy::OnTickEvent>("OnTickEvent", sl::AddressLabel::EVENT);
    }
    void Copy(const sl::IExternizable&) override { copied = true; }
    void OnTickEvent(int) { gDeliveries->add(); }
    bool copied = false;
};

SmartPtr<sl::TypeRepository> tickerTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(TickerServer::getStaticTypeInfo());
    types->SetType(TickerProxy::getStaticTypeInfo());
    return types;
}

// The home node "H" with its ticker, and one node per proxy, each joined to H and subscribed.
class Subscribed {
public:
    explicit Subscribed(int proxies) : mHome("H", tickerTypes())
    {
        mTicker = mHome.place<TickerServer>("ticker");
        for (int i = 0; i < proxies; ++i) {
            mNodes.emplace_back(new FramedNode("P" + std::to_string(i), tickerTypes()));
            FramedNode& node = *mNodes.back();
            mLinks.emplace_back(new FramedLink(mHome, node));
            SmartPtr<TickerProxy> proxy = node.place<TickerProxy>("H/ticker");
            if (!mLinks.back()->joined() || !proxy)
                return;
            node.run([&] { proxy->subscribe(sl::LifeCycleCfg()); });
            if (!node.eventually([&] { return proxy->copied; }))
                return;
            mProxies.push_back(proxy);
        }
        mReady = mTicker && mHome.eventually([&] { return mTicker->getNumberSubscribers() == proxies; });
    }
    ~Subscribed()
    {
        mProxies.clear();
        mLinks.clear();
        mNodes.clear();
    }
    bool ready() const { return mReady; }
    void burst(int first)
    {
        mHome.run([&] {
            for (int n = first; n < first + cBurst; ++n)
                mTicker->remoteInvoke(sl::AddressLabel(), &TickerServer::OnTickEvent, n);
        });
    }

private:
    FramedNode mHome;
    SmartPtr<TickerServer> mTicker;
    std::vector<std::unique_ptr<FramedNode>> mNodes;
    std::vector<std::unique_ptr<FramedLink>> mLinks;
    std::vector<SmartPtr<TickerProxy>> mProxies;
    bool mReady = false;
};

void BM_EventsToSubscribedProxies(benchmark::State& state)
{
    const int proxies = static_cast<int>(state.range(0));
    Deliveries deliveries;
    gDeliveries = &deliveries;
    {
        Subscribed subscribed(proxies);
        if (!subscribed.ready()) {
            state.SkipWithError("the proxies did not subscribe");
        } else {
            int sent = 0;
            for (auto _ : state) {
                subscribed.burst(sent);
                sent += cBurst;
                if (!deliveries.waitFor(static_cast<int64_t>(sent) * proxies)) {
                    state.SkipWithError("events were lost");
                    break;
                }
            }
            state.counters["deliveries/s"] =
                benchmark::Counter(static_cast<double>(deliveries.count()), benchmark::Counter::kIsRate);
            state.counters["events/s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
        }
    }
    gDeliveries = nullptr;
}
BENCHMARK(BM_EventsToSubscribedProxies)->Arg(1)->Arg(10)->UseRealTime();

} // namespace
