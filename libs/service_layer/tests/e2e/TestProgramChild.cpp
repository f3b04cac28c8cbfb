#include "e2e/TestProgramChild.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Short enough that a wait ends soon after the child's answer, long enough to leave the cores
// to the child.
constexpr std::chrono::milliseconds cPollInterval(5);

bool hasLine(const std::string& text, const std::string& line)
{
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (text.compare(start, end - start, line) == 0)
            return true;
    return false;
}

} // namespace

TestProgramChild::TestProgramChild(const std::string& filter, const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> argv{std::filesystem::read_symlink("/proc/self/exe").string(),
                                  "--gtest_filter=" + filter};
    // Marked, so that it plays its part in the parent's case with the faults the parent set.
    std::map<std::string, std::string> marked = environment;
    marked["MELKO_TEST_PROGRAM_CHILD"] = "1";
    // Its home and other folders go with this object's folder, also when it is killed.
    ::mkdir(mChildFolders.c_str(), 0700);
    marked[cTempFoldersParentVariable] = mChildFolders;
    std::vector<std::string> variables = environmentWith(marked);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    int input[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&files, input[0], STDIN_FILENO);
        mInput = input[1];
    } else {
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, mOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    // A group of its own, so that a kill reaches whatever the child started in it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args = pointers(argv), env = pointers(variables);
    if (::posix_spawn(&mPid, args[0], &files, &attributes, args.data(), env.data()) != 0)
        mPid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (input[0] >= 0)
        ::close(input[0]);
}

TestProgramChild::~TestProgramChild()
{
    if (mInput >= 0)
        ::close(mInput);
    if (started() && !ended())
        killGroup();
}

bool TestProgramChild::tell(const std::string& line)
{
    // A child that has ended makes the write fail here rather than end this program.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string text = line + "\n";
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = mInput >= 0 ? ::write(mInput, text.data() + written, text.size() - written) : -1;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string TestProgramChild::nextLineStartingWith(const std::vector<std::string>& prefixes,
                                                   std::chrono::milliseconds within)
{
    const auto deadline = Clock::now() + within;
    while (started()) {
        const bool over = ended();
        const std::string text = output();
        for (size_t end; (end = text.find('\n', mReadUpTo)) != std::string::npos;) {
            const std::string line = text.substr(mReadUpTo, end - mReadUpTo);
            mReadUpTo = end + 1;
            for (const std::string& prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                    return line;
        }
        if (over || Clock::now() >= deadline)
            return std::string();
        std::this_thread::sleep_for(cPollInterval);
    }
    return std::string();
}

bool TestProgramChild::printed(const std::string& line, std::chrono::milliseconds within)
{
    const auto deadline = Clock::now() + within;
    while (started() && Clock::now() < deadline) {
        const bool over = ended();
        if (hasLine(output(), line))
            return true;
        if (over)
            return false;
        std::this_thread::sleep_for(cPollInterval);
    }
    return false;
}

int TestProgramChild::exitCode(std::chrono::milliseconds within)
{
    const auto deadline = Clock::now() + within;
    while (started() && !ended()) {
        if (Clock::now() >= deadline) {
            killGroup();
            return -1;
        }
        std::this_thread::sleep_for(cPollInterval);
    }
    return started() && WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
}

std::string TestProgramChild::output() const { return readFile(mOutputPath); }

bool TestProgramChild::ended()
{
    if (!mReaped && ::waitpid(mPid, &mStatus, WNOHANG) == mPid)
        mReaped = true;
    return mReaped;
}

void TestProgramChild::killGroup()
{
    ::kill(-mPid, SIGKILL);
    ::waitpid(mPid, &mStatus, 0);
    mReaped = true;
}

} // namespace test_support
