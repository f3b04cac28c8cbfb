#include "threading/unix/ProcessEndWatch.h"

#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "threading/Posting.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hx::threading {

ProcessEndWatch::ProcessEndWatch(long processId, const SmartPtr<ThreadInfo>& target, const boost::function<void()>& done)
{
    if (processId <= 0)
        return;
    mProcessFd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
    mStopFd = ::eventfd(0, EFD_CLOEXEC);
    if (mProcessFd < 0 || mStopFd < 0)
        return;
    // Without a watcher thread (a process or address-space limit) the process is not watched,
    // as one the kernel gives no pidfd for.
    try {
        mWatcher = std::thread(&ProcessEndWatch::watch, this, target, done);
    } catch (const std::system_error& error) {
        FullLog{LogError}.site("libs/manager/src/threading/unix/ProcessEndWatch", __LINE__)
            << "the end of process " << processId << " is not watched: no thread for it: " << error.what();
    }
}

ProcessEndWatch::~ProcessEndWatch()
{
    if (mWatcher.joinable()) {
        const uint64_t one = 1;
        while (::write(mStopFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        mWatcher.join();
    }
    for (int fd : {mProcessFd, mStopFd})
        if (fd >= 0)
            ::close(fd);
}

void ProcessEndWatch::watch(SmartPtr<ThreadInfo> target, boost::function<void()> done)
{
    pollfd watched[2] = {{mProcessFd, POLLIN, 0}, {mStopFd, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents)
            return;
        if (watched[0].revents) {
            post2thread(target, delegate::makeFunctorBox([done] { done(); }));
            return;
        }
    }
}

} // namespace hx::threading
