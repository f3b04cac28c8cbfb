#include "ClientProcess.h"

#include "e2e/TestProgramChild.h"
#include "support/QtLeakSuppressions.h"
#include "support/SpawnArguments.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace test_support {

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

ClientProcess::ClientProcess(const std::vector<std::string>& arguments, std::shared_ptr<ClientHome> home,
                             const std::map<std::string, std::string>& environment, const std::string& user,
                             Output output, const std::string& systemPrograms)
    : mHome(std::move(home))
{
    std::map<std::string, std::string> own{
        {"MELKO_SHARED_ROOT", mHome->shared.path()},
        {"XDG_CONFIG_HOME", mHome->config.path()},
        {"XDG_RUNTIME_DIR", mHome->runtime.path()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"LSAN_OPTIONS", test_support::childLeakOptions(mOwn.path())}};
    for (const auto& [name, value] : environment)
        own[name] = value;
    std::vector<std::string> argv{MELKO_CLIENT_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!user.empty() && !runAs(user, argv, own)) {
        ADD_FAILURE() << "no user " << user << " to run the client as";
        return;
    }
    // Each step executes the next in the same process, so the process is the client's in the end.
    if (!systemPrograms.empty())
        argv.insert(argv.begin(), {"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                                   "mount -t overlay overlay -o lowerdir=\"$1\":/usr/bin /usr/bin && shift && "
                                   "exec \"$@\"",
                                   "sh", systemPrograms});
    std::vector<std::string> variables = environmentWith(own);

    std::vector<char*> env = pointers(variables);
    pid_t pid = -1;
    int read = -1;
    if (output == Output::Read)
        read = test_support::spawnWithOutputPipe(argv, env.data(), mErrorsPath, &pid);
    else
        spawnWithOutputUnread(output, argv, env.data(), &pid);
    if (pid > 0) {
        mPid = pid;
        mOutput = read;
    }
}

void ClientProcess::spawnWithOutputUnread(Output output, std::vector<std::string>& argv, char* const* environment,
                                          pid_t* pid) const
{
    int pipeEnds[2] = {-1, -1};
    if (output == Output::Broken && ::pipe2(pipeEnds, O_CLOEXEC) == 0)
        ::close(pipeEnds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::Broken)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, mErrorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args = pointers(argv);
    if (::posix_spawn(pid, args[0], &actions, &attributes, args.data(), environment) != 0)
        *pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
}

ClientProcess::~ClientProcess()
{
    // A client still running here was left by a test that failed earlier; killed, it never
    // exits normally, so its status says nothing.
    if (mPid > 0)
        exitStatus(SIGKILL);
    if (mOutput >= 0)
        ::close(mOutput);
    std::cerr << errors();
}

bool ClientProcess::showsLine(const std::string& expected, int seconds)
{
    return waitForLine([&](const std::string& line) { return line == std::string(cLinePrefix) + expected; }, seconds);
}

bool ClientProcess::showsLineStartingWith(const std::string& prefix, int seconds)
{
    return waitForLine(
        [&](const std::string& line) { return line.rfind(std::string(cLinePrefix) + prefix, 0) == 0; }, seconds);
}

bool ClientProcess::showsLineContaining(const std::string& text, int seconds)
{
    return waitForLine([&](const std::string& line) { return line.find(text) != std::string::npos; }, seconds);
}

bool ClientProcess::runAs(const std::string& user, std::vector<std::string>& argv,
                          std::map<std::string, std::string>& own)
{
    // Tests run by an ordinary user cannot switch users, and need not: the client already runs as
    // no root process then, as that user, with a home of its own.
    if (::geteuid() != 0) {
        own["HOME"] = mUserHome.path();
        return true;
    }
    const passwd* entry = ::getpwnam(user.c_str());
    if (!entry)
        return false;
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    for (const std::string& folder : {mHome->shared.path(), mHome->config.path(), mHome->runtime.path(),
                                      mOwn.path(), mUserHome.path()}) {
        std::error_code ignored;
        for (std::filesystem::recursive_directory_iterator item(folder, ignored), end; !ignored && item != end;
             item.increment(ignored))
            ::lchown(item->path().c_str(), uid, gid);
        ::lchown(folder.c_str(), uid, gid);
    }
    // Qt and fontconfig keep their caches below the home.
    own["HOME"] = mUserHome.path();
    own["USER"] = own["LOGNAME"] = user;
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                               "--clear-groups", "--"});
    return true;
}

int ClientProcess::exitStatus(int signal)
{
    if (mPid <= 0)
        return -1;
    ::kill(mPid, signal);
    return exitStatusWithin(60);
}

int ClientProcess::exitStatusWithin(int seconds)
{
    if (mPid <= 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(mPid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        ::usleep(20 * 1000);
    if (ended != mPid) {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, &status, 0);
        mPid = -1;
        return -1;
    }
    mPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ClientProcess::running() const
{
    if (mPid <= 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(mPid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the name in parentheses, which may itself hold blanks.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::string ClientProcess::errors() const
{
    return readFile(mErrorsPath);
}

std::string ClientProcess::shown() const
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

template <class Match> bool ClientProcess::waitForLine(Match match, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        for (; mSeen < lines.size(); ++mSeen)
            if (match(lines[mSeen]))
                return ++mSeen, true;
        if (!mOutputLines.readSome(mOutput, deadline, lines))
            return false;
    }
}

std::vector<std::string> processesWith(const std::string& entry)
{
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = item.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream environ(item.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environ, variable, '\0');)
            if (variable == entry)
                found.push_back(pid);
    }
    return found;
}

} // namespace test_support
