// A managed process's output on its way to a subscriber in another process: the child of a
// second process (this program started again, in the agent's place) writes 100 MB of text
// lines to its standard output, which the process wrapper numbers into chunks and serves on a
// loopback listener behind a token; the process endpoint of this process subscribes and takes
// every chunk. Beside it, a plain TCP transfer of the same number of bytes over loopback in the
// same run (the aim: the process output reaches at least 0.25 times its rate); chunks per
// second and the cost per chunk of trimming the log to its newest 5000.
#include "mem/LargeBlockReuse.h"
#include "private/MelkoApplicationBase.h"
#include "process/IPC_ServerService.h"
#include "remote_process/ManagedProcess.h"
#include "remote_process/PsInfo.h"
#include "remote_process/QProcessRMI.h"
#include "remote_process/RpcPsEndpoint.h"
#include "service/NetworkConnectionService.h"

#include "SecondProcessMain.h"
#include "support/BenchSecondProcess.h"
#include "support/LoopbackSocket.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>

#include <boost/make_shared.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

const char* const cAgentVariable = "MELKO_PS_BENCH_AGENT";
const char* const cChildVariable = "MELKO_PS_BENCH_CHILD";
const char* const cTokenVariable = "MELKO_PS_BENCH_TOKEN";
const std::string cUid = "3c7d9e2f-1a4b-4c5d-8e6f-7a8b9c0d1e2f";
constexpr uint64_t cOutputBytes = 100000000;
const std::string cLine = "the output line of a managed process, numbered into chunks\n";

// The managed child, this program a third time: it waits for one line on its standard input,
// so that no chunk is trimmed away before the endpoint subscribes, then writes the lines in
// blocks as large as its widened output pipe takes, so that the child is no narrow end itself
// (`yes | head -c` writes 8 KiB at a time through a pipe of its own and alone takes 0.25 to 0.5
// s for the 100 MB on a busy machine, several times the plain TCP transfer).
int psBenchChild()
{
    std::string go;
    std::getline(std::cin, go);
    std::string block;
    while (block.size() + cLine.size() <= static_cast<size_t>(service::ManagedProcess::cPipeBytes))
        block += cLine;
    for (uint64_t written = 0; written < cOutputBytes;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(block.size(), cOutputBytes - written));
        const ssize_t done = ::write(STDOUT_FILENO, block.data(), size);
        if (done <= 0)
            return 1;
        written += static_cast<uint64_t>(done);
    }
    return 0;
}

void psBenchFolders(const std::string& config)
{
    QCoreApplication::setApplicationName("quvenal client");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config));
}

// The second process, in the agent's place: the wrapper of the child on a token-checked
// loopback listener, whose address goes to standard output, all on the main thread, whose call
// queue runs in Qt's event loop as the agent's does; it ends when its standard input closes.
int psBenchAgent(const char* config)
{
    psBenchFolders(config);
    int argc = 1;
    char name[] = "ps_bench_agent";
    char* argv[] = {name, nullptr};
    QCoreApplication qt(argc, argv);
    hx::MelkoApplicationBase application("quvenal client");
    SmartPtr<service::IPC_ServerService> server = new service::IPC_ServerService(std::getenv(cTokenVariable));
    server->onCreationDone();
    server->listen([] { return std::string("ps_bench"); }, false);
    const auto process = boost::make_shared<service::ManagedProcess>();
    auto wrapper = boost::make_shared<service::QProcessRMI>(server, process, service::PsInfo::create(cUid), 5000);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(cChildVariable, "1");
    process->setProcessEnvironment(environment);
    process->start(QCoreApplication::applicationFilePath(), QStringList());
    // The listener's address is known once its socket is bound, on a later turn of the loop.
    QTimer announce;
    QObject::connect(&announce, &QTimer::timeout, [&] {
        const std::string line = server->listenAddr() + "\n";
        if (line.size() == 1)
            return;
        announce.stop();
        if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            application.exit(hx::hx_CouldNotWriteFile);
    });
    announce.start(1);
    QSocketNotifier parent(0, QSocketNotifier::Read);
    QObject::connect(&parent, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(0, &byte, 1) <= 0)
            application.exit(hx::NoError);
    });
    application.exec();
    wrapper.reset();
    process->kill();
    process->waitForFinished(5000);
    server->onShutdownBegin();
    return 0;
}

void BM_ProcessOutputThroughEndpoint(benchmark::State& state)
{
    test_support::TempFolder runtime, config;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    psBenchFolders(config.path());
    const std::string token = service::PsInfo::createToken();
    int input = -1, output = -1;
    const pid_t agent = test_support::spawnThisProgram({{cAgentVariable, config.path()}, {cTokenVariable, token}},
                                                       &input, &output);
    sl::Url url(test_support::readLine(output));
    url.setPassphrase(token);

    test_support::Worker worker{"endpoint"};
    boost::shared_ptr<service::RpcPsEndpoint> endpoint;
    worker.run([&] {
        endpoint = boost::make_shared<service::RpcPsEndpoint>(cUid, SmartPtr<service::NetworkConnectionService>(),
                                                              "bench");
        endpoint->tryReconnect(url);
    });
    bool connected = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!connected && std::chrono::steady_clock::now() < deadline) {
        worker.run([&] { connected = endpoint->isConnected(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!connected)
        state.SkipWithError("no connection to the agent");

    uint64_t bytes = 0;
    uint32_t chunks = 0;
    for (auto _ : state) {
        worker.run([&] { endpoint->writeChannel("go\n"); });
        // The endpoint keeps the newest 5000 chunks; it is read far more often than that fills.
        uint32_t next = 0;
        while (connected && bytes < cOutputBytes && std::chrono::steady_clock::now() < deadline + std::chrono::minutes(5)) {
            worker.run([&] {
                if (endpoint->last() == service::PsEndpoint::cNoLine || endpoint->last() < next)
                    return;
                for (const auto& [number, chunk] : endpoint->get(next, endpoint->last())) {
                    bytes += chunk.text.size();
                    ++chunks;
                    next = number + 1;
                }
            });
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["chunks_per_s"] = benchmark::Counter(chunks, benchmark::Counter::kIsRate);
    if (bytes != cOutputBytes)
        state.SkipWithError("not every byte arrived");
    worker.run([&] { endpoint.reset(); });
    ::close(input);
    ::close(output);
    ::waitpid(agent, nullptr, 0);
}
BENCHMARK(BM_ProcessOutputThroughEndpoint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PlainTcpLoopbackOfTheSameBytes(benchmark::State& state)
{
    const std::string bytes(cOutputBytes, 'x');
    uint64_t done = 0;
    for (auto _ : state)
        done += test_support::transferOverLoopback(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(done));
}
BENCHMARK(BM_PlainTcpLoopbackOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A full log of 5000 chunks gains one and is trimmed back, as the wrapper does per chunk.
void BM_TrimTo5000PerChunk(benchmark::State& state)
{
    service::Output log;
    const std::string text(4096, 'o');
    for (uint32_t i = 0; i < 5000; ++i)
        log.add(StdOut, text);
    for (auto _ : state) {
        log.add(StdOut, text);
        log.trim(5000, service::Output::cMaxBytes);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrimTo5000PerChunk);

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv(cChildVariable))
        return psBenchChild();
    // Both processes run with the allocator setting of the client's processes.
    hx::mem::keepLargeBlocksForReuse();
    return bench_support::benchmarkMain(argc, argv, cAgentVariable, psBenchAgent);
}
