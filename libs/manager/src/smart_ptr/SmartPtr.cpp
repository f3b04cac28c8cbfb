#include "smart_ptr/SmartPtr.h"

#include "delegate/QueuedCalls.h"
#include "threading/Threads.h"

#include <boost/bind/bind.hpp>

namespace hx::smart_ptr {

std::atomic<int32_t> Obj::gObjectEnumerator{0};

namespace {

SmartPtr<delegate::Foo_w_ArgsBase> deletionCall(Obj* object)
{
    return delegate::makeFunctorBox(boost::function<void()>(boost::bind(&SmartPtrBase::del, object)));
}

} // namespace

Obj::Obj() : mLifeCycleState(kConstructedMark), mCreatorThreadId(pthread_self()), mSerial(++gObjectEnumerator) {}

Obj::Obj(const SmartPtr<threading::ThreadInfo>& owner) : Obj()
{
    setOwner(owner);
}

Obj::Obj(threading::ThreadObj* owner) : Obj()
{
    if (owner) {
        mOwnerThreadId = owner->GetSystemId();
        mOwnerThread = owner;
    }
}

Obj::Obj(const Obj& other)
    : mLifeCycleState(kCopiedMark), mOwnerThreadId(other.mOwnerThreadId), mOwnerThread(other.mOwnerThread),
      mCreatorThreadId(pthread_self()), mSerial(++gObjectEnumerator)
{
}

Obj::~Obj()
{
    mLifeCycleState |= kDestructorMark;
    recordShutDownThread();
}

void Obj::setOwner(const SmartPtr<threading::ThreadInfo>& owner)
{
    mOwnerThreadId = owner ? owner->GetSystemId() : 0;
    mOwnerThread = owner ? owner->GetThreadObj() : nullptr;
}

void Obj::moveToThread(const SmartPtr<threading::ThreadInfo>& owner)
{
    setOwner(owner);
}

void Obj::recordShutDownThread() const
{
    pthread_t none = 0;
    mShutDownThreadId.compare_exchange_strong(none, mOwnerThreadId != 0 ? mOwnerThreadId : pthread_self());
}

void Obj::addLifeCycleMark(LifeCycleState mark) const
{
    if ((mLifeCycleState.load() | mark) & kShutDownMask)
        recordShutDownThread();
    mLifeCycleState |= mark;
}

bool Obj::isShutDown() const
{
    return (mLifeCycleState & kShutDownMask) != 0;
}

bool Obj::isCurrentThread() const
{
    return mOwnerThread == nullptr || pthread_equal(mOwnerThreadId, pthread_self());
}

void Obj::__rc_inc()
{
    addSmartRef();
}

void Obj::__rc_pure_inc()
{
    mRefCount.fetch_add(1);
}

bool Obj::__rc_dec()
{
    return dropRef();
}

bool Obj::__rc_pure_dec()
{
    return mRefCount.fetch_sub(1) == 1;
}

bool Obj::tryRetain()
{
    int32_t count = mRefCount.load();
    while (count > 0)
        if (mRefCount.compare_exchange_weak(count, count + 1))
            return true;
    return false;
}

bool evualateHoldCondition(unsigned int)
{
    return false;
}

void SmartPtrBase::initCounted(Obj* object, void* typed)
{
    mTyped = typed;
    mObj = object;
    if (object) {
        object->addSmartRef();
        setFlags(counted);
    }
}

void SmartPtrBase::moveFrom(SmartPtrBase& other)
{
    mFlags = (mFlags & ~uintptr_t(3)) | (other.mFlags & 3);
    mObj = other.mObj;
    mTyped = other.mTyped;
    other.setFlags(uncounted);
    other.mObj = nullptr;
    other.mTyped = nullptr;
}

void SmartPtrBase::assign(const SmartPtrBase& other, void* typed)
{
    mTyped = typed;
    if (!other.mObj || !other.holdsCount()) {
        dec(uncounted, other.mObj);
        return;
    }
    other.mObj->__rc_inc(); // before the old reference goes, so self-assignment keeps the object
    dec(counted, other.mObj);
}

void SmartPtrBase::assign(Obj* object, void* typed)
{
    mTyped = typed;
    if (!object) {
        dec(uncounted, nullptr);
        return;
    }
    object->__rc_inc();
    dec(counted, object);
}

void SmartPtrBase::dec(fixed_flags flags, Obj* object)
{
    Obj* old = mObj;
    const bool last = holdsCount() && old->dropRef();
    setFlags(flags);
    mObj = object;
    if (last)
        releaseLast(old);
}

void SmartPtrBase::releaseLast(Obj* old)
{
    // A reference taken from a plain pointer between the last release and the deletion that
    // release put off (the owner thread's code meanwhile) ends here: that deletion, on its way
    // already, deletes the object once nothing holds it.
    if (old->mLastReleased.exchange(true))
        return;
    const bool foreignThread = old->mOwnerThread && !pthread_equal(old->mOwnerThreadId, pthread_self());
    old->recordShutDownThread();
    old->mLifeCycleState |= kLastReleaseMark;
    old->mSmartRefs.store(0, std::memory_order_release);
    // An owner thread that is gone or refuses the call (finished, still registered) cannot
    // delete the object any more: it dies here instead of leaking.
    if (foreignThread && threading::ThreadObj::postToSystemThread(old->mOwnerThreadId, deletionCall(old)))
        return;
    // Destroyed here after all: this thread may still pin it while it is destroyed.
    old->mShutDownThreadId.store(pthread_self());
    del(old);
}

void SmartPtrBase::del(Obj* object)
{
    if (!object)
        return;
    if (object->mRefCount.load() == 0) {
        delete object;
        return;
    }
    // A pin taken on the shut-down thread holds it: try again in a later queue turn, or, on
    // a thread without queue, let the pin's drop delete it (pins live on this thread only).
    if (threading::ThreadObj* self = threading::ThreadObj::currentThreadObj())
        if (self->post(deletionCall(object)).second)
            return;
    object->mDeletionDeferred.store(true);
    // A refused pin of another thread may have dropped its count between the check and the
    // mark; whichever side sees both the zero count and the mark deletes, exactly once.
    if (object->mRefCount.load() == 0)
        object->deleteIfDeferred();
}

void HoldAlive::set(Obj* object)
{
    if (object == mObj)
        return; // re-pinning keeps the pin that is already there
    clear();
    if (!object)
        return;
    object->__rc_pure_inc();
    keepUnlessShutDown(object);
}

void HoldAlive::setIfHeld(Obj* object)
{
    if (object == mObj)
        return;
    clear();
    if (object && object->tryRetain())
        keepUnlessShutDown(object);
}

void HoldAlive::keepUnlessShutDown(Obj* object)
{
    if (object->isShutDown() && !pthread_equal(object->mShutDownThreadId.load(), pthread_self())) {
        // The count taken for the check may have put off the last release's deletion.
        if (object->mRefCount.fetch_sub(1) == 1)
            object->deleteIfDeferred();
        return;
    }
    mObj = object;
}

void HoldAlive::clear()
{
    Obj* object = mObj;
    if (!object)
        return;
    mObj = nullptr;
    if (object->mRefCount.fetch_sub(1) != 1)
        return;
    if (object->mSmartRefs.load() != 0 && !object->isShutDown()) {
        SmartPtr<Obj> last(object); // released the normal way, with the owner-thread rule
        return;
    }
    object->deleteIfDeferred();
}

bool HoldAlive::mightRefFinish() const
{
    return mObj && mObj->mRefCount.load() == 1 && mObj->mSmartRefs.load() != 0;
}

} // namespace hx::smart_ptr
