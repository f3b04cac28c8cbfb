// The local IPC between two processes: JSON-RPC round trips from the product's IPC client to
// the IPC server of a second process (this program started again), beside a plain ping-pong
// of the same bytes over a Unix-domain socket pair with a second process in the same run (the
// aim: the IPC reaches at least 0.3 times the pair's rate); and the CPU that an idle
// process-record notifier costs per second.
#include "process/IPC_Addresses.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "remote_process/PsInfoNotifier.h"

#include "SecondProcessMain.h"
#include "support/BenchSecondProcess.h"
#include "support/CpuSeconds.h"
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

void BM_IpcRoundTripBetweenProcesses(benchmark::State& state)
{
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
    int failures = 0;
    worker.run([&] {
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
        }
    });
    if (failures != 0)
        state.SkipWithError("calls failed");
    state.SetItemsProcessed(state.iterations());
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
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    const pid_t echo = ::fork();
    if (echo == 0) {
        ::close(pair[0]);
        char buffer[512];
        for (ssize_t got; (got = ::read(pair[1], buffer, sizeof(buffer))) > 0;)
            if (::write(pair[1], buffer, static_cast<size_t>(got)) != got)
                break;
        ::_exit(0);
    }
    ::close(pair[1]);
    char buffer[512];
    for (auto _ : state) {
        if (::write(pair[0], cCall.data(), cCall.size()) != static_cast<ssize_t>(cCall.size()))
            break;
        for (size_t got = 0; got < cCall.size();) {
            const ssize_t part = ::read(pair[0], buffer, sizeof(buffer));
            if (part <= 0)
                break;
            got += static_cast<size_t>(part);
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(pair[0]);
    ::waitpid(echo, nullptr, 0);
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
