// Start-up and shutdown of a client process in this process, on the offscreen platform: to the
// first phase result, and to the applet's first painted start screen beside a Qt hello-world
// that shows one label, run in the same iterations (goal: at most twice as long). Counters
// split off the shutdown.
// The application base's signals come before Qt's headers, whose "emit" keyword would clash.
#include "private/MelkoApplicationBase.h"

#include "ClientEntry.h"
#include "WindowedClient.h"
#include "applet/SupportGuestUI.h"
#include "presentation/UI/MainView.h"
#include "service/DO_Repository.h"
#include "startup/Controller/StartupTemplateBase.h"
#include "startup/Templates/AsClient.h"
#include "support/PrivateHome.h"
#include "support/TempFolder.h"
#include "threading/Posting.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// A home of the benchmark's own from its start on: Qt settles the settings' folders at the first
// settings object of the process, which an earlier benchmark of this program makes, so the
// client's settings and data stay out of the home of whoever runs it.
const test_support::PrivateHome privateHome;

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void offscreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// One Qt hello-world: an application showing one label, painted once.
double qtHelloWorldMs()
{
    const auto start = Clock::now();
    int argc = 1;
    char name[] = "hello";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QLabel label("Hello");
    label.show();
    label.repaint();
    QApplication::processEvents();
    benchmark::DoNotOptimize(label.isVisible());
    return msSince(start, Clock::now());
}

void BM_QtHelloWorld(benchmark::State& state)
{
    offscreen();
    for (auto _ : state)
        benchmark::DoNotOptimize(qtHelloWorldMs());
}
BENCHMARK(BM_QtHelloWorld)->Unit(benchmark::kMillisecond);

// Reports its first phase as a quit, which ends the run at once.
class FirstResultOnly : public application::controller::StartupTemplateBase {
public:
    explicit FirstResultOnly(Clock::time_point* reported) : mReported(reported) {}
    void onAppPreInit(hx::ErrorID, const SmartPtr<application::controller::StartupModel>& model,
                      const application::controller::OnResult& onResult) override
    {
        StartupTemplateBase::onAppPreInit(hx::hx_Quit, model, [this, onResult](hx::ErrorID code) {
            *mReported = Clock::now();
            onResult(code);
        });
    }

private:
    Clock::time_point* mReported;
};

void BM_ClientToFirstPhaseResult(benchmark::State& state)
{
    offscreen();
    double toResult = 0, shutdown = 0;
    for (auto _ : state) {
        Clock::time_point reported;
        std::ostringstream out;
        const auto start = Clock::now();
        client::runClient(
            {"--StartMode", "AsClient"},
            [&reported](quvenal::MelkoStartMode) {
                return SmartPtr<application::controller::IStartupTemplate>(new FirstResultOnly(&reported));
            },
            out);
        const auto end = Clock::now();
        toResult += msSince(start, reported);
        shutdown += msSince(reported, end);
    }
    state.counters["to_result_ms"] = benchmark::Counter(toResult, benchmark::Counter::kAvgIterations);
    state.counters["after_result_ms"] = benchmark::Counter(shutdown, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClientToFirstPhaseResult)->Unit(benchmark::kMillisecond);

// The client with its applet, which ends the run once the main window has been painted.
class ShownOnce : public application::controller::IApplet {
public:
    ShownOnce(application::service::DO_Repository* objects,
              const boost::shared_ptr<service::ProcessRightToLifeObserver>& guard,
              hx::commandLineInterface& commandLine, Clock::time_point* shown)
        : mClient(objects, guard, commandLine, mLines), mShown(shown)
    {
    }
    void start() override
    {
        mClient.start();
        mWatch.setInterval(1);
        QObject::connect(&mWatch, &QTimer::timeout, [this] { quitOncePainted(); });
        mWatch.start();
    }

private:
    void quitOncePainted()
    {
        const boost::shared_ptr<MainView> window = mClient.applet().mainView();
        if (!window || !window->isVisible())
            return;
        window->repaint();
        *mShown = Clock::now();
        mWatch.stop();
        hx::MelkoApplicationBase::instance()->exit(hx::hx_Quit);
    }

    std::ostringstream mLines;
    client::WindowedClient mClient;
    Clock::time_point* mShown;
    QTimer mWatch;
};

void BM_ClientToFirstPaintedStartScreen(benchmark::State& state)
{
    offscreen();
    // The lock folder and the settings stores live in private folders.
    test_support::TempFolder runtime, shared, config;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ::setenv("MELKO_SHARED_ROOT", shared.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    Clock::time_point shown;
    application::controller::AsClient::appletFactory() = [&shown](application::service::DO_Repository* objects,
                                                                 const auto& guard, auto& commandLine) {
        return std::unique_ptr<application::controller::IApplet>(
            new ShownOnce(objects, guard, commandLine, &shown));
    };
    double toWindow = 0, shutdown = 0, hello = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hello += qtHelloWorldMs();
        state.ResumeTiming();
        std::ostringstream out;
        const auto start = Clock::now();
        client::runClient({"--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE"},
                          [](quvenal::MelkoStartMode) { return application::controller::AsClient::create(); }, out);
        const auto end = Clock::now();
        toWindow += msSince(start, shown);
        shutdown += msSince(shown, end);
    }
    application::controller::AsClient::appletFactory() = nullptr;
    state.counters["to_start_screen_ms"] = benchmark::Counter(toWindow, benchmark::Counter::kAvgIterations);
    state.counters["shutdown_ms"] = benchmark::Counter(shutdown, benchmark::Counter::kAvgIterations);
    state.counters["hello_world_ms"] = benchmark::Counter(hello, benchmark::Counter::kAvgIterations);
    // The goal: at most twice the hello-world's start on the same platform plugin.
    state.counters["times_hello_world"] = hello > 0 ? toWindow / hello : 0;
}
BENCHMARK(BM_ClientToFirstPaintedStartScreen)->Unit(benchmark::kMillisecond);

} // namespace
