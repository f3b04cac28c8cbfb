// Time to a route with real probes, in a network namespace of the benchmark's own: the detect
// server answering on every port, every port refusing, and every port black-holed (the probe's
// 4 s connect limit and 10 s request limit then decide). The SSH network gives one whole
// attempt 120 s; the counter "share_of_attempt" says how much of it one detection takes.

#include "support/DetectPeers.h"
#include "support/TempFolder.h"

#include "LibraryLifetime.h"
#include "transport/CACertStore.h"
#include "transport/CurlInit.h"
#include "transport/detection/DetectInternetSettings.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double cAttemptDeadlineSeconds = 120;

// Before any thread starts.
const bool gInPrivateNetwork = test_support::enterPrivateNetwork();

// Listeners on 127.0.0.3 that never accept, their backlogs filled: further connects get no
// answer at all.
class BlackHole {
public:
    BlackHole()
    {
        for (uint16_t port : {uint16_t(80), uint16_t(443)}) {
            const int listener = openOn(port);
            mSockets.push_back(listener);
            for (int i = 0; i < 4; ++i) {
                const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                sockaddr_in target = address(port);
                ::connect(filler, reinterpret_cast<sockaddr*>(&target), sizeof(target));
                mSockets.push_back(filler);
            }
        }
    }
    ~BlackHole()
    {
        for (int fd : mSockets)
            ::close(fd);
    }

private:
    static sockaddr_in address(uint16_t port)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.3", &at.sin_addr);
        return at;
    }
    static int openOn(uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at = address(port);
        ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at));
        ::listen(fd, 0);
        return fd;
    }
    std::vector<int> mSockets;
};

struct Setup {
    Setup()
    {
        ready = gInPrivateNetwork;
        sl::curlInit();
        server = std::make_unique<test_support::DetectServer>();
        sl::CACertStore::setFolder(folder.path());
        sl::CACertStore::setOperatorRootCertificateFile(server->caFile());
        sl::CACertStore::onShutdown(hx::LAYER_RELEASING);
        ready = ready && server->ready();
    }
    bool ready = false;
    test_support::TempFolder folder;
    std::unique_ptr<test_support::DetectServer> server;
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void detectOnce(benchmark::State& state, const std::string& url)
{
    if (!setup().ready) {
        state.SkipWithError("needs root for a network namespace");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        SmartPtr<sl::DetectInternetSettings> detection(new sl::DetectInternetSettings);
        sl::Route request;
        request.mUrl = sl::Url(url);
        request.mMode = sl::ALL_DIRECT_MODI;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(detection->detect(request));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["share_of_attempt"] = seconds / cAttemptDeadlineSeconds;
}

void BM_RouteAllPortsAnswering(benchmark::State& state)
{
    detectOnce(state, "https://127.0.0.2:443");
}

void BM_RouteAllPortsRefused(benchmark::State& state)
{
    detectOnce(state, "https://127.0.0.4:443");
}

void BM_RouteAllPortsBlackHoled(benchmark::State& state)
{
    BlackHole hole;
    detectOnce(state, "https://127.0.0.3:443");
}

} // namespace

BENCHMARK(BM_RouteAllPortsAnswering)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RouteAllPortsRefused)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RouteAllPortsBlackHoled)->Unit(benchmark::kMillisecond)->Iterations(1);
