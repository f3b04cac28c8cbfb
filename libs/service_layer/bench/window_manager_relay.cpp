// One relay tick over a desktop of 100 windows for 1, 4 and 16 subscribers. Every window's
// content changed since the last tick; like a real content, the test content re-encodes its
// change once per speed group that has clients (a 2 KiB pass over its bytes) and charges the
// send to the group, so the work is shared by the clients of a group and more subscribers
// should cost the tick little. Items are ticks.
//
// And the cost of one change on a crowded desktop: one of 10 to 10000 top-level windows moves
// and the next tick recomputes the visible region of every window for one subscriber. Items
// are moves.
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowTypeStore.h"
#include "support/SteppedTimer.h"
#include "time/Clock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using Store = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using Relay = service::WindowManagerProxy<Store>;
using Node = Store::WindowNode;

constexpr int kWindows = 100;
constexpr size_t kChangeBytes = 2 * 1024;

// A window content whose change is re-encoded once per speed group with clients.
class ChangingContent : public service::WindowContentRMI {
public:
    void ConnectServerEvents(service::ExportInterface& managerInterface,
                             const SmartPtr<service::SharedClientControl>& control) override
    {
        mExporter.ConnectEvents(managerInterface);
        mExporter.UpdateVisibleWindowRegion(hx::Point(), hx::Region(), hx::Region(), hx::Region(), 0,
                                            service::applicationsharing::ColorFilterZozAdapter(), true);
        mControl = control;
    }

    bool BroadcastDelta(const hx::StatBitArray& newClients, const hx::StatBitArray* speedGroupChanges,
                        const hx::StatBitArray& removedClients) override
    {
        for (int g = 0; g < service::SharedClientControl::kSpeedGroupCount; ++g) {
            if (mControl->speedGroup(g).mMembers.count() == 0)
                continue;
            uint32_t sum = 0;
            for (uint8_t byte : mBytes)
                sum = sum * 31 + byte;
            benchmark::DoNotOptimize(sum);
            mControl->AddSyncSentData(g, static_cast<int>(mBytes.size() / 4));
        }
        return true;
    }

    void change() { mExporter.RequestExport(); }

private:
    service::ExportInterface mExporter;
    SmartPtr<service::SharedClientControl> mControl;
    std::vector<uint8_t> mBytes = std::vector<uint8_t>(kChangeBytes, 0x5A);
};

SmartPtr<Node> relayBenchWindow(int x, int y, const SmartPtr<ChangingContent>& content)
{
    SmartPtr<Node> node = new Node;
    service::WindowProperties& p = node->properties();
    p.m_position = hx::Point(x, y);
    p.m_windowRegion = hx::Region(hx::Rect(0, 0, 160, 120));
    p.m_showState = service::SHOW_STATE::SHOW_SHAPE;
    p.mContent = content;
    return node;
}

void BM_RelayTick(benchmark::State& state)
{
    test_support::SteppedTimer timer;
    SmartPtr<Relay> relay = new Relay(hx::Empty());
    SmartPtr<Node> root = new Node;
    root->properties().m_windowRegion = hx::Region(hx::Rect(0, 0, 1920, 1080));
    root->properties().m_showState = service::SHOW_STATE::SHOW_SHAPE;
    std::vector<SmartPtr<ChangingContent>> contents;
    for (int i = 0; i < kWindows; ++i) {
        contents.push_back(new ChangingContent);
        root->children().push_back(relayBenchWindow((i % 10) * 176, (i / 10) * 100, contents.back()));
    }
    relay->OnAddDesktopEvent("Desktop", root, false, 0);
    relay->OnSelectDesktopEvent("Desktop");
    for (int client = 0; client < state.range(0); ++client)
        relay->onSubscriberConnected(client);
    // No speed-group pass runs here, so every tick is a full one; the first adds the clients.
    relay->onLayerTimer(hx::time::time_qs());

    for (auto _ : state) {
        for (const auto& content : contents)
            content->change();
        relay->onLayerTimer(hx::time::time_qs());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    if (relay->sharedClientControl()->allClients().count() != state.range(0))
        state.SkipWithError("the subscribers did not become clients");
}
BENCHMARK(BM_RelayTick)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// Top-level windows in rows and columns that overlap their neighbours, as a crowded desktop's do.
SmartPtr<Node> crowdedDesktop(int windows)
{
    SmartPtr<Node> root = new Node;
    root->properties().m_windowRegion = hx::Region(hx::Rect(0, 0, 1920, 1080));
    root->properties().m_showState = service::SHOW_STATE::SHOW_SHAPE;
    for (int i = 0; i < windows; ++i)
        root->children().push_back(relayBenchWindow((i * 37) % 1760, (i * 23) % 960, nullptr));
    return root;
}

void BM_RelayMoveOnACrowdedDesktop(benchmark::State& state)
{
    test_support::SteppedTimer timer;
    SmartPtr<Relay> relay = new Relay(hx::Empty());
    SmartPtr<Node> root = crowdedDesktop(static_cast<int>(state.range(0)));
    relay->OnAddDesktopEvent("Desktop", root, false, 0);
    relay->OnSelectDesktopEvent("Desktop");
    relay->onSubscriberConnected(0);
    relay->onLayerTimer(hx::time::time_qs());
    const SmartPtr<Node> moving = root->children().front();
    int step = 0;
    for (auto _ : state) {
        moving->OnMoveEvent(hx::Point(++step % 1760, 10));
        relay->onLayerTimer(hx::time::time_qs());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RelayMoveOnACrowdedDesktop)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
