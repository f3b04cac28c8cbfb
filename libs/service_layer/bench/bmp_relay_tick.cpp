// One relay tick of a bitmap window content that re-encodes a whole 1920 × 1080 window: for 1,
// 8 and 32 synchronous clients of one speed group, and for one client in each of the five
// groups (four synchronous groups on their own streams, group 4 catching up cell by cell),
// beside plain zlib deflate (level 1, 14 window bits, memory level 7, sync flush) of the same
// QUV8 bytes. Goals: 32 clients of one group cost at most 1.5 times one client (a band is
// encoded and deflated once per group), and the tick re-encodes at least half as fast as the
// bare deflate. Items are the window's QUV8 bytes, so the rates compare directly.
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowTypeStore.h"
#include "support/BmpContentEncoder.h"
#include "support/RemotableTestClasses.h"
#include "support/SyntheticFrames.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Content = service::WindowTypeStore4Proxy::WindowBmpContent;
namespace rbp = service::bmp_processing;

constexpr int kAmple = std::numeric_limits<int32_t>::max() / 2;
// Client slots: room for the highest channel id, in whole words. Channel ids grow from one
// relay to the next, and a run builds a relay for every repetition.
int slotsFor(const std::vector<int>& clients)
{
    return (*std::max_element(clients.begin(), clients.end()) / 64 + 1) * 64;
}

// The window's picture as one update, decoded once per relay.
const test_support::RegionEventArgs& wholeWindow()
{
    static const test_support::RegionEventArgs update = [] {
        test_support::BmpContentEncoder encoder;
        encoder.encode(test_support::mixedFrame());
        return encoder.restartingUpdate(1, hx::Rect(0, 0, (test_support::kFrameWidth + 15) / 16,
                                                    (test_support::kFrameHeight + 15) / 16));
    }();
    return update;
}

// The QUV8 bytes of the whole window, both layers.
hx::mem::MemoryAtomList windowBytes(const rbp::LayeredBitmapEx& bitmap)
{
    hx::mem::MemoryAtomList runs, data;
    const hx::Region all(hx::Rect(0, 0, bitmap.size().x, bitmap.size().y));
    bitmap.serialize_quv8_format(runs, data, rbp::LAYER_PALETTE, all, nullptr, false, nullptr, nullptr);
    bitmap.serialize_quv8_format(runs, data, rbp::LAYER_DCT, all, nullptr, false, nullptr, nullptr);
    return data;
}

// A relay at home on a server whose channels are its clients, `groups[i]` the speed group of
// client i, the window received and shown whole.
class RelayBench {
public:
    explicit RelayBench(const std::vector<int>& groups) : mServer("relay", int(groups.size()))
    {
        mRelay->setZozPathElements("content");
        mServer->assignObject(mRelay.get());
        for (size_t i = 0; i < groups.size(); ++i)
            mClients.push_back(mServer.channel(i).id());
        mSlots = slotsFor(mClients);
        mControl->AdjustCapacity(mSlots);
        hx::StatBitArray clients(hx::Point(mSlots, 1));
        for (size_t i = 0; i < groups.size(); ++i) {
            mControl->SetPendingClient(mClients[i], std::make_unique<service::ClientDescriptorEx>());
            clients.Set(uint32_t(mClients[i]), 0u);
        }
        mControl->AddClients(clients);
        for (size_t i = 0; i < groups.size(); ++i)
            mControl->PlaceInSpeedGroup(mClients[i], groups[i]);
        service::ExportInterface detached;
        mRelay->ConnectServerEvents(detached, mControl);
        test_support::RegionEventArgs a = wholeWindow();
        mRelay->OnSetRegionEvent(a.compressorId, a.compressorState, a.paletteRegion, a.dctRegion, a.paletteRuns,
                                 a.dctDelta, a.dctRuns, a.dataLength, a.tileData);
        const hx::Region frame(hx::Rect(0, 0, test_support::kFrameWidth, test_support::kFrameHeight));
        hx::Rectlist occluders;
        mRelay->UpdateServerRegion(hx::Point(0, 0), frame, occluders, frame, 0,
                                   service::applicationsharing::ColorFilterZozAdapter(), true);
        if (mRelay->GetCacheSize() == 0)
            std::abort();
    }

