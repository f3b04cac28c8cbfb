#include "startup/Templates/RestartProgram.h"

#include "io/unix/OwnEnvironment.h"
#include "io/unix/WriteFailureSignals.h"
#include "log/FullLog.h"

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace application::controller {

namespace {

// The child's status once it ended within waitMs; false (child killed and reaped) otherwise.
bool waitForChild(pid_t child, unsigned int waitMs, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const pid_t ended = ::waitpid(child, status, WNOHANG);
        if (ended == child)
            return true;
        if (ended < 0)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (child > 0)
        ::kill(child, SIGKILL);
    ::waitpid(child, status, 0);
    return false;
}

} // namespace

hx::ErrorID runRestartProgram(const std::string& program, unsigned int waitMs)
{
    std::string restart = "-restart";
    char* argv[] = {const_cast<char*>(program.c_str()), restart.data(), nullptr};
    // Only the standard streams are handed on.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // With the defaults of the signals this process ignores, and none blocked: the restarted
    // program and all it starts would keep a mask this process was started with.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : hx::io::kWriteFailureSignals)
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // With the environment children get: the restarted program's window belongs on the display.
    const hx::io::EnvironmentBlock environment(hx::io::environmentForChildren());
    pid_t child = -1;
    const bool started =
        !program.empty() &&
        ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environment.pointers()) == 0 && child > 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
        hx::FullLog(hx::LogError) << "could not start the restart program '" << program << "'";
        return hx::hx_CouldNotStartService;
    }
    int status = 0;
    if (!waitForChild(child, waitMs, &status)) {
        hx::FullLog(hx::LogError) << "the restart program '" << program << "' did not end within " << waitMs << " ms";
        return hx::hx_CouldNotStartService;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        hx::FullLog(hx::LogError) << "the restart program '" << program << "' failed (status " << status << ")";
        return hx::hx_CouldNotStartService;
    }
    return hx::NoError;
}

} // namespace application::controller
