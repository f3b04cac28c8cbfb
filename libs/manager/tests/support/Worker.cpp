#include "support/Worker.h"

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
    return hx::threading::WaitForObject(done, hx::threading::kInfinite) == 1;
}

void Worker::finish()
{
    if (!mFinished) {
        mFinished = true;
        mThread->FinishThread();
    }
}

} // namespace test_support
