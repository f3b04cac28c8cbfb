// Full-screen 1920 × 1080 updates from a sharing computer on 127.0.0.1 to the picture of a ZOZ
// viewer endpoint, beside the reception of the same updates alone by a bitmap content of the
// registered store (inflate, QUV8 decoding, DCT transcoding, merge into the display bitmap).
// The sharer is a second process (this program started again), so that the endpoint's process
// holds the endpoint and its transport only, as the reception's holds the reception only: the
// sharer decodes every update itself and would otherwise share the tile allocator's lock and
// the caches with the endpoint. It sends a screen of a photograph and one of text in turn, each
// changing every tile, as one continuous stream of 48 frames per iteration, and passes each
// update on to the viewer as it comes (a run in which its relay re-encoded anything is
// refused). Each stream ends with the text with one line typed anew, all of it sent, and an
// endpoint stream ends when the picture shows that screen, which no other frame of the stream
// leaves and whose palette tiles every decoder shows exactly. Items are frames, so items per
// second are frames per second; the goal is an endpoint time per frame at most 1.25 times the
// reception alone, which takes the same streams. The endpoint's picture is painted by its
// window manager's flush timer every 50 ms, merging what came since the last flush: a stream
// waits once for the flush after its last frame, up to 50 ms, which the stream's length keeps
// to about a millisecond per frame instead of dominating short bursts. Beside the time, the
// processor time per frame of the calling thread (which runs the endpoint and polls for its
// picture) and of the whole process, which is the endpoint's process alone: the sharer's is
// not counted.
#include "applicationsharing/WindowTypeStore.h"
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "SecondProcessMain.h"
#include "support/BenchSecondProcess.h"
#include "support/BmpContentEncoder.h"
#include "support/CpuSeconds.h"
#include "support/Eventually.h"
#include "support/SyntheticFrames.h"
#include "support/TestNetwork.h"
#include "support/ZozSharer.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Last: the Qt headers define keywords that the headers above use as names.
#include "private/MelkoApplicationBase.h"

#include <QCoreApplication>
#include <QImage>

