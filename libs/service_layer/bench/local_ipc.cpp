// The local IPC between two processes: JSON-RPC round trips from the product's IPC client to
// the IPC server of a second process (this program started again), beside a plain ping-pong
// of the same bytes over a Unix-domain socket pair with a second process in the same run (the
// aim: the IPC reaches at least 0.3 times the pair's rate); and the CPU that an idle
// process-record notifier costs per second. Both round trips give the CPU per call of every
// thread of both processes beside the calling thread's and the times a thread was put on a
// CPU per call; the IPC one alternates with stretches of ping-pongs and sets itself beside
// them ("times_pair": the ping-pong's time over the call's, "cpu_times_pair": the call's CPU
// over the ping-pong's).
#include "process/IPC_Addresses.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "remote_process/PsInfoNotifier.h"

#include "SecondProcessMain.h"
#include "support/BenchSecondProcess.h"
#include "support/CpuSeconds.h"
#include "support/ProcessUsage.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const char* const cServeVariable = "MELKO_IPC_BENCH_SERVE";
const std::string cCall = R"({"method":"/bench::echo","params":["payload",42],"id":["local_client_1",1]})"
                          "\n";

void ipcBenchFolders(const std::string& config)
{
    QCoreApplication::setApplicationName("quvenal client");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config));
}

