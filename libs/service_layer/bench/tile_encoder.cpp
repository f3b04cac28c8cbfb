// The tile encoder on synthetic 1920 x 1080 desktops, beside libvncserver's Tight encoder as
// the reference: text on white, window chrome, a photograph, a gradient, a mixed screen and a
// one-line change of the text page. Items are pixels (the whole frame, or the changed line's
// band for the one-line change, the same count for both encoders), so the rates compare
// directly; the "bytes" counter is what one update of the frame costs on the wire.
//
// Tight runs as a viewer would ask for it: one client on a socket pair, Tight with
// compression level 1 and JPEG quality level 2 (the level nearest quality 40), each frame sent
// as one frame-buffer update and counted in the bytes read at the viewer's end. Every rate is
// the CPU time of the thread that encodes, so a busy machine skews both sides alike.
#include "bitmap_compression/PixelClouds.h"
#include "graphic/Region.h"
#include "support/SyntheticFrames.h"
#include "support/TileStripPipeline.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <rfb/rfb.h>
#include <rfb/rfbregion.h>
}

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using test_support::kFrameHeight;
using test_support::kFrameWidth;
using test_support::SyntheticFrame;

// The frames in benchmark order; argument n is frame n.
const SyntheticFrame& benchFrame(int64_t n) { return *test_support::syntheticFrames().at(size_t(n)); }

// The frame an update of `frame` follows: the text page for the one-line change, else none.
const SyntheticFrame* benchPredecessor(const SyntheticFrame& frame)
{
    return &frame == &test_support::textLineChangeFrame() ? &test_support::textFrame() : nullptr;
}

void benchFrameArguments(benchmark::internal::Benchmark* b)
{
    b->ArgName("frame");
    for (size_t n = 0; n < test_support::syntheticFrames().size(); ++n)
        b->Arg(int64_t(n));
}

// Frame n with the true-colour tiles travelling as they are (dct 0) or as DCT tiles (dct 1).
void benchRouteArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"frame", "dct"});
    for (int64_t dct : {0, 1})
        for (size_t n = 0; n < test_support::syntheticFrames().size(); ++n)
            b->Args({int64_t(n), dct});
}

void countFramePixels(benchmark::State& state, const SyntheticFrame& frame)
{
    state.SetLabel(frame.name);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frame.changed.area()));
}

// The viewer's end of the socket pair: reads everything the server writes and counts it. The
// reads happen under the lock, so a count taken under the lock with nothing left in the
// socket covers every byte written before.
class ViewerEnd {
public:
    explicit ViewerEnd(int fd) : mFd(fd), mReader([this] { drain(); }) {}
    ~ViewerEnd()
    {
        mStop = true;
        mReader.join();
    }

    uint64_t settledBytes()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mMutex);
                int pending = 0;
                if (ioctl(mFd, FIONREAD, &pending) == 0 && pending == 0)
                    return mBytes;
            }
            std::this_thread::yield();
        }
    }

private:
    void drain()
    {
        std::vector<char> buffer(1 << 20);
        while (!mStop) {
            pollfd readable{mFd, POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0)
                continue;
            std::lock_guard<std::mutex> lock(mMutex);
            const ssize_t n = recv(mFd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0)
                mBytes += uint64_t(n);
        }
    }

    int mFd;
    std::mutex mMutex;
    uint64_t mBytes = 0;
    std::atomic<bool> mStop{false};
    std::thread mReader;
};