namespace {

const char* const cSharerVariable = "MELKO_ZOZ_BENCH_SHARER";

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

// Photograph and text in turn; a stream's last frame is the text with one line typed anew,
// all of it changed, so that the picture shows the stream's end only when it came.
const test_support::SyntheticFrame& screen(int index)
{
    static const test_support::SyntheticFrame streamEnd = [] {
        test_support::SyntheticFrame retyped = test_support::textLineChangeFrame();
        retyped.changed = hx::Rect(0, 0, kFrameWidth, kFrameHeight);
        return retyped;
    }();
    if (index % kStreamFrames == kStreamFrames - 1)
        return streamEnd;
    return index % 2 ? test_support::textFrame() : test_support::photoFrame();
}

const Screens& screens()
{
    static const Screens made = [] {
        Screens s;
        test_support::BmpContentEncoder encoder;
        hx::Bitmap shown(kFrameWidth, kFrameHeight, false);
        for (int i = 0; i < kStreamFrames * kStreams; ++i) {
            s.frames.push_back(encoder.encode(screen(i)));
            encoder.paintShown(shown);
            std::vector<uint32_t> sample;
            for (size_t at = 0; at < size_t(kFrameWidth) * kFrameHeight; at += kSampleStep)
                sample.push_back(shown.getPixel(hx::Point(int(at % kFrameWidth), int(at / kFrameWidth))) & 0xFFFFFF);
            s.samples.push_back(std::move(sample));
        }
        for (size_t last = kStreamFrames - 1; last < s.samples.size(); last += kStreamFrames)
            if (s.samples[last] == s.samples[last - 2])
                std::abort(); // a stream's end would not be told from its text frames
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

// The second process: the sharing computer on a free port of 127.0.0.1, which writes the URLs
// of its window manager and its input control to standard output, one a line, then answers
// the lines of its standard input until it closes:
//   "send FIRST LAST": sends the screens' frames FIRST to LAST, answers nothing;
//   "viewers": answers the number of viewers its content passes updates on to;
//   "traffic": answers the bytes its relay passed on unchanged and re-encoded.
int playSharer(const char*)
{
    const Screens& s = screens();
    test_support::ZozSharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    std::cout << sharer.url(test_support::ZozSharer::cWindowManager).toString() << '\n'
              << sharer.url(test_support::ZozSharer::cInputControl).toString() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream command(line);
        std::string verb;
        command >> verb;
        if (verb == "send") {
            size_t first = 0, last = 0;
            command >> first >> last;
            for (size_t i = first; i <= last && i < s.frames.size(); ++i)
                sharer.send(s.frames[i]);
        } else if (verb == "viewers") {
            std::cout << sharer.contentViewers() << std::endl;
        } else if (verb == "traffic") {
            const test_support::ZozSharer::Traffic traffic = sharer.traffic();
            std::cout << traffic.forwarded << ' ' << traffic.reencoded << std::endl;
        }
    }
    return 0;
}

// The sharer's process as the endpoint's process sees it: started at construction, ended at
// destruction, which closes its standard input.
class SharerProcess {
public:
    SharerProcess() : mPid(test_support::spawnThisProgram({{cSharerVariable, "1"}}, &mInput, &mOutput))
    {
        if (mPid > 0) {
            mWindowManager = sl::Url(test_support::readLine(mOutput));
            mInputControl = sl::Url(test_support::readLine(mOutput));
        }
    }
    ~SharerProcess()
    {
        ::close(mInput);
        ::close(mOutput);
        if (mPid > 0)
            ::waitpid(mPid, nullptr, 0);
    }
    SharerProcess(const SharerProcess&) = delete;
    SharerProcess& operator=(const SharerProcess&) = delete;

    bool listening() const { return mWindowManager.isValidAddress() && mInputControl.isValidAddress(); }
    const sl::Url& windowManager() const { return mWindowManager; }
    const sl::Url& inputControl() const { return mInputControl; }

    // Whether the command went out.
    bool tell(const std::string& command)
    {
        const std::string line = command + "\n";
        return ::write(mInput, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    // The answer's line; empty when the sharer is gone.
    std::string ask(const std::string& command) { return tell(command) ? test_support::readLine(mOutput) : std::string(); }

private:
    int mInput = -1;
    int mOutput = -1;
    const pid_t mPid;
    sl::Url mWindowManager;
    sl::Url mInputControl;
};

void BM_EndpointFullScreenUpdates(benchmark::State& state)
{
    adoptMainThread();
    const Screens& s = screens();
    SharerProcess sharer;
    if (!sharer.listening()) {
        state.SkipWithError("the sharer's process did not start listening");
        return;
    }
    service::ServiceRepository services;
    services.registerType(service::NetworkConnectionService::cTypeName,
                          SmartPtr<service::Service>(new test_support::TestNetwork(true)));
    auto endpoint = std::make_unique<service::ZozRemoteAccessEndpoint>(services);
    endpoint->connectAppsharing(sharer.windowManager(), sharer.inputControl());
    // The viewer shows the sharer's desktop and its content passes updates on to the viewer.
    if (!test_support::eventuallyOnMainThread([&] { return endpoint->image() && std::atoi(sharer.ask("viewers").c_str()) > 0; }))
        std::abort();
    RepaintCounter counter;
    endpoint->surfaceChangedSignal.connect(&counter, &RepaintCounter::onSurface);
    size_t next = 0;
    const CpuWatch cpu;
    for (auto _ : state) {
        const size_t last = next + kStreamFrames - 1;
        const bool shown = sharer.tell("send " + std::to_string(next) + " " + std::to_string(last))
                           && test_support::eventuallyOnMainThread([&] {
                                  return counter.repainted() && showsSample(*endpoint, s.samples[last]);
                              });
        if (!shown)
            std::abort();
        next = last + 1;
    }
    countFrames(state, cpu);
    int64_t forwarded = 0, reencoded = -1;
    std::istringstream(sharer.ask("traffic")) >> forwarded >> reencoded;
    if (reencoded != 0 || forwarded == 0)
        state.SkipWithError("the sharer's relay did not pass every update on as it came");
    state.counters["forwardedBytesPerFrame"] = double(forwarded) / (double(state.iterations()) * kStreamFrames);
    counter.disconnect_all();
    endpoint.reset();
}
BENCHMARK(BM_EndpointFullScreenUpdates)->Iterations(kStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench_support::benchmarkMain(argc, argv, cSharerVariable, playSharer);
}
