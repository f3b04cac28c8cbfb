#pragma once
// Tells a thread when a child process has ended, without collecting it: its owner collects it
// with its own wait. A watcher thread sleeps on the process's pidfd, so a program that runs for
// a whole session costs no polling.

#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>

#include <thread>

namespace hx::threading {

class ThreadInfo;

class ProcessEndWatch : boost::noncopyable {
public:
    // Posts done to target once, when the process ends. watching() is false when the process
    // cannot be watched (it is not a process of ours any more, or the kernel has no pidfd).
    ProcessEndWatch(long processId, const SmartPtr<ThreadInfo>& target, const boost::function<void()>& done);
    // Stops the watcher; done is posted no more, though a post made just before may still run.
    ~ProcessEndWatch();

    bool watching() const { return mWatcher.joinable(); }

private:
    void watch(SmartPtr<ThreadInfo> target, boost::function<void()> done);

    int mProcessFd = -1;
    int mStopFd = -1;
    std::thread mWatcher;
};

} // namespace hx::threading