// A server screen of the frame size in the tile codec's pixel layout (0x00RRGGBB) with one
// client that asked for Tight at compression level 1 and JPEG quality level 2.
class TightReference {
public:
    TightReference()
    {
        rfbLogEnable(0);
        int argc = 1;
        char name[] = "tile_encoder";
        char* argv[] = {name, nullptr};
        mScreen = rfbGetScreen(&argc, argv, kFrameWidth, kFrameHeight, 8, 3, 4);
        mScreen->serverFormat.redShift = 16;
        mScreen->serverFormat.greenShift = 8;
        mScreen->serverFormat.blueShift = 0;
        if (!mScreen || socketpair(AF_UNIX, SOCK_STREAM, 0, mSockets) != 0)
            std::abort();
        mViewer = std::make_unique<ViewerEnd>(mSockets[1]);
        mClient = rfbNewClient(mScreen, mSockets[0]);
        if (!mClient)
            std::abort();
        mClient->state = rfbClientRec::RFB_NORMAL;
        askForTight();
    }
    ~TightReference()
    {
        rfbClientConnectionGone(mClient);
        mViewer.reset();
        close(mSockets[1]);
        mScreen->frameBuffer = nullptr;
        rfbScreenCleanup(mScreen);
    }
    TightReference(const TightReference&) = delete;
    TightReference& operator=(const TightReference&) = delete;

    // One frame-buffer update of the rectangle, the screen showing `frame` from now.
    void send(const SyntheticFrame& frame, const hx::Rect& r)
    {
        mScreen->frameBuffer = reinterpret_cast<char*>(const_cast<uint32_t*>(frame.pixels.data()));
        sraRegionPtr region = sraRgnCreateRect(r.left, r.top, r.right, r.bottom);
        sraRgnMakeEmpty(mClient->requestedRegion);
        sraRgnOr(mClient->requestedRegion, region);
        if (!rfbSendFramebufferUpdate(mClient, region))
            std::abort();
        sraRgnDestroy(region);
    }
    uint64_t bytesReceived() { return mViewer->settledBytes(); }
    const rfbClientRec& client() const { return *mClient; }

private:
    // The viewer's SetEncodings message, handled as the server handles any client message.
    void askForTight()
    {
        const uint32_t encodings[] = {rfbEncodingTight, rfbEncodingCompressLevel0 + 1, rfbEncodingQualityLevel0 + 2,
                                      rfbEncodingLastRect};
        std::vector<unsigned char> message{rfbSetEncodings, 0, 0, uint8_t(std::size(encodings))};
        for (uint32_t e : encodings) {
            const uint32_t wire = htonl(e);
            const auto* bytes = reinterpret_cast<const unsigned char*>(&wire);
            message.insert(message.end(), bytes, bytes + 4);
        }
        if (write(mSockets[1], message.data(), message.size()) != ssize_t(message.size()))
            std::abort();
        while (mClient->preferredEncoding != rfbEncodingTight) {
            pollfd readable{mSockets[0], POLLIN, 0};
            poll(&readable, 1, 100);
            rfbProcessClientMessage(mClient);
        }
    }

    rfbScreenInfoPtr mScreen = nullptr;
    rfbClientPtr mClient = nullptr;
    int mSockets[2] = {-1, -1};
    std::unique_ptr<ViewerEnd> mViewer;
};

void BM_TightEncoder(benchmark::State& state)
{
    const SyntheticFrame& frame = benchFrame(state.range(0));
    const SyntheticFrame* before = benchPredecessor(frame);
    TightReference tight;
    if (before)
        tight.send(*before, before->changed);
    uint64_t bytes = 0;
    bool forth = true;
    for (auto _ : state) {
        // A one-line change goes back and forth, so that every update changes the line.
        const uint64_t start = tight.bytesReceived();
        tight.send(forth || !before ? frame : *before, frame.changed);
        if (forth) {
            state.PauseTiming();
            bytes = tight.bytesReceived() - start;
            state.ResumeTiming();
        }
        forth = !forth;
    }
    state.counters["bytes"] = double(bytes);
    state.counters["compress_level"] = tight.client().tightCompressLevel;
    state.counters["jpeg_quality"] = tight.client().turboQualityLevel;
    state.counters["subsampling"] = tight.client().turboSubsampLevel;
    countFramePixels(state, frame);
}
BENCHMARK(BM_TightEncoder)->Apply(benchFrameArguments)->Unit(benchmark::kMillisecond);

using test_support::FrameStrips;
using test_support::TileStripReceiver;
using test_support::TileStripSender;
using test_support::TrueColorRoute;
using Updates = std::vector<hx::mem::MemoryAtomList>;

