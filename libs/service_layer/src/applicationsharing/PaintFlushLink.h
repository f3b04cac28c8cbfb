#pragma once
// Carries the flushes of one window manager's painting layer to the application's main
// thread, at most one queued at a time. The layer may be gone before a queued flush runs (its
// destruction waits only so long), so a flush reaches the layer only through this link, which
// the layer cuts as it dies: a flush that runs after that does nothing.

#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <boost/function.hpp>

#include <mutex>

namespace service {

class PaintFlushLink : public hx::smart_ptr::Obj {
public:
    explicit PaintFlushLink(const boost::function<void()>& flush);

    // A flush is queued or running.
    bool isPending() const { return mPending->getCount() != 0; }
    // Queues one flush on the main thread; false when the process has no main-thread queue
    // or it refused the call.
    bool post();
    // Waits at most ms for a queued or running flush, serving the calling thread's own queue
    // meanwhile; false when it is still pending.
    bool drain(unsigned int ms);
    // From now on a flush does nothing; returns once a running one has ended.
    void cut();

    // The calling thread is the application's main thread.
    static bool onMainThread();

private:
    void run();

    std::mutex mLock;
    boost::function<void()> mFlush;
    SmartPtr<hx::threading::CountableEvent> mPending;
};

} // namespace service
