// Time from the server connection's connect to CONNECTED (SSH connection, SOCKS5 forwarding,
// check.json and services.json through it) against the test connection server, directly and
// through the HTTPS and the HTTP tunnel; run by the "bench" target inside testing/connection-server. A bare
// `ssh -M -N` polled with `ssh -O check` to the same sshd is measured by the SSH tunnel's own
// benchmark (BM_BareMasterReadyPolledWithCheck), which the same target runs.
#include "e2e/ServerConnectionRig.h"

#include <benchmark/benchmark.h>

namespace {

enum class Route { Direct, HttpsTunnel, HttpTunnel };

void connectToConnected(benchmark::State& state, Route route)
{
    e2e_support::TestServer server;
    if (!e2e_support::prepareForServer(server)) {
        state.SkipWithError("runs under testing/connection-server only");
        return;
    }
    test_support::ServerConnectionRig rig(server);
    if (!rig.start()) {
        state.SkipWithError("the SSH network did not initialise");
        return;
    }
    // The port after sshd's refuses, so a tunnel carries ssh: the HTTP one while the HTTPS front
    // refuses too.
    const int port = server.sshPort() + (route == Route::Direct ? 0 : 1);
    server.fault("front-https-refuse", route == Route::HttpTunnel);
    for (auto _ : state) {
        const hx::ErrorID error = rig.connect(port);
        if (error != hx::NoError) {
            state.SkipWithError(("connect failed: " + std::to_string(error)).c_str());
            break;
        }
        state.PauseTiming();
        rig.connection().disconnect();
        test_support::pumpUntil([&] { return rig.connection().isClosed(); });
        state.ResumeTiming();
    }
    server.fault("front-https-refuse", false);
}

void BM_ConnectDirectlyToConnected(benchmark::State& state) { connectToConnected(state, Route::Direct); }
BENCHMARK(BM_ConnectDirectlyToConnected)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConnectThroughTheHttpsTunnelToConnected(benchmark::State& state) { connectToConnected(state, Route::HttpsTunnel); }
BENCHMARK(BM_ConnectThroughTheHttpsTunnelToConnected)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConnectThroughTheHttpTunnelToConnected(benchmark::State& state) { connectToConnected(state, Route::HttpTunnel); }
BENCHMARK(BM_ConnectThroughTheHttpTunnelToConnected)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