uint32_t updateBytes(const Updates& updates)
{
    uint32_t bytes = 0;
    for (const hx::mem::MemoryAtomList& update : updates)
        bytes += update.length();
    return bytes;
}

// The encoder path: each strip classified, its palette changes and both layers in the QUV8
// form (the true-colour tiles turned into DCT tiles first on the DCT route), deflated with a
// sync flush per strip. A whole frame goes to a fresh sender, so that no
// tile is skipped as unchanged (made while the timing pauses); a one-line change goes back and
// forth on one sender that was given the text page first.
void BM_TileEncoder(benchmark::State& state)
{
    service::bmp_processing::InitializeShiftedColorTable();
    const SyntheticFrame& frame = benchFrame(state.range(0));
    const SyntheticFrame* before = benchPredecessor(frame);
    const FrameStrips strips(frame);
    const FrameStrips beforeStrips(before ? *before : frame);
    const auto route = TrueColorRoute(state.range(1));
    auto sender = std::make_unique<TileStripSender>(route);
    Updates updates;
    if (before)
        sender->sendFrame(beforeStrips, before->changed, updates);
    bool forth = true;
    uint32_t bytes = 0;
    for (auto _ : state) {
        updates.clear();
        if (!before) {
            state.PauseTiming();
            sender = std::make_unique<TileStripSender>(route);
            state.ResumeTiming();
        }
        sender->sendFrame(forth || !before ? strips : beforeStrips, frame.changed, updates);
        if (forth)
            bytes = updateBytes(updates);
        forth = !forth;
    }
    state.counters["bytes"] = double(bytes);
    countFramePixels(state, frame);
}
BENCHMARK(BM_TileEncoder)->Apply(benchRouteArguments)->Unit(benchmark::kMillisecond);

// The decoder path: the frame's updates inflated, their palette changes applied, both layers
// read (DCT tiles turned back into true-colour tiles), and the changed pixels painted into the
// display bitmap, by a fresh receiver each time (which takes the text page first for the
// one-line change, while the timing pauses).
void BM_TileDecoder(benchmark::State& state)
{
    service::bmp_processing::InitializeShiftedColorTable();
    const SyntheticFrame& frame = benchFrame(state.range(0));
    const SyntheticFrame* before = benchPredecessor(frame);
    TileStripSender sender(TrueColorRoute(state.range(1)));
    Updates earlier, updates;
    if (before)
        sender.sendFrame(FrameStrips(*before), before->changed, earlier);
    sender.sendFrame(FrameStrips(frame), frame.changed, updates);
    hx::Bitmap display(kFrameWidth, kFrameHeight, false, 0);
    display.SetClipping(hx::Region(frame.changed));
    for (auto _ : state) {
        state.PauseTiming();
        auto receiver = std::make_unique<TileStripReceiver>();
        for (const hx::mem::MemoryAtomList& update : earlier)
            receiver->receive(update);
        state.ResumeTiming();
        for (const hx::mem::MemoryAtomList& update : updates)
            if (receiver->receive(update) != hx::NoError)
                std::abort();
        receiver->paint(display);
        state.PauseTiming();
        receiver.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(updateBytes(updates));
    countFramePixels(state, frame);
}
BENCHMARK(BM_TileDecoder)->Apply(benchRouteArguments)->Unit(benchmark::kMillisecond);

// The decoder's floor: copying the frame's pixels once.
void BM_FrameMemcpy(benchmark::State& state)
{
    const SyntheticFrame& frame = benchFrame(state.range(0));
    std::vector<uint32_t> copy(frame.pixels.size());
    const hx::Rect& r = frame.changed;
    for (auto _ : state) {
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(&copy[size_t(y) * kFrameWidth + r.left], &frame.pixels[size_t(y) * kFrameWidth + r.left],
                        size_t(r.width()) * sizeof(uint32_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    countFramePixels(state, frame);
}
BENCHMARK(BM_FrameMemcpy)->Apply(benchFrameArguments);

} // namespace
