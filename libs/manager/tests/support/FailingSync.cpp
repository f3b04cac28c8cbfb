#include "support/FailingSync.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>
#include <thread>

namespace test_support {
namespace {

#if defined(__x86_64__)
constexpr unsigned cArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned cArchitecture = AUDIT_ARCH_AARCH64;
#endif

// Answers each filtered sync: a folder's runs, a file's fails. The caller's descriptor is looked
// at through /proc, as the call names it by number alone.
void answerSyncs(int listener)
{
    for (;;) {
        seccomp_notif request{};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        const std::string descriptor =
            "/proc/" + std::to_string(request.pid) + "/fd/" + std::to_string(request.data.args[0]);
        struct stat info {};
        seccomp_notif_resp response{};
        response.id = request.id;
        if (::stat(descriptor.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        else
            response.error = -EIO;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
}

// A filter the process cannot lift: the two sync calls get the action (for SECCOMP_RET_USER_NOTIF
// they wait for the answer of the returned listener), every other call runs. -1 when this
// system lets no process filter its own calls.
int filterSyncs(unsigned action)
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, cArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fdatasync, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, action),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    const unsigned flags = action == SECCOMP_RET_USER_NOTIF ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0;
    return static_cast<int>(::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, flags, &filter));
}

// The wait status of the forked child that installs the filter and runs the step, which ends
// it with its answer; -1 when it cannot be told. With no filter the child ends with
// cNoFailingSync.
int statusOfFilteredChild(unsigned action, const std::function<int()>& step)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int listener = filterSyncs(action);
        if (listener < 0)
            ::_exit(cNoFailingSync);
        if (action == SECCOMP_RET_USER_NOTIF)
            std::thread(answerSyncs, listener).detach();
        ::_exit(step());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

} // namespace

int exitCodeWhereSyncsFail(const std::function<int()>& step)
{
    const int status = statusOfFilteredChild(SECCOMP_RET_USER_NOTIF, step);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int killedAtFirstSync(const std::function<void()>& step)
{
    const int status = statusOfFilteredChild(SECCOMP_RET_KILL_PROCESS, [&step] {
        step();
        return 0;
    });
    if (status >= 0 && WIFEXITED(status))
        return WEXITSTATUS(status) == cNoFailingSync ? cNoFailingSync : 0;
    return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS ? 1 : -1;
}

} // namespace test_support
