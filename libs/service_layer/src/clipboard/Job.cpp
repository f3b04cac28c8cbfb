#include "clipboard/Job.h"

namespace service {

void Job::setListener(IJobEvent* listener)
{
    hx::threading::LockableGuard hold(this);
    mListener = listener;
}

Job::IJobEvent* Job::listener(hx::smart_ptr::HoldAlive& pin)
{
    hx::threading::LockableGuard hold(this);
    pin.set(mListener);
    return mListener;
}

} // namespace service
