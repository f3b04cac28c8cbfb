#include "support/Worker.h"

#include <chrono>
#include <thread>

namespace test_support {

Worker::Worker(const std::string& name) : mThread(new hx::threading::ThreadObj(name, false, true))
{
    mThread->Start();
}

Worker::~Worker()
{
    finish();
}

bool Worker::run(const boost::function<void()>& fn)
{
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
    if (!mThread->post(hx::delegate::makeFunctorBox(fn, {}, done)).second)
        return false;
    // The call refers to the caller's stack, so return only once it has run. A caller that
    // is itself a call-queue thread (a client running in the test's main thread) serves its
    // own queue meanwhile: the call may be waiting on it.
    // A finishing caller's wait answers at once, so it pauses between its waits.
    for (;;) {
        const hx::threading::EVENT result = hx::threading::WaitForObjectEx(done, hx::threading::kInfinite);
        if (result == 1)
            return true;
        if (result == hx::threading::kWaitFinish)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Worker::finish()
{
    if (!mFinished) {
        mFinished = true;
        mThread->FinishThread();
    }
}

} // namespace test_support
