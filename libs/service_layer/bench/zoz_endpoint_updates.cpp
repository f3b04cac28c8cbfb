// Full-screen 1920 × 1080 updates from a sharing computer on 127.0.0.1 to the picture of a ZOZ
// viewer endpoint, beside the reception of the same updates alone by a bitmap content of the
// registered store (inflate, QUV8 decoding, DCT transcoding, merge into the display bitmap).
// The sharer sends a screen of a photograph and one of text in turn, each changing every tile,
// as one continuous stream of 48 frames per iteration, and passes each update on to the viewer
// as it comes (a run in which its relay re-encoded anything is refused); an endpoint stream ends
// when the picture shows its last screen, the text, whose palette tiles every decoder shows
// exactly. Items are frames, so items per second are frames per second; the goal is an endpoint
// time per frame at most 1.25 times the reception alone, which takes the same streams. The
// endpoint's picture is painted by its window manager's flush timer every 50 ms, merging what
// came since the last flush: a stream waits once for the flush after its last frame, up to
// 50 ms, which the stream's length keeps to about a millisecond per frame instead of dominating
// short bursts. Beside the time, the processor time per frame of the calling thread (which runs
// the endpoint and polls for its picture) and of the whole process (which holds the sharer too,
// decoding every update itself).
#include "applicationsharing/WindowTypeStore.h"
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "support/BmpContentEncoder.h"
#include "support/CpuSeconds.h"
#include "support/Eventually.h"
#include "support/SyntheticFrames.h"
#include "support/TestNetwork.h"
#include "support/ZozSharer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

// Last: the Qt headers define keywords that the headers above use as names.
#include "private/MelkoApplicationBase.h"

#include <QCoreApplication>
#include <QImage>

namespace {

using test_support::kFrameHeight;
using test_support::kFrameWidth;
using Frame = std::vector<test_support::BandUpdate>;

constexpr int kStreamFrames = 48;
constexpr int kStreams = 3;
// Every 97th pixel: text and photograph differ at almost all of them.
constexpr size_t kSampleStep = 97;

// The screens in turn, encoded on one running stream, with the picture each leaves.
struct Screens {
    std::vector<Frame> frames;
    std::vector<std::vector<uint32_t>> samples;
};

const Screens& screens()
{
    static const Screens made = [] {
        Screens s;
        test_support::BmpContentEncoder encoder;
        hx::Bitmap shown(kFrameWidth, kFrameHeight, false);
        for (int i = 0; i < kStreamFrames * kStreams; ++i) {
            s.frames.push_back(encoder.encode(i % 2 ? test_support::textFrame() : test_support::photoFrame()));
            encoder.paintShown(shown);
            std::vector<uint32_t> sample;
            for (size_t at = 0; at < size_t(kFrameWidth) * kFrameHeight; at += kSampleStep)
                sample.push_back(shown.getPixel(hx::Point(int(at % kFrameWidth), int(at / kFrameWidth))) & 0xFFFFFF);
            s.samples.push_back(std::move(sample));
        }
        return s;
    }();
    return made;
}

bool showsSample(service::ZozRemoteAccessEndpoint& endpoint, const std::vector<uint32_t>& sample)
{
    const boost::shared_ptr<QImage> picture = endpoint.image();
    if (!picture || picture->width() != kFrameWidth || picture->height() != kFrameHeight)
        return false;
    const auto* pixels = reinterpret_cast<const uint32_t*>(picture->constBits());
    for (size_t i = 0; i < sample.size(); ++i)
        if ((pixels[i * kSampleStep] & 0xFFFFFF) != sample[i])
            return false;
    return true;
}

// Counts the endpoint's repaints: the picture is compared only after one, so that the
// comparison does not take the thread the endpoint paints on.
struct RepaintCounter : hx::delegate::CallBack {
    ~RepaintCounter() override { disconnect_all(); }
    void onSurface(const QRect&) { ++repaints; }
    // Whether a repaint came since the last call.
    bool repainted()
    {
        const bool changed = repaints != seen;
        seen = repaints;
        return changed;
    }
    int repaints = 0;
    int seen = 0;
};

// Processor time of the calling thread and of the whole process since it was made.
class CpuWatch {
public:
    double thread() const { return test_support::threadCpuSeconds() - mThread; }
    double process() const { return test_support::processCpuSeconds() - mProcess; }

private:
    double mThread = test_support::threadCpuSeconds();
    double mProcess = test_support::processCpuSeconds();
};

// Times are shown as seconds with an SI prefix: "102m" is 102 ms.
void countFrames(benchmark::State& state, const CpuWatch& cpu)
{
    const double frames = double(state.iterations()) * kStreamFrames;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["timePerFrame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["threadCpuPerFrame"] = cpu.thread() / frames;
    state.counters["processCpuPerFrame"] = cpu.process() / frames;
}

void BM_ReceptionAlone(benchmark::State& state)
{
    using Content = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowBmpContent;
    const Screens& s = screens();
    SmartPtr<Content> content = new Content;
    size_t next = 0;
    const CpuWatch cpu;
    for (auto _ : state) {
        for (int i = 0; i < kStreamFrames; ++i, ++next) {
            for (const test_support::BandUpdate& update : s.frames[next])
                test_support::deliverUpdate(*content, update);
        }
    }
    if (content->refusedUpdates() != 0)
        std::abort();
    countFrames(state, cpu);
}
BENCHMARK(BM_ReceptionAlone)->Iterations(kStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

// The application's main thread, where the endpoint lives and its picture is painted.
void adoptMainThread()
{
    static int argc = 1;
    static char name[] = "zoz_endpoint_updates";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static hx::MelkoApplicationBase base(name);
}

void BM_EndpointFullScreenUpdates(benchmark::State& state)
{
    adoptMainThread();
    const Screens& s = screens();
    test_support::ZozSharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    service::ServiceRepository services;
    services.registerType(service::NetworkConnectionService::cTypeName,
                          SmartPtr<service::Service>(new test_support::TestNetwork(true)));
    auto endpoint = std::make_unique<service::ZozRemoteAccessEndpoint>(services);
    endpoint->connectAppsharing(sharer.url(test_support::ZozSharer::cWindowManager),
                                sharer.url(test_support::ZozSharer::cInputControl));
    // The viewer shows the sharer's desktop and its content passes updates on to the viewer.
    if (!test_support::eventuallyOnMainThread([&] { return endpoint->image() && sharer.contentViewers(); }))
        std::abort();
    RepaintCounter counter;
    endpoint->surfaceChangedSignal.connect(&counter, &RepaintCounter::onSurface);
    size_t next = 0;
    const CpuWatch cpu;
    for (auto _ : state) {
        const size_t last = next + kStreamFrames - 1;
        std::thread sending([&] {
            for (size_t i = next; i <= last; ++i)
                sharer.send(s.frames[i]);
        });
        const bool shown = test_support::eventuallyOnMainThread(
            [&] { return counter.repainted() && showsSample(*endpoint, s.samples[last]); });
        sending.join();
        if (!shown)
            std::abort();
        next = last + 1;
    }
    countFrames(state, cpu);
    const test_support::ZozSharer::Traffic traffic = sharer.traffic();
    if (traffic.reencoded != 0 || traffic.forwarded == 0)
        state.SkipWithError("the sharer's relay did not pass every update on as it came");
    state.counters["forwardedBytesPerFrame"] = double(traffic.forwarded) / (double(state.iterations()) * kStreamFrames);
    counter.disconnect_all();
    endpoint.reset();
}
BENCHMARK(BM_EndpointFullScreenUpdates)->Iterations(kStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
