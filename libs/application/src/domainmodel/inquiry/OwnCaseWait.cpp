#include "domainmodel/inquiry/OwnCaseWait.h"

#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "threading/Posting.h"
#include "time/TimeOutTimer.h"

namespace application::dm {

OwnCaseWait::OwnCaseWait(const SmartPtr<LocalComputerInquiry>& own, const Done& done) : mOwn(own), mDone(done) {}

void OwnCaseWait::start(const SmartPtr<LocalComputerInquiry>& own, unsigned int boundMs, const Done& done)
{
    const SmartPtr<OwnCaseWait> wait(new OwnCaseWait(own, done));
    wait->mSelf = wait;
    const auto owner = hx::threading::currentThreadInfo();
    own->getChangeEvent().connect(wait.get(), &OwnCaseWait::onOwnCaseChanged, owner);
    // The time-out fires on the timer thread; the call is made on the waiting one.
    wait->mTimeOut = hx::time::TimeOutTimer::start(
        int(boundMs),
        [wait, owner] { hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([wait] { wait->finish(); })); },
        "the wait for this computer's own support case");
}

void OwnCaseWait::onOwnCaseChanged()
{
    if (mOwn->withinActiveInquiry())
        finish();
}

void OwnCaseWait::finish()
{
    if (!mDone)
        return;
    const SmartPtr<OwnCaseWait> self = std::move(mSelf);
    const Done done = std::move(mDone);
    mDone.clear();
    disconnect_all();
    hx::time::TimeOutTimer::stop(mTimeOut);
    done();
}

} // namespace application::dm
