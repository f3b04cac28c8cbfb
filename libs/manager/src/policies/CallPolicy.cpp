#include "policies/CallPolicy.h"

namespace hx {

CallPolicy::CallPolicy(RULES rule) : CallPolicy(rule, threading::GetCurrentThreadId()) {}

CallPolicy::CallPolicy(RULES rule, pthread_t boundThread) : mRule(rule), mBoundThread(boundThread) {}

CallPolicy::CallPolicy(RULES rule, const threading::Lockable* lock) : CallPolicy(rule)
{
    mLock = lock;
}

CallPolicy::CallPolicy(RULES rule, const threading::ReaderWriterLockable* sharedLock) : CallPolicy(rule)
{
    mSharedLock = sharedLock;
}

bool CallPolicy::ownsLock() const
{
    // read without locking: only the owner itself can see its own id there
    return mLock && mLock->depth() > 0 && pthread_equal(mLock->owner(), threading::GetCurrentThreadId());
}

bool CallPolicy::holdsSharedLock() const
{
    return mSharedLock && (mSharedLock->IsRdLocked() || mSharedLock->IsWrLocked());
}

bool CallPolicy::isValid() const
{
    switch (mRule) {
    case ANY_THREAD:
        return true;
    case OWNER_THREAD:
        return pthread_equal(mBoundThread, threading::GetCurrentThreadId()) != 0;
    case NOT_LOCKED:
        return !ownsLock() && !holdsSharedLock();
    case READ_LOCKED:
        return mSharedLock && mSharedLock->IsRdLocked();
    case ANY_LOCKED:
        return holdsSharedLock() || ownsLock();
    }
    return false;
}

SingleThreadPolicy::SingleThreadPolicy() : SingleThreadPolicy(threading::ThreadObj::currentThreadObj()) {}

SingleThreadPolicy::SingleThreadPolicy(threading::ThreadObj* owner)
{
    attach(owner);
}

void SingleThreadPolicy::attach(threading::ThreadObj* owner)
{
    detach();
    if (!owner)
        return;
    mOwner = owner;
    mRule = std::make_unique<CallPolicy>(CallPolicy::OWNER_THREAD, owner->GetSystemId());
}

void SingleThreadPolicy::detach()
{
    mRule.reset();
    mOwner = nullptr;
}

} // namespace hx
