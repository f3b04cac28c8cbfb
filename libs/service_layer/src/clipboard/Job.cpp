#include "clipboard/Job.h"

namespace service {

const std::string Job::cFileTransfer = "CopyFile";
const std::string Job::cDirectoryTransfer = "CopyDirectory";
const std::string Job::cClipboardTransfer = "CopyClipboard";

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
