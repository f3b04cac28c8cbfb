// The VNC viewer endpoint on the RFB client's recorded 1920 x 1080 streams (the mixed screen with
// Tight + JPEG and with ZRLE, four full-screen updates each): connecting, the handshake, decoding
// and painting into the picture on its connection thread, as frames a second. Its idle cost is
// the processor time of the whole process while a connected endpoint's server stays silent for a
// second (the loop waits up to 100 ms a turn).
#include "remote_access/vnc/VncRemoteAccessEndpoint.h"
#include "service/LocalConnectionService.h"
#include "service/ServiceRepository.h"
#include "support/CpuSeconds.h"
#include "support/RfbRecordings.h"
#include "support/Worker.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using rfb_bench::ReplayServer;

// Forwards the VNC URL straight to the replay server.
class DirectForwarding : public service::LocalConnectionService {
public:
    explicit DirectForwarding(int port) : mPort(port) {}
    void addLocalPortForwarding(const sl::Url&, const UrlCallback& onSuccess, const FailureCallback&) override
    {
        onSuccess(sl::Url("127.0.0.1", unsigned(mPort)));
    }

private:
    int mPort;
};

// An endpoint connected to a replay server on a worker, its owner thread.
class EndpointRun {
public:
    EndpointRun(const std::vector<uint8_t>& bytes, bool hold) : mServer(bytes, hold)
    {
        vncclient::rfbEnableClientLogging = vncclient::rfbFalse;
        mWorker.run([this] {
            mRepository = std::make_unique<service::ServiceRepository>();
            mRepository->registerType("NetworkConnectionService",
                                      SmartPtr<service::Service>(new DirectForwarding(mServer.port())));
            mEndpoint = std::make_unique<service::VncRemoteAccessEndpoint>(*mRepository);
            mEndpoint->connect(sl::Url("vnc://10.1.2.3:5900"), [this] { connected = true; },
                               [this](hx::ErrorID) { ended = true; });
        });
    }
    ~EndpointRun()
    {
        mWorker.run([this] {
            mEndpoint.reset();
            mRepository.reset();
        });
    }
    // Serves the owner thread until the flag is set.
    void await(const std::atomic<bool>& flag)
    {
        while (!flag)
            mWorker.run([] {});
    }

    std::atomic<bool> connected{false};
    std::atomic<bool> ended{false};

private:
    ReplayServer mServer;
    test_support::Worker mWorker{"owner"};
    std::unique_ptr<service::ServiceRepository> mRepository;
    std::unique_ptr<service::VncRemoteAccessEndpoint> mEndpoint;
};

void BM_ViewerEndpointFrames(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = rfb_bench::recording(2, int(state.range(0)));
    for (auto _ : state) {
        EndpointRun run(bytes, false);
        run.await(run.ended);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations() * rfb_bench::kUpdates), benchmark::Counter::kIsRate);
    state.SetLabel(std::string("mixed ") + rfb_bench::kEncodings[state.range(0)].name);
}
BENCHMARK(BM_ViewerEndpointFrames)->ArgName("encoding")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewerEndpointIdle(benchmark::State& state)
{
    EndpointRun run(rfb_bench::recording(0, 4), true);
    run.await(run.connected);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double busy = 0;
    for (auto _ : state) {
        const double before = test_support::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        busy = test_support::processCpuSeconds() - before;
    }
    state.counters["cpu_percent"] = 100 * busy;
}
BENCHMARK(BM_ViewerEndpointIdle)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
