/*
 * Runs a step in a child process while chosen system calls, such as syncs, opens, renames and
 * removals, are answered by a callback, so that tests can make them fail, watch them or hold them.
 * An answer of 0 lets the call run, and an errno value makes it fail. Most entry points pick the
 * call numbers and an answer and pass them to exitCodeWithCallsAnswered; killedAtFirstSync has the
 * child killed at the call instead. ChildHeldAtFirstSync does its waiting on another thread and
 * talks to the held child over two pipes.
 */
#include "support/FailingSync.h"

#include "support/FilteredCalls.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test_support {
namespace {

const std::vector<int> cSyncs = {__NR_fsync, __NR_fdatasync};

// Whether the calling process syncs a folder. Its descriptor is looked at through /proc, as the
// call names it by number alone.
bool syncsAFolder(const seccomp_notif& call)
{
    const std::string descriptor = "/proc/" + std::to_string(call.pid) + "/fd/" + std::to_string(call.data.args[0]);
    struct stat info {};
    // stat follows the /proc link to the open file itself. A descriptor that cannot be looked at
    // counts as no folder, so answerSync fails its sync.
    return ::stat(descriptor.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder's sync runs, a file's fails.
int answerSync(const seccomp_notif& call)
{
    return syncsAFolder(call) ? 0 : EIO;
}

// O_TMPFILE includes the bit of O_DIRECTORY, so all its bits are compared: a plain open of a
// folder sets only some of them and must not match. The flags are argument 1 of open but argument
// 2 of openat.
bool opensUnnamedFile(const seccomp_notif& call)
{
#ifdef __NR_open
    if (call.data.nr == __NR_open)
        return (call.data.args[1] & O_TMPFILE) == O_TMPFILE;
#endif
    return call.data.nr == __NR_openat && (call.data.args[2] & O_TMPFILE) == O_TMPFILE;
}

} // namespace

int exitCodeWithoutUnnamedFiles(bool syncsFail, const std::function<int()>& step)
{
    std::vector<int> calls = cSyncs;
    calls.push_back(__NR_openat);
#ifdef __NR_open
    calls.push_back(__NR_open);
#endif
    return exitCodeWithCallsAnswered(calls, [syncsFail](const seccomp_notif& call) {
        // Syncs are sorted out first; with syncsFail a file's sync gets EIO and a folder's still
        // runs.
        if (call.data.nr == __NR_fsync || call.data.nr == __NR_fdatasync)
            return syncsFail ? answerSync(call) : 0;
        return opensUnnamedFile(call) ? EOPNOTSUPP : 0;
    }, step);
}

int exitCodeWhereSyncsFail(const std::function<int()>& step)
{
    return exitCodeWithCallsAnswered(cSyncs, answerSync, step);
}

// The reverse of exitCodeWhereSyncsFail: a folder's sync fails with the given error, while a
// file's runs.
int exitCodeWhereFolderSyncsFail(int error, const std::function<int()>& step)
{
    return exitCodeWithCallsAnswered(
        cSyncs, [error](const seccomp_notif& call) { return syncsAFolder(call) ? error : 0; }, step);
}

namespace {

// The calls that give a file a name in a folder: a rename, or the link of an unnamed file.
std::vector<int> namingCalls()
{
    std::vector<int> calls = {__NR_rename, __NR_renameat, __NR_renameat2, __NR_linkat};
#ifdef __NR_link
    calls.push_back(__NR_link);
#endif
    return calls;
}

std::vector<int> removingCalls()
{
    std::vector<int> calls = {__NR_unlinkat};
#ifdef __NR_unlink
    calls.push_back(__NR_unlink);
#endif
    return calls;
}

// The step is told whether the folder was synced after the last of the changing calls: each
// change makes the folder unsure again, whatever sync came before it. The sync's descriptor is
// named through /proc, as in answerSync.
int exitCodeWatchingTheSyncAfter(const std::vector<int>& changing, const std::string& folder, bool withoutUnnamedFiles,
                                 const std::function<int(const std::atomic<bool>& syncedAfterChange)>& step)
{
    std::vector<int> calls = changing;
    calls.insert(calls.end(), cSyncs.begin(), cSyncs.end());
    calls.push_back(__NR_openat);
#ifdef __NR_open
    calls.push_back(__NR_open);
#endif
    std::error_code failed;
    // The /proc link of a descriptor reads as the folder's real path, so a folder named through a
    // symlink must be resolved first or the comparison below would not match.
    const std::filesystem::path watched = std::filesystem::canonical(folder, failed);
    auto changed = std::make_shared<std::atomic<bool>>(false);
    auto synced = std::make_shared<std::atomic<bool>>(false);
    return exitCodeWithCallsAnswered(
        calls,
        [changing, watched, withoutUnnamedFiles, changed, synced](const seccomp_notif& call) {
            const int nr = static_cast<int>(call.data.nr);
            if (nr == __NR_fsync || nr == __NR_fdatasync) {
                const std::string descriptor =
                    "/proc/" + std::to_string(call.pid) + "/fd/" + std::to_string(call.data.args[0]);
                std::error_code unreadable;
                // A sync counts only after a change: sync, rename, sync ends with true, but
                // rename, sync, rename ends with false. The flag is set before the sync itself
                // runs, so it tells that the call was made, not that it succeeded.
                if (changed->load() && std::filesystem::read_symlink(descriptor, unreadable) == watched)
                    synced->store(true);
            } else if (std::find(changing.begin(), changing.end(), nr) != changing.end()) {
                changed->store(true);
                synced->store(false);
            } else if (withoutUnnamedFiles && opensUnnamedFile(call)) {
                return EOPNOTSUPP;
            }
            return 0;
        },
        [&step, synced] { return step(*synced); });
}

} // namespace

int exitCodeWatchingTheFolderSync(const std::string& folder, bool withoutUnnamedFiles,
                                  const std::function<int(const std::atomic<bool>& syncedAfterNaming)>& step)
{
    return exitCodeWatchingTheSyncAfter(namingCalls(), folder, withoutUnnamedFiles, step);
}

int exitCodeWatchingTheFolderSyncAfterRemoval(const std::string& folder,
                                              const std::function<int(const std::atomic<bool>& syncedAfterRemoval)>& step)
{
    return exitCodeWatchingTheSyncAfter(removingCalls(), folder, false, step);
}

// Gives 1 when the child died of SIGSYS, the signal of a call that a seccomp filter kills, and -1
// when its end was of another kind or unknown. A child that exited gives 0, whatever its code,
// except that cNoFailingSync is passed on.
int killedAtFirstSync(const std::function<void()>& step)
{
    const int status = statusOfChildKilledAtCall(cSyncs, [&step] {
        step();
        return 0;
    });
    if (status >= 0 && WIFEXITED(status))
        return WEXITSTATUS(status) == cNoFailingSync ? cNoFailingSync : 0;
    return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS ? 1 : -1;
}

ChildHeldAtFirstSync::ChildHeldAtFirstSync(const std::function<int()>& step)
{
    // Without both pipes no child is started: mChild stays invalid, held() gives false and
    // release() gives -1.
    if (::pipe2(mHeld, O_CLOEXEC) != 0 || ::pipe2(mRelease, O_CLOEXEC) != 0)
        return;
    auto waited = std::make_shared<std::atomic<bool>>(false);
    const int held = mHeld[1];
    const int release = mRelease[0];
    const CallAnswer holdFirstSync = [waited, held, release](const seccomp_notif&) {
        char byte = 'h';
        // exchange returns the old value, so only the first sync reports itself and waits; later
        // ones run at once. A read that meets the end of the pipe returns 0, which fails the sync
        // with EIO.
        if (!waited->exchange(true) && (::write(held, &byte, 1) != 1 || ::read(release, &byte, 1) != 1))
            return EIO;
        return 0;
    };
    // The child keeps only its own ends: with the test's ends closed there, a test process that
    // dies while the child is held lets it read the end of its release and go.
    const int testsHeld = mHeld[0];
    const int testsRelease = mRelease[1];
    const std::function<int()> childStep = [testsHeld, testsRelease, step] {
        ::close(testsHeld);
        ::close(testsRelease);
        return step();
    };
    // The call returns only with the child's exit code, so it runs on its own thread and leaves
    // the code in the future for release().
    mChild = std::async(std::launch::async,
                        [holdFirstSync, childStep] { return exitCodeWithCallsAnswered(cSyncs, holdFirstSync, childStep); });
}

ChildHeldAtFirstSync::~ChildHeldAtFirstSync()
{
    // The child is let go and waited for before the descriptors that its answer function uses are
    // closed.
    if (mChild.valid())
        release();
    for (const int fd : {mHeld[0], mHeld[1], mRelease[0], mRelease[1]})
        if (fd >= 0)
            ::close(fd);
}

bool ChildHeldAtFirstSync::held()
{
    if (!mChild.valid())
        return false;
    pollfd child{mHeld[0], POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&child, 1, 100);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            break;
        // A step that ends without a sync writes no byte, and the pipe reports no end as this
        // process keeps its write end open; without this check the loop would go on for good.
        if (ready == 0 && mChild.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            break;
    }
    // The byte is left unread, so asking again before the release gives the same answer.
    return (child.revents & POLLIN) != 0;
}

int ChildHeldAtFirstSync::release()
{
    if (!mChild.valid())
        return -1;
    const char byte = 'r';
    // Before the first sync the byte waits in the pipe, and that sync then passes without a stop.
    // As this process also keeps the read end open, the write raises no SIGPIPE when the child has
    // gone.
    if (::write(mRelease[1], &byte, 1) != 1)
        return -1;
    // get() waits for the child's end and empties the future, so a second release gives -1.
    return mChild.get();
}

} // namespace test_support