// The second process: an IPC server with an echo method until its standard input closes.
// It runs from main, once every library's own start-up is done.
int ipcBenchServe(const char* config)
{
    ipcBenchFolders(config);
    test_support::Worker worker{"server"};
    SmartPtr<service::IPC_ServerService> server;
    worker.run([&] {
        server = new service::IPC_ServerService;
        server->onCreationDone();
        server->rcv().registerHandler("bench::echo", [](const std::string& params, const auto& ok, const auto&) {
            ok(params);
        });
        server->listen([] { return service::endpointNameFrom(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }, true);
    });
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    worker.run([&] {
        server->onShutdownBegin();
        server.reset();
    });
    return 0;
}

// The call's bytes there and back over a Unix-domain socket pair, echoed by a second process.
class SocketPairEcho {
public:
    SocketPairEcho()
    {
        int pair[2];
        // Kept out of the programs this one starts: the echo ends when this end closes.
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        mPeer = ::fork();
        if (mPeer == 0) {
            ::close(pair[0]);
            char buffer[512];
            for (ssize_t got; (got = ::read(pair[1], buffer, sizeof(buffer))) > 0;)
                if (::write(pair[1], buffer, static_cast<size_t>(got)) != got)
                    break;
            ::_exit(0);
        }
        ::close(pair[1]);
        mSocket = pair[0];
    }
    ~SocketPairEcho()
    {
        ::close(mSocket);
        ::waitpid(mPeer, nullptr, 0);
    }
    bool pingPong()
    {
        if (::write(mSocket, cCall.data(), cCall.size()) != static_cast<ssize_t>(cCall.size()))
            return false;
        char buffer[512];
        for (size_t got = 0; got < cCall.size();) {
            const ssize_t part = ::read(mSocket, buffer, sizeof(buffer));
            if (part <= 0)
                return false;
            got += static_cast<size_t>(part);
        }
        return true;
    }
    test_support::ProcessUsage usage() const
    {
        test_support::ProcessUsage both = test_support::processUsage(0);
        both += test_support::processUsage(mPeer);
        return both;
    }

private:
    pid_t mPeer = -1;
    int mSocket = -1;
};

void reportCosts(benchmark::State& state, const test_support::StretchMeter::Total& total)
{
    state.counters["cpu_us/call"] = total.perCall(total.usage.cpuSeconds * 1e6);
    state.counters["caller_cpu_us/call"] = total.perCall(total.callerCpuSeconds * 1e6);
    state.counters["runs/call"] = total.perCall(static_cast<double>(total.usage.runs));
}

void BM_IpcRoundTripBetweenProcesses(benchmark::State& state)
{
    // Started first: the server's pipe must not stay open in the echo process.
    SocketPairEcho pair;
    test_support::TempFolder runtime, config;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ipcBenchFolders(config.path());
    int input = -1;
    const pid_t server = test_support::spawnThisProgram({{cServeVariable, config.path()}}, &input, nullptr);
    test_support::Worker worker{"client"};
    SmartPtr<service::IPC_ClientService> client;
    bool connected = false;
    for (int i = 0; i < 10000 && !connected; ++i) {
        worker.run([&] {
            if (!client) {
                client = new service::IPC_ClientService;
                client->onCreationDone();
            }
            if (!client->hasEndpoint(quvenal::STARTED_BY_USER_AS_INTERACTIVE))
                client->connect(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
            connected = client->isConnected(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!connected)
        state.SkipWithError("no connection to the second process");
    // The calls go out from the client's own thread, which serves its queue while it waits
    // for each answer, as the product's callers do: no hand-over to a measuring thread.
    // Stretches of calls alternate with as many ping-pongs (timed apart), so that the ratios
    // compare both in the same minute of the machine's load.
    test_support::AlternatingStretches stretches(
        [server] {
            test_support::ProcessUsage both = test_support::processUsage(0);
            both += test_support::processUsage(server);
            return both;
        },
        [&pair] { return pair.usage(); }, [&pair] { return pair.pingPong(); });
    int failures = 0;
    worker.run([&] {
        stretches.begin();
        for (auto _ : state) {
            SmartPtr<hx::threading::CountableEvent> answered(new hx::threading::CountableEvent(1));
            answered->IncrementTicks();
            client->rpc(quvenal::STARTED_BY_USER_AS_INTERACTIVE, service::middleware::Addr("", "bench::echo"),
                        R"(["payload",42])", [answered](const std::string&) { answered->DecrementTicks(); },
                        [answered, &failures](hx::ErrorID) {
                            ++failures;
                            answered->DecrementTicks();
                        });
            hx::threading::WaitForObjectEx(answered, hx::threading::kInfinite);
            stretches.afterCall(state);
        }
        stretches.end();
    });
    if (failures != 0)
        state.SkipWithError("calls failed");
    state.SetItemsProcessed(state.iterations());
    reportCosts(state, stretches.measured.total);
    if (stretches.compared()) {
        state.counters["pair_us"] = stretches.reference.total.perCall(stretches.reference.total.seconds) * 1e6;
        state.counters["times_pair"] = stretches.timesReference();
        state.counters["cpu_times_pair"] = stretches.cpuTimesReference();
    }
    worker.run([&] {
        client->onShutdownBegin();
        client.reset();
    });
    ::close(input);
    ::waitpid(server, nullptr, 0);
}
BENCHMARK(BM_IpcRoundTripBetweenProcesses)->UseRealTime();

void BM_SocketPairPingPongOfTheSameBytes(benchmark::State& state)
{
    SocketPairEcho pair;
    test_support::StretchMeter meter([&pair] { return pair.usage(); });
    meter.begin();
    for (auto _ : state)
        if (!pair.pingPong()) {
            state.SkipWithError("the echo fell short");
            break;
        }
    meter.end(state.iterations());
    state.SetItemsProcessed(state.iterations());
    reportCosts(state, meter.total);
}
BENCHMARK(BM_SocketPairPingPongOfTheSameBytes)->UseRealTime();

// Process CPU during one idle second with a notifier checking, less the same without it.
void BM_IdleNotifierCpuPerSecond(benchmark::State& state)
{
    test_support::TempFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    for (auto _ : state) {
        const double bare = test_support::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double idle = test_support::processCpuSeconds() - bare;
        const boost::shared_ptr<service::PsInfoNotifier> notifier = service::PsInfoNotifier::createObserver();
        const double before = test_support::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["notifier_cpu_ms_per_s"] = (test_support::processCpuSeconds() - before - idle) * 1000.0;
    }
}
BENCHMARK(BM_IdleNotifierCpuPerSecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench_support::benchmarkMain(argc, argv, cServeVariable, ipcBenchServe);
}
