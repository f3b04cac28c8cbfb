// The client executable started as a user starts it, to its first window on an X display of
// the benchmark's own, paired in every iteration with a Qt hello-world executable started the
// same way (goal: at most 1.5 times its wall time). Both report the processor time of all
// their threads up to that window; the client also its time to ONLINE when the test
// connection server runs around the benchmark, and its peak resident memory by then (goal:
// at most 60 MB; the largest of all runs, beside the hello-world's).

#include "FirstWindowWatch.h"
#include "ProgramRun.h"

#include "support/PrivateHome.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

using bench_support::FirstWindowWatch;
using bench_support::ProgramRun;
using Clock = ProgramRun::Clock;

// Generous bounds for a loaded machine; a program that misses them fails the benchmark.
constexpr std::chrono::seconds cWindowWait(60), cOnlineWait(120);

double ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct StartFigures {
    double toWindowMs = 0, cpuMs = 0, toOnlineMs = 0, peakResidentMb = 0;
};

bool underConnectionServer()
{
    return std::getenv("MELKO_TEST_SERVER") != nullptr;
}

StartFigures started(FirstWindowWatch& watch, const std::string& program, bool client)
{
    watch.forgetEarlierEvents();
    ProgramRun run({program});
    const auto shown = run.started() ? watch.nextMap(Clock::now() + cWindowWait) : std::nullopt;
    if (!shown)
        throw std::runtime_error(program + " showed no window");
    StartFigures figures;
    figures.toWindowMs = ms(*shown - run.startedAt());
    figures.cpuMs = ms(run.threadsCpuTime());
    if (client && underConnectionServer()) {
        if (!run.printedLine("connection to the server: ONLINE", Clock::now() + cOnlineWait))
            throw std::runtime_error("the client did not reach ONLINE");
        figures.toOnlineMs = ms(Clock::now() - run.startedAt());
    }
    figures.peakResidentMb = run.peakResidentBytes() / (1024.0 * 1024.0);
    return figures;
}

// The environment both programs start in: the display, no session bus or accessibility bridge
// (as on the end-to-end tests' displays), and a home, the client's lock folder and settings
// stores in private folders that every run of the benchmark shares, as restarts of one
// installation do, so that the client's data stays out of the home of whoever runs it.
// Qt's GLX integration stays off: on the virtual display it loads Mesa's software renderer
// with its LLVM (about 50 MB resident in any Qt window program), which would measure the
// machine's graphics driver rather than the program.
class StartEnvironment {
public:
    StartEnvironment() : mDisplay({"-screen", "0", "1024x768x24"})
    {
        ::setenv("DISPLAY", mDisplay.name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        ::setenv("QT_ACCESSIBILITY", "0", 1);
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
        ::setenv("XDG_RUNTIME_DIR", mRuntime.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", mConfig.path().c_str(), 1);
        ::setenv("MELKO_SHARED_ROOT", mShared.path().c_str(), 1);
    }
    const std::string& display() const { return mDisplay.name(); }
    std::string failure() const { return mDisplay.failure(); }

private:
    test_support::PrivateHome mHome;
    test_support::VirtualDisplay mDisplay;
    test_support::TempFolder mRuntime, mConfig, mShared;
};

void BM_ClientExecutableToFirstWindow(benchmark::State& state)
{
    StartEnvironment environment;
    FirstWindowWatch watch(environment.display());
    if (environment.display().empty() || !watch.connected()) {
        state.SkipWithError(("no X display: " + environment.failure()).c_str());
        return;
    }
    StartFigures client, hello;
    try {
        // The first pair writes the client's first settings and brings both programs into the
        // page cache.
        started(watch, MELKO_CLIENT_PATH, true);
        started(watch, MELKO_HELLO_WORLD_PATH, false);
        bool clientFirst = false;
        for (auto _ : state) {
            // Alternating the order spreads a drift of the machine's load over both.
            clientFirst = !clientFirst;
            StartFigures helloRun, clientRun;
            if (!clientFirst)
                helloRun = started(watch, MELKO_HELLO_WORLD_PATH, false);
            clientRun = started(watch, MELKO_CLIENT_PATH, true);
            if (clientFirst)
                helloRun = started(watch, MELKO_HELLO_WORLD_PATH, false);
            state.SetIterationTime(clientRun.toWindowMs / 1000);
            client.toWindowMs += clientRun.toWindowMs;
            client.cpuMs += clientRun.cpuMs;
            client.toOnlineMs += clientRun.toOnlineMs;
            client.peakResidentMb = std::max(client.peakResidentMb, clientRun.peakResidentMb);
            hello.toWindowMs += helloRun.toWindowMs;
            hello.cpuMs += helloRun.cpuMs;
            hello.peakResidentMb = std::max(hello.peakResidentMb, helloRun.peakResidentMb);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    const auto average = [](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
    state.counters["hello_world_ms"] = average(hello.toWindowMs);
    state.counters["times_hello_world"] = hello.toWindowMs > 0 ? client.toWindowMs / hello.toWindowMs : 0;
    state.counters["cpu_ms"] = average(client.cpuMs);
    state.counters["hello_world_cpu_ms"] = average(hello.cpuMs);
    state.counters["cpu_times_hello_world"] = hello.cpuMs > 0 ? client.cpuMs / hello.cpuMs : 0;
    if (underConnectionServer())
        state.counters["to_online_ms"] = average(client.toOnlineMs);
    state.counters["peak_rss_mb"] = client.peakResidentMb;
    state.counters["hello_world_peak_rss_mb"] = hello.peakResidentMb;
}
BENCHMARK(BM_ClientExecutableToFirstWindow)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
