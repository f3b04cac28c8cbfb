#pragma once
// A started call-queue thread for tests, and a way to run a function on it and wait.

#include "delegate/QueuedCalls.h"
#include "threading/Locks.h"
#include "threading/Threads.h"

#include <boost/function.hpp>

#include <string>

namespace test_support {

class Worker {
public:
    explicit Worker(const std::string& name = "worker");
    ~Worker();

    hx::threading::ThreadObj& thread() { return *mThread; }
    SmartPtr<hx::threading::ThreadInfo> info() const { return mThread->GetThreadInfo(); }
    // Runs fn on the worker and waits until it has run; false when the worker refused it.
    bool run(const boost::function<void()>& fn);
    // Finishes and joins the worker (also done by the destructor).
    void finish();

private:
    SmartPtr<hx::threading::ThreadObj> mThread;
    bool mFinished = false;
};

} // namespace test_support
