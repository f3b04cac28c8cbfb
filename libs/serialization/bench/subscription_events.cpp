// Events per second from a home object to 1 and to 10 subscribed proxies, each proxy in an
// RPC server of its own joined to the home's server; every server dispatches on the calling
// thread, so one event is complete when the call returns. Counts deliveries per second.
#include "presentation/IExternizable.h"
#include "rpc/RPC_Server.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class TickerServer : public sl::IExternizable {
    SL_REFLECTED_CLASS(TickerServer, "bench::TickerServer")
public:
    TickerServer() : IExternizable(hx::Empty()) {}
    static void describe(sl::ClassDescription<TickerServer>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.method<&TickerServer::OnTickEvent>("OnTickEvent", sl::AddressLabel::EVENT);
    }
    void OnTickEvent(int n) { mLast = n; }
    int mLast = -1;
};

class TickerProxy : public sl::IExternizable {
    SL_REFLECTED_CLASS(TickerProxy, "bench::TickerProxy")
public:
    TickerProxy() : IExternizable(hx::Empty()) {}
    static void describe(sl::ClassDescription<TickerProxy>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_PROXY);
        c.method<&TickerProxy::OnTickEvent>("OnTickEvent", sl::AddressLabel::EVENT);
    }
    void OnTickEvent(int n) { ++mEvents; }
    int64_t mEvents = 0;
};

sl::RPC_Server* makeServer(const std::string& name)
{
    return sl::RPC_Server::Create(name, false, false, false, {},
                                  sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, name, {}});
}

void BM_EventsToSubscribedProxies(benchmark::State& state)
{
    const int proxies = static_cast<int>(state.range(0));
    SmartPtr<sl::RPC_Server> home(makeServer("H"));
    SmartPtr<TickerServer> ticker(new TickerServer);
    ticker->setZozPathElements("ticker");
    home->assignObject(ticker.get());
    std::vector<SmartPtr<sl::RPC_Server>> servers;
    std::vector<SmartPtr<TickerProxy>> copies;
    for (int i = 0; i < proxies; ++i) {
        servers.emplace_back(makeServer("P" + std::to_string(i)));
        sl::SourceSinkConnector::connect(*home, *servers.back());
        copies.emplace_back(new TickerProxy);
        copies.back()->setZozPathElements("H/ticker");
        servers.back()->assignObject(copies.back().get());
        // The subscription as it stands once the copy was delivered.
        copies.back()->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                            home->getChannelId(), false, hx::NoError);
        ticker->mSubscribtionStateMatrix.Set(servers.back()->getChannelId(), sl::IExternizable::Subscriber);
        ticker->mSubscribtionStateMatrix.Set(servers.back()->getChannelId(), sl::IExternizable::RootSubscriber);
    }
    int n = 0;
    for (auto _ : state)
        ticker->remoteInvoke(sl::AddressLabel(), &TickerServer::OnTickEvent, n++);
    int64_t delivered = 0;
    for (const auto& copy : copies)
        delivered += copy->mEvents;
    state.counters["deliveries/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["missed"] = static_cast<double>(static_cast<int64_t>(n) * proxies - delivered);
    for (auto& server : servers)
        sl::RPC_Server::Destroy(server.get());
    sl::RPC_Server::Destroy(home.get());
}
BENCHMARK(BM_EventsToSubscribedProxies)->Arg(1)->Arg(10)->UseRealTime();

} // namespace
