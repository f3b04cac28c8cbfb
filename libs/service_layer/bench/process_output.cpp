// A managed process's output on its way to a subscriber in another process: the child of a
// second process (this program started again, in the agent's place) writes 100 MB of text
// lines to its standard output, which the process wrapper numbers into chunks and serves on a
// loopback listener behind a token; the process endpoint of this process subscribes and takes
// every chunk. Beside it, in rounds that alternate with it, a plain TCP transfer of the same
// number of bytes over loopback from a child process (the aim: the process output reaches at
// least 0.25 times its rate); chunks per second and the cost per chunk of trimming the log to
// its newest 5000.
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
#include <vector>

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

struct EndpointTransfer {
    bool complete = false; // every byte arrived
    double seconds = 0;    // from the endpoint's go to its last byte
    uint32_t chunks = 0;
};

// One transfer of the child's output to the endpoint, through an agent of its own.
EndpointTransfer transferThroughEndpoint(const std::string& config)
{
    const std::string token = service::PsInfo::createToken();
    int input = -1, output = -1;
    const pid_t agent = test_support::spawnThisProgram({{cAgentVariable, config}, {cTokenVariable, token}},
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

    EndpointTransfer transfer;
    uint64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    worker.run([&] { endpoint->writeChannel("go\n"); });
    // The endpoint keeps the newest 5000 chunks; it is read far more often than that fills.
    uint32_t next = 0;
    while (connected && bytes < cOutputBytes && std::chrono::steady_clock::now() < deadline + std::chrono::minutes(5)) {
        worker.run([&] {
            if (endpoint->last() == service::PsEndpoint::cNoLine || endpoint->last() < next)
                return;
            for (const auto& [number, chunk] : endpoint->get(next, endpoint->last())) {
                bytes += chunk.text.size();
                ++transfer.chunks;
                next = number + 1;
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    transfer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    transfer.complete = bytes == cOutputBytes;
    worker.run([&] { endpoint.reset(); });
    ::close(input);
    ::close(output);
    ::waitpid(agent, nullptr, 0);
    return transfer;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Rounds of the process output and of the plain transfer, one after the other, so that both
// meet the same minutes of the machine's load: the plain transfer alone moves from 0.7 to more
// than 2 GiB/s from run to run. The time shown is the median round's; "to_plain" sets the
// medians of both rates beside each other, "to_plain_lowest" and "to_plain_highest" the
// rounds' own ratios.
void BM_ProcessOutputBesidePlainTcp(benchmark::State& state)
{
    constexpr int cRounds = 7;
    test_support::TempFolder runtime, config;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    psBenchFolders(config.path());
    const std::string plainBytes(cOutputBytes, 'x');
    std::vector<double> seconds, chunkRates, plainRates, ratios;
    for (auto _ : state) {
        for (int round = 0; round < cRounds; ++round) {
            const EndpointTransfer through = transferThroughEndpoint(config.path());
            const test_support::LoopbackTransfer plain = test_support::transferOverLoopbackFromChildProcess(plainBytes);
            if (!through.complete || plain.bytes != cOutputBytes) {
                state.SkipWithError(through.complete ? "the plain transfer fell short" : "not every byte arrived");
                return;
            }
            seconds.push_back(through.seconds);
            chunkRates.push_back(through.chunks / through.seconds);
            plainRates.push_back(cOutputBytes / plain.seconds);
            ratios.push_back(plain.seconds / through.seconds);
        }
        state.SetIterationTime(median(seconds));
    }
    state.SetBytesProcessed(static_cast<int64_t>(cOutputBytes));
    const double plainMedian = median(plainRates);
    state.counters["chunks_per_s"] = median(chunkRates);
    state.counters["plain_MiB_per_s"] = plainMedian / (1 << 20);
    state.counters["to_plain"] = cOutputBytes / median(seconds) / plainMedian;
    state.counters["to_plain_lowest"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["to_plain_highest"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_ProcessOutputBesidePlainTcp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
