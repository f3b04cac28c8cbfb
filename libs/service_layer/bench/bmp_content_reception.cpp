// Reception of tile updates by the bitmap window content of the registered store: a full
// 1920 × 1080 desktop as one update and one band of 48 pixel rows (inflate, QUV8 decoding of
// the palette and DCT layers, DCT to true-colour transcoding, merge into the display bitmap),
// beside zlib inflating the same data plus the JPEG library decoding the same picture as one
// JPEG at quality 40. The full update should reach at least 0.7 times the library's rate. The
// band is also received with a recorder connected, whose images cost the difference, and on a
// server without one, where recording costs only the look-up of the recorder channels. Items
// are pixels, so the rates compare directly.
#include "applicationsharing/WindowTypeStore.h"
#include "support/BmpContentEncoder.h"
#include "support/LibraryJpeg.h"
#include "support/RemotableTestClasses.h"
#include "support/SyntheticFrames.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Content = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowBmpContent;
using test_support::kFrameHeight;
using test_support::kFrameWidth;
using test_support::RegionEventArgs;

constexpr int kColumns = (kFrameWidth + 15) / 16;
constexpr int kRows = (kFrameHeight + 15) / 16;
const hx::Rect kWholeTiles(0, 0, kColumns, kRows);
const hx::Rect kBandTiles(0, 30, kColumns, 33);

// The sender's encoder after it encoded the mixed desktop band by band.
test_support::BmpContentEncoder& encoder()
{
    static test_support::BmpContentEncoder* made = [] {
        auto* e = new test_support::BmpContentEncoder;
        e->encode(test_support::mixedFrame());
        return e;
    }();
    return *made;
}

const RegionEventArgs& update(const hx::Rect& tiles)
{
    static const RegionEventArgs whole = encoder().restartingUpdate(1, kWholeTiles);
    static const RegionEventArgs band = encoder().restartingUpdate(1, kBandTiles);
    return tiles == kWholeTiles ? whole : band;
}

enum class Server { None, WithoutRecorder, WithRecorder };

void BM_Receive(benchmark::State& state, hx::Rect tiles, Server server)
{
    const RegionEventArgs& args = update(tiles);
    SmartPtr<Content> content = new Content;
    std::unique_ptr<test_support::RecordingServer> home;
    test_support::RecordingChannel* recorder = nullptr;
    if (server != Server::None) {
        home = std::make_unique<test_support::RecordingServer>("viewer");
        content->setZozPathElements("content");
        (*home)->assignObject(content.get());
        content->mSubscribtionStateMatrix.Set(home->channel().id(), sl::IExternizable::Subscriber);
        if (server == Server::WithRecorder) {
            recorder = &home->join(sl::RECORDER_CONNECTOR);
            content->mSubscribtionStateMatrix.Set(recorder->id(), sl::IExternizable::Subscriber);
        }
    }
    test_support::deliverUpdate(*content, args);
    if (content->refusedUpdates() != 0 || content->GetCacheSize() == 0)
        std::abort();
    for (auto _ : state) {
        test_support::deliverUpdate(*content, args);
        if (recorder)
            recorder->mPackages.clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tiles.width() * tiles.height() * 256);
    state.counters["bytes"] = double(args.bytes());
}
BENCHMARK_CAPTURE(BM_Receive, FullDesktop, kWholeTiles, Server::None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Receive, OneBand, kBandTiles, Server::None)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Receive, OneBandServerWithoutRecorder, kBandTiles, Server::WithoutRecorder)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Receive, OneBandRecorded, kBandTiles, Server::WithRecorder)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Receive, FullDesktopRecorded, kWholeTiles, Server::WithRecorder)->Unit(benchmark::kMillisecond);

// zlib inflates the full update's data and the JPEG library decodes the desktop as one image.
void BM_LibraryInflateAndJpegDecodeQuality40(benchmark::State& state)
{
    const RegionEventArgs& args = update(kWholeTiles);
    const std::vector<uint32_t>& pixels = test_support::mixedFrame().pixels;
    std::vector<unsigned char> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(pixels[i]);
    }
    const std::string jpeg = test_support::libraryJpeg({kFrameWidth, kFrameHeight}, rgb.data());
    std::vector<unsigned char> decoded(rgb.size());
    for (auto _ : state) {
        service::CompressorCache streams;
        int64_t local = 0;
        hx::mem::MemoryAtomList data = args.tileData;
        if (streams.acceptBlock(1, 0, local) != hx::NoError || streams.inflateBlock(1, data, 1u << 30) != hx::NoError)
            std::abort();
        test_support::libraryDecode(jpeg, decoded.data());
        benchmark::DoNotOptimize(decoded.data());
        benchmark::DoNotOptimize(data.length());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrameWidth * kFrameHeight);
    state.counters["jpegBytes"] = double(jpeg.size());
}
BENCHMARK(BM_LibraryInflateAndJpegDecodeQuality40)->Unit(benchmark::kMillisecond);

} // namespace
