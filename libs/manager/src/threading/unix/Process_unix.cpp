#include "threading/unix/Process_unix.h"

#include "io/unix/OwnEnvironment.h"
#include "io/unix/WriteFailureSignals.h"
#include "log/FullLog.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hx::threading {

boost::function<boost::shared_ptr<ProcessLCI>()> ProcessLCI::gGetSingletonFoo = &Process::createProcessObj;

namespace {

// Owns what posix_spawn needs and releases it on every path.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&mActions);
        posix_spawnattr_init(&mAttributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&mActions);
        posix_spawnattr_destroy(&mAttributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    void redirect(int from, int to)
    {
        if (from >= 0)
            posix_spawn_file_actions_adddup2(&mActions, from, to);
    }
    // Closes every descriptor from `first` on, after the redirections: the child gets none of
    // this process's others, whether or not they were opened close-on-exec.
    void closeFrom(int first) { posix_spawn_file_actions_addclosefrom_np(&mActions, first); }
    void changeFolder(const std::string& folder)
    {
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&mActions, folder.c_str());
    }
    // The child starts with no blocked signals and default handlers for the ones a parent
    // commonly ignores or catches (the client ignores the write-failure signals). The terminal's
    // SIGHUP, SIGINT and SIGQUIT are ignored here only when this process was started so (nohup,
    // or a shell's background job without job control): a child in this process's group meets
    // them too and keeps them ignored; one this process catches starts at its default anyway.
    void resetSignals()
    {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGTERM, SIGCHLD})
            sigaddset(&defaults, signal);
        for (int signal : io::kWriteFailureSignals)
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigmask(&mAttributes, &none);
        posix_spawnattr_setsigdefault(&mAttributes, &defaults);
        addFlags(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    void startOwnSession(bool own)
    {
        if (own)
            addFlags(POSIX_SPAWN_SETSID);
    }

    pid_t spawn(const std::string& program, const std::vector<std::string>& words,
                const std::vector<std::string>& environmentAdditions)
    {
        std::vector<char*> argv;
        for (const auto& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        const io::EnvironmentBlock environment(io::environmentForChildren(environmentAdditions));
        pid_t pid = -1;
        if (posix_spawnp(&pid, program.c_str(), &mActions, &mAttributes, argv.data(), environment.pointers()) != 0)
            return -1;
        return pid;
    }

private:
    void addFlags(short flags)
    {
        short set = 0;
        posix_spawnattr_getflags(&mAttributes, &set);
        posix_spawnattr_setflags(&mAttributes, static_cast<short>(set | flags));
    }

    posix_spawn_file_actions_t mActions;
    posix_spawnattr_t mAttributes;
};

// Whether the process still runs by its /proc entry: zombies and the dead do not. An entry
// that is gone belongs to a process collected since it was found; one this process may not
// read (another user's, behind a restricted /proc) is taken to run.
bool runsByProcEntry(long pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ESRCH;
    char buffer[512];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0)
        return false;
    const std::string line(buffer, static_cast<size_t>(length));
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return true;
    // A zombie, or one its parent is collecting right now (dead, shown for a moment).
    const char state = line[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

} // namespace

Process::Process(long processId) : mPid(static_cast<pid_t>(processId)) {}

ErrorID Process::executeProcess(const ProcessOptions& options)
{
    const std::string program = options.programToRun();
    std::vector<std::string> words = options.argumentVector();
    if (program.empty())
        return hx_CouldNotExecuteProcess;
    if (words.empty())
        words.push_back(program);

    SpawnSetup setup;
    setup.redirect(options.stdInHandle(), 0);
    setup.redirect(options.stdOutHandle(), 1);
    setup.redirect(options.stdErrHandle(), 2);
    setup.redirect(options.passedHandle(), 3);
    setup.closeFrom(options.passedHandle() >= 0 ? 4 : 3);
    setup.changeFolder(options.mWorkingDir);
    setup.resetSignals();
    setup.startOwnSession(options.ownSession());
    const pid_t pid = setup.spawn(program, words, options.environmentAdditions());
    if (pid <= 0)
        return hx_CouldNotExecuteProcess;
    mPid = pid;
    mStatus = 0;
    mOwnChild = true;
    mCollected = false;
    return NoError;
}

ErrorID Process::executeAs(const ProcessOptions& options)
{
    const ProcessOptions copy(options);
    return executeProcess(copy);
}

ErrorID Process::executeAsService(const char*, const char*, const char*, const ProcessOptions&)
{
    FullLog(LogError) << "Not supported" << std::endl;
    return hx_NotSupportedFeature;
}

int Process::terminate()
{
    if (mPid <= 0) // 0 and -1 would reach this process's group or every process
        return -1;
    if (ownChildIsGone())
        return -1;
    return ::kill(mPid, SIGKILL) == 0 ? 0 : -1;
}

// An own child keeps its id until it is collected, also while it has ended; once collected,
// here or by another waiter in this process, the id may be another process's. (Only when that
// other process is a child of this process too does the id read as the handle's child again.)
bool Process::ownChildIsGone()
{
    if (mCollected)
        return true;
    if (!mOwnChild)
        return false;
    errno = 0;
    return collect(WNOHANG) || errno == ECHILD;
}

bool Process::collect(int flags)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(mPid, &status, flags);
    } while (result < 0 && errno == EINTR);
    if (result != mPid)
        return false;
    mStatus = status;
    mCollected = true;
    return true;
}

int Process::isRunning()
{
    if (mPid <= 0 || mCollected)
        return 0;
    if (mOwnChild) {
        errno = 0;
        if (collect(WNOHANG))
            return 0;
        if (errno != ECHILD)
            return kRunning; // waitpid answered 0: the child runs
    }
    const bool exists = ::kill(mPid, 0) == 0 || errno == EPERM;
    return exists && runsByProcEntry(mPid) ? kRunning : 0;
}

ErrorID Process::waitForEnd(bool nonBlocking)
{
    if (mCollected)
        return NoError;
    if (mPid <= 0 || !mOwnChild)
        return hx_ProcessDoesNotExists;
    errno = 0;
    if (collect(nonBlocking ? WNOHANG : 0))
        return NoError;
    return errno == 0 ? hx_ServiceAlreadyRunning : hx_ProcessDoesNotExists;
}

int Process::getReturnValue()
{
    return (mStatus >> 8) & 0xff;
}

boost::shared_ptr<ProcessLCI> Process::createProcessObj()
{
    return boost::shared_ptr<ProcessLCI>(new Process());
}

} // namespace hx::threading
