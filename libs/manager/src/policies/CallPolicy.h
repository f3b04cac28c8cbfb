#pragma once
// Rules about the calling context (which thread, which lock held) that components check on
// demand, and the policy that binds a component to its owner queue thread.

#include "threading/Locks.h"
#include "threading/Threads.h"

#include <boost/core/noncopyable.hpp>

#include <cstdint>
#include <memory>

namespace hx {

class CallPolicy {
public:
    enum RULES : uint32_t { ANY_THREAD = 0, OWNER_THREAD = 1, NOT_LOCKED = 2, READ_LOCKED = 3, ANY_LOCKED = 4 };

    // Bound to the calling thread unless a thread is given.
    explicit CallPolicy(RULES rule);
    CallPolicy(RULES rule, pthread_t boundThread);
    CallPolicy(RULES rule, const threading::Lockable* lock);
    CallPolicy(RULES rule, const threading::ReaderWriterLockable* sharedLock);

    // Whether the calling thread meets the rule; an unknown rule is never met.
    bool isValid() const;

    RULES rule() const { return mRule; }
    pthread_t boundThread() const { return mBoundThread; }

private:
    bool ownsLock() const;
    bool holdsSharedLock() const;

    RULES mRule;
    const threading::Lockable* mLock = nullptr;
    const threading::ReaderWriterLockable* mSharedLock = nullptr;
    pthread_t mBoundThread;
};

// Binds a component to one queue thread, its owner, to which it hands its work. Not locked:
// its owner builds, moves and detaches it.
class SingleThreadPolicy : private boost::noncopyable {
public:
    // The calling thread's queue thread (none on a thread without call queue).
    SingleThreadPolicy();
    explicit SingleThreadPolicy(threading::ThreadObj* owner);
    virtual ~SingleThreadPolicy() = default;

    // Binds to the owner thread with a rule OWNER_THREAD for it; null detaches.
    void attach(threading::ThreadObj* owner);
    void detach();
    void moveTo(threading::ThreadObj* owner) { attach(owner); }

    threading::ThreadObj* ownerThread() const { return mOwner; }
    // Null while detached.
    const CallPolicy* rule() const { return mRule.get(); }
    // Whether the calling thread is the owner thread.
    bool isOwnerThread() const { return mRule && mRule->isValid(); }

private:
    std::unique_ptr<CallPolicy> mRule;
    threading::ThreadObj* mOwner = nullptr;
};

} // namespace hx
