// The start of the VNC server service: from the creation of the service to a non-empty local
// address, with the real "watchrun" and VNC server program over x11vnc on a display of the
// benchmark's own, beside x11vnc started alone until its port accepts a connection, in the same
// run (the aim: the service takes at most 1.2 times as long).
#include "io/Path.h"
#include "remote_access/vnc/VncServerServiceImpl.h"
#include "service/ServiceRepository.h"
#include "threading/unix/UnixTools.h"

#include "support/ServerProgramTools.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"
#include "support/Worker.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// One display and one application folder (bin/watchrun, Helpers/quvvncserver) for the run.
struct VncBenchRig {
    VncBenchRig()
    {
        ::mkdir((app / "bin").c_str(), 0700);
        ::mkdir((app / "Helpers").c_str(), 0700);
        ::symlink(MELKO_WATCHRUN_PATH, (app / "bin/watchrun").c_str());
        ::symlink(MELKO_QUVVNCSERVER_PATH, (app / "Helpers/quvvncserver").c_str());
        hx::io::Path::mApplicationDirectory = app / "bin/";
        ::setenv("DISPLAY", display.name().c_str(), 1);
        test_support::writeFile(app / "passwd", "benchpw1\n");
    }
    test_support::VirtualDisplay display;
    test_support::TempFolder app;
};

VncBenchRig& vncBenchRig()
{
    static VncBenchRig rig;
    return rig;
}

void vncBenchPause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_ServiceStartToLocalUrl(benchmark::State& state)
{
    VncBenchRig& rig = vncBenchRig();
    if (rig.display.name().empty())
        return state.SkipWithError(rig.display.failure().c_str());
    test_support::Worker worker{"main"};
    for (auto _ : state) {
        std::unique_ptr<service::ServiceRepository> repository;
        SmartPtr<service::VncServerServiceImpl> vnc;
        worker.run([&] {
            repository = std::make_unique<service::ServiceRepository>();
            repository->registerType<service::VncServerServiceImpl>();
            vnc = repository->instance<service::VncServerServiceImpl>();
        });
        bool listening = false;
        bool failed = false;
        while (!listening && !failed) {
            vncBenchPause();
            worker.run([&] {
                listening = !vnc->localUrl().getServer().empty();
                failed = vnc->lastError() != hx::NoError;
            });
        }
        state.PauseTiming();
        worker.run([&] {
            repository.reset();
            vnc.reset();
        });
        state.ResumeTiming();
        if (failed)
            return state.SkipWithError("the VNC server did not start");
    }
}

void BM_X11vncAloneUntilItsPortAccepts(benchmark::State& state)
{
    VncBenchRig& rig = vncBenchRig();
    if (rig.display.name().empty())
        return state.SkipWithError(rig.display.failure().c_str());
    const std::string passwordFile = rig.app / "passwd";
    for (auto _ : state) {
        const int port = hx::threading::unix_tools::findNextIpv4ListeningPort(6000, 6500);
        const std::string portText = std::to_string(port);
        std::vector<std::string> words = {"x11vnc", "-listen", "127.0.0.1", "-rfbport", portText,
                                          "-forever", "-shared", "-passwdfile", passwordFile,
                                          "-norc", "-nocmds", "-quiet", "-display", rig.display.name()};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t server = -1;
        if (::posix_spawnp(&server, "x11vnc", nullptr, nullptr, argv.data(), environ) != 0)
            return state.SkipWithError("x11vnc cannot be started");
        while (!hx::threading::unix_tools::ipv4ListenerExists(port))
            vncBenchPause();
        state.PauseTiming();
        // Ended before it takes SIGTERM, x11vnc would leave its segments of the screen behind.
        bool ended = false;
        while (!test_support::server_program::catchesTermination(server) &&
               !(ended = ::waitpid(server, nullptr, WNOHANG) == server))
            vncBenchPause();
        if (ended)
            return state.SkipWithError("x11vnc ended by itself before it took SIGTERM");
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ServiceStartToLocalUrl)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_X11vncAloneUntilItsPortAccepts)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