    // Everything due again to every group, with credit for all of it.
    void makeDue()
    {
        const hx::Point cells = mRelay->mManagedSize;
        for (int slot = 0; slot < 2; ++slot) {
            for (int group = 0; group < 4; ++group) {
                mRelay->mDirtyTiles[slot][group].Set(hx::Rect(0, 0, 3 * cells.x, 3 * cells.y));
                mRelay->mDirtyCells[slot][group].Set(hx::Rect(0, 0, cells.x, cells.y));
            }
            // Catching-up clients lack every content cell.
            auto state = mRelay->mColumnStates.begin();
            for (int band = 0; band < cells.y; ++band, ++state) {
                if (mRelay->mAsyncClients.rowCount(band) == 0)
                    continue;
                for (int x = 0; x < cells.x; ++x)
                    if (mRelay->mContentCells[slot].IsSet(x, band))
                        state->cellClients[slot][x].AssignUnion(0, mRelay->mAsyncClients.grid(), band, 1);
                state->hasPendingCells = true;
            }
        }
        // The pass makes the catching-up clients ready; the credits it gives are raised after.
        mControl->FullPass([](int) { return 0u; }, [] {});
        for (int group = 0; group < service::SharedClientControl::kSpeedGroupCount; ++group)
            mControl->speedGroup(group).mBudget = kAmple;
        for (int client : mClients)
            mControl->client(client)->mBudget = kAmple;
    }

    void tick()
    {
        const hx::StatBitArray none(hx::Point(mSlots, 1));
        const std::vector<hx::StatBitArray> switched(5, none);
        mRelay->BroadcastDelta(none, switched.data(), none);
        for (size_t i = 0; i < mClients.size(); ++i) {
            mSent += mServer.channel(i).mPackages.size();
            mServer.channel(i).mPackages.clear();
        }
    }
    // Messages the clients received so far.
    size_t sent() const { return mSent; }

    int64_t windowBytes() const { return ::windowBytes(mRelay->mDisplayBitmap).length(); }

private:
    test_support::RecordingServer mServer;
    SmartPtr<Content> mRelay{new Content};
    SmartPtr<service::SharedClientControl> mControl{new service::SharedClientControl};
    std::vector<int> mClients;
    int mSlots = 0;
    size_t mSent = 0;
};

void BM_RelayTick(benchmark::State& state, std::vector<int> groups)
{
    RelayBench bench(groups);
    for (auto _ : state) {
        state.PauseTiming();
        bench.makeDue();
        state.ResumeTiming();
        bench.tick();
    }
    // Every band of the window reaches every client.
    if (bench.sent() < state.iterations() * groups.size() * size_t(test_support::kFrameHeight / 48)) {
        state.SkipWithError("a client missed bands of the window");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bench.windowBytes());
}

BENCHMARK_CAPTURE(BM_RelayTick, OneClient, std::vector<int>{0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RelayTick, EightClientsOfOneGroup, std::vector<int>(8, 0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RelayTick, ThirtyTwoClientsOfOneGroup, std::vector<int>(32, 0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RelayTick, OneClientInEachGroup, std::vector<int>{0, 1, 2, 3, 4})->Unit(benchmark::kMillisecond);

void BM_ZlibDeflateOfTheSameBytes(benchmark::State& state)
{
    SmartPtr<Content> decoded = new Content;
    test_support::RegionEventArgs a = wholeWindow();
    decoded->OnSetRegionEvent(a.compressorId, a.compressorState, a.paletteRegion, a.dctRegion, a.paletteRuns,
                              a.dctDelta, a.dctRuns, a.dataLength, a.tileData);
    std::string input;
    windowBytes(decoded->mDisplayBitmap).peek(input);
    std::vector<unsigned char> output(compressBound(uLong(input.size())) + 64);
    for (auto _ : state) {
        z_stream stream{};
        deflateInit2(&stream, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(input.size());
        stream.next_out = output.data();
        stream.avail_out = uInt(output.size());
        deflate(&stream, Z_SYNC_FLUSH);
        benchmark::DoNotOptimize(stream.total_out);
        deflateEnd(&stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_ZlibDeflateOfTheSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
