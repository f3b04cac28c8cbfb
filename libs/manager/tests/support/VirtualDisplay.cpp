#include "support/VirtualDisplay.h"

#include "support/PipeLines.h"
#include "xserver/XServerStart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Xvfb starts within a second or two; a loaded machine gets some more.
constexpr std::chrono::seconds cStartWait(20);

} // namespace

VirtualDisplay::VirtualDisplay(const std::vector<std::string>& screenOptions)
{
    // Without -noreset the server resets whenever its last client leaves, and a client that
    // connects meanwhile fails to open the display or waits for an answer that never comes: a
    // window manager started while a test's first query disconnected did so. A reset would also
    // drop what a painter drew for a test.
    std::vector<std::string> command{"Xvfb", "-noreset"};
    command.insert(command.end(), screenOptions.begin(), screenOptions.end());
    start(command);
}

VirtualDisplay::VirtualDisplay(const Resizable& size)
{
    start({"Xvnc", "-noreset", "-geometry", std::to_string(size.width) + "x" + std::to_string(size.height), "-depth",
           "24", "-rfbport", "-1", "-SecurityTypes", "None"});
}

void VirtualDisplay::start(const std::vector<std::string>& command)
{
    mServer = command.front();
    const XServerStart oneStartAtATime;
    const std::string& display = mNumber.emplace().display();
    if (display.empty()) {
        mSpawnError = "no display number is free";
        return;
    }
    // The write end stays open in the server, under its own number: the server is told that number.
    int ends[2];
    if (::pipe(ends) != 0) {
        mSpawnError = std::strerror(errno);
        return;
    }
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> argv = command;
    argv.insert(argv.begin() + 1, {display, "-displayfd", std::to_string(ends[1])});
    argv.insert(argv.end(), XServerStart::ownSocketOnly().begin(), XServerStart::ownSocketOnly().end());
    std::vector<char*> args;
    for (std::string& text : argv)
        args.push_back(text.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, mErrorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned == 0)
        mPid = pid;
    else
        mSpawnError = mServer + " cannot be started (" + std::string(std::strerror(spawned)) +
                      "): scripts/setup.sh installs it";
    if (mPid > 0)
        awaitNumber(ends[0]);
    ::close(ends[0]);
}

VirtualDisplay::~VirtualDisplay()
{
    if (mPid <= 0)
        return;
    ::kill(-mPid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(mPid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(-mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
            break;
        }
        ::usleep(20 * 1000);
    }
}

// The number comes as one line; the server closes its end only when it ends.
void VirtualDisplay::awaitNumber(int pipe)
{
    if (const auto number = PipeLines().nextLine(pipe, Clock::now() + cStartWait))
        mName = ":" + *number;
}

std::string VirtualDisplay::failure() const
{
    if (!mSpawnError.empty())
        return mSpawnError;
    return mServer + " gave no display number within " + std::to_string(cStartWait.count()) + " s: " +
           readFile(mErrorsPath);
}

} // namespace test_support
