// SSH tunnel benchmarks against the test connection server (run by the "bench" target inside
// testing/connection-server): the control master's and a dynamic forwarding's ready time
// beside bare `ssh -M -N` polled with `ssh -O check`, and SOCKS5 throughput through the
// dynamic forwarding beside a direct loopback TCP connection.
#include "e2e_support.h"

#include "transport/private/unix/SSH_Tunnel.h"

#include "support/TempFolder.h"
#include "support/Worker.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>

using namespace sl;
using namespace e2e_support;

extern char** environ;

namespace {

constexpr size_t kPayload = 4 << 20;

int runProgram(const std::vector<std::string>& words, bool wait)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    if (!wait)
        return pid;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Connected {
    Connected()
    {
        useTestWatchrun();
        worker.run([this] {
            tunnel = std::make_unique<SSH_Tunnel>();
            tunnel->setKnownHostsFile(folder / "known_hosts");
        });
    }
    ~Connected()
    {
        worker.run([this] { tunnel.reset(); });
    }
    bool connect()
    {
        Url_w_SSH_Auth url(Url::createFromServerAndPort(server.sshHost(), static_cast<unsigned>(server.sshPort())));
        url.setLogin(server.sshUser());
        url.setClientPrivateKey(server.clientKeyPem());
        url.setServerHostKey(server.sshHost() + " " + server.hostKey());
        events.skipAll();
        worker.run([&] {
            tunnel->connect(url, ProxyProperty(), [this] { events.add("connected"); },
                            [this](hx::ErrorID e) { events.addFailure("lost", e); }, 15000);
        });
        return events.waitFirst({"connected", "lost"}) == "connected";
    }
    void disconnect()
    {
        worker.run([this] { tunnel->disconnect(); });
        worker.run([] {}); // the loss report posted by the disconnect has run
    }
    int socksPort()
    {
        auto ready = std::make_shared<Outcome<Url>>();
        worker.run([&] {
            tunnel->addDynamicPortForwarding([ready](const Url& url) { ready->set(url, hx::NoError); },
                                             [ready](hx::ErrorID e) { ready->set(Url(), e); });
        });
        return std::get<0>(ready->wait()).getPortAsInt();
    }

    TestServer server;
    test_support::TempFolder folder;
    test_support::Worker worker{"bench owner"};
    std::unique_ptr<SSH_Tunnel> tunnel;
    Events events;
};

void BM_TunnelMasterReady(benchmark::State& state)
{
    Connected c;
    for (auto _ : state) {
        if (!c.connect()) {
            state.SkipWithError(("connect failed: " + std::to_string(c.events.lastFailure("lost"))).c_str());
            break;
        }
        state.PauseTiming();
        c.disconnect();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TunnelMasterReady)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareMasterReadyPolledWithCheck(benchmark::State& state)
{
    TestServer server;
    test_support::TempFolder folder;
    std::ofstream(folder / "key") << server.clientKeyPem();
    ::chmod((folder / "key").c_str(), 0600);
    std::ofstream(folder / "known") << server.sshHost() << " " << server.hostKey() << "\n";
    const std::string socket = folder / "sock";
    const std::vector<std::string> common = {"-o", "BatchMode=yes", "-S", socket};
    for (auto _ : state) {
        std::vector<std::string> master = {"/usr/bin/ssh", "-i", folder / "key", "-o", "IdentitiesOnly=yes", "-M", "-N",
                                           "-o", "UserKnownHostsFile=" + folder / "known", "-p",
                                           std::to_string(server.sshPort()), "-l", server.sshUser()};
        master.insert(master.end(), common.begin(), common.end());
        master.insert(master.end(), {"--", server.sshHost()});
        const int pid = runProgram(master, false);
        std::vector<std::string> check = {"/usr/bin/ssh"};
        check.insert(check.end(), common.begin(), common.end());
        check.insert(check.end(), {"-O", "check", "--", server.sshHost()});
        while (runProgram(check, true) != 0)
            ;
        state.PauseTiming();
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareMasterReadyPolledWithCheck)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DynamicForwardingReady(benchmark::State& state)
{
    Connected c;
    if (!c.connect()) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(c.socksPort());
    c.disconnect();
}
BENCHMARK(BM_DynamicForwardingReady)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Socks5ThroughDynamicForwarding(benchmark::State& state)
{
    Connected c;
    if (!c.connect()) {
        state.SkipWithError("connect failed");
        return;
    }
    const int socks = c.socksPort();
    EchoServer echo("127.0.0.2");
    const std::string payload(kPayload, 'x');
    for (auto _ : state)
        if (roundTripThroughSocks5(socks, "127.0.0.2", echo.port(), payload).size() != payload.size()) {
            state.SkipWithError("short echo");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload * 2));
    c.disconnect();
}
BENCHMARK(BM_Socks5ThroughDynamicForwarding)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectLoopbackTcp(benchmark::State& state)
{
    EchoServer echo("127.0.0.1");
    const std::string payload(kPayload, 'x');
    for (auto _ : state)
        if (roundTrip(echo.port(), payload).size() != payload.size()) {
            state.SkipWithError("short echo");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload * 2));
}
BENCHMARK(BM_DirectLoopbackTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
