#pragma once
// Holds a call until this computer is within an active support case of its own, or until a
// bounded time has passed, whichever comes first; then makes it once, on the thread that
// started the wait. The wait keeps itself alive until then. Started on the thread of the
// computer's objects.

#include "delegate/CallBack.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

namespace application::dm {

class LocalComputerInquiry;

class OwnCaseWait : public hx::delegate::CallBack, public hx::smart_ptr::Obj {
public:
    using Done = boost::function<void()>;

    static void start(const SmartPtr<LocalComputerInquiry>& own, unsigned int boundMs, const Done& done);

private:
    OwnCaseWait(const SmartPtr<LocalComputerInquiry>& own, const Done& done);
    void onOwnCaseChanged();
    void finish();

    SmartPtr<LocalComputerInquiry> mOwn;
    Done mDone;
    long mTimeOut = 0;
    // Held until the call is made.
    SmartPtr<OwnCaseWait> mSelf;
};

} // namespace application::dm
