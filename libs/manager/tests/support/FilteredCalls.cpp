#include "support/FilteredCalls.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>

namespace test_support {
namespace {

#if defined(__x86_64__)
constexpr unsigned cArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned cArchitecture = AUDIT_ARCH_AARCH64;
#endif

// A filter the process cannot lift: the calls get the action (for SECCOMP_RET_USER_NOTIF they
// wait for the answer of the returned listener), every other call runs.
int filterCalls(const std::vector<int>& calls, unsigned action)
{
    const auto count = static_cast<unsigned char>(calls.size());
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, cArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // Each match jumps over the later matches and the allowing return.
    for (unsigned char i = 0; i < count; ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i]),
                                   static_cast<unsigned char>(count - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    const unsigned flags = action == SECCOMP_RET_USER_NOTIF ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0;
    return static_cast<int>(::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, flags, &filter));
}

void answerCalls(int listener, const CallAnswer& answer)
{
    for (;;) {
        seccomp_notif request{};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        seccomp_notif_resp response{};
        response.id = request.id;
        if (const int error = answer(request))
            response.error = -error;
        else
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
}

// The wait status of a forked child that installs the filter and runs the step, which ends it
// with its answer; -1 when it cannot be told.
int statusOfFilteredChild(const std::vector<int>& calls, unsigned action, const CallAnswer& answer,
                          const std::function<int()>& step)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int listener = filterCalls(calls, action);
        if (listener < 0)
            ::_exit(cNoCallFilter);
        if (action == SECCOMP_RET_USER_NOTIF)
            std::thread(answerCalls, listener, answer).detach();
        ::_exit(step());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

std::vector<int> acceptCalls()
{
    std::vector<int> accepts = {__NR_accept4};
#ifdef __NR_accept
    accepts.push_back(__NR_accept);
#endif
    return accepts;
}

} // namespace

int exitCodeWithCallsAnswered(const std::vector<int>& calls, const CallAnswer& answer,
                              const std::function<int()>& step)
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer ends a forked child of a process with threads as soon as it starts a
    // thread, as the answering one, with the status it ends reports with: that would read as the
    // step's answer.
    static_cast<void>(calls), static_cast<void>(answer), static_cast<void>(step);
    return cNoCallFilter;
#else
    const int status = statusOfFilteredChild(calls, SECCOMP_RET_USER_NOTIF, answer, step);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

int statusOfChildKilledAtCall(const std::vector<int>& calls, const std::function<int()>& step)
{
    return statusOfFilteredChild(calls, SECCOMP_RET_KILL_PROCESS, CallAnswer(), step);
}

int exitCodeWithAcceptsAnswered(const CallAnswer& answer, const std::function<int()>& step)
{
    return exitCodeWithCallsAnswered(acceptCalls(), answer, step);
}

int exitCodeWithAcceptsRefused(const std::function<int(std::atomic<bool>& refused)>& step)
{
    auto refused = std::make_shared<std::atomic<bool>>(true);
    return exitCodeWithAcceptsAnswered([refused](const seccomp_notif&) { return refused->load() ? EPERM : 0; },
                                       [refused, step] { return step(*refused); });
}

int exitCodeWhereTheFirstAcceptFails(int error, const std::function<int()>& step)
{
    auto failed = std::make_shared<std::atomic<bool>>(false);
    return exitCodeWithAcceptsAnswered(
        [failed, error](const seccomp_notif&) { return failed->exchange(true) ? 0 : error; }, step);
}

bool failEveryAccept(int error)
{
    return filterCalls(acceptCalls(), SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)) == 0;
}

// The answers come from a child rather than a thread, so that this process may exec the program
// afterwards; the child, under the filter itself, ends with this process.
bool failFirstAccept(int error)
{
    const int listener = filterCalls(acceptCalls(), SECCOMP_RET_USER_NOTIF);
    if (listener < 0)
        return false;
    const pid_t parent = ::getpid();
    const pid_t answering = ::fork();
    if (answering < 0)
        return false;
    if (answering == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(0);
        bool failed = false;
        answerCalls(listener, [&failed, error](const seccomp_notif&) { return std::exchange(failed, true) ? 0 : error; });
        ::_exit(0);
    }
    ::close(listener);
    return true;
}

bool killAtFirstPause()
{
    std::vector<int> pauses = {__NR_clock_nanosleep};
#ifdef __NR_nanosleep
    pauses.push_back(__NR_nanosleep);
#endif
    return filterCalls(pauses, SECCOMP_RET_KILL_PROCESS) == 0;
}

} // namespace test_support
