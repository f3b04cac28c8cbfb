#pragma once
// The untyped half of the signals (Signals.h): slots, the slot table every signal body shares,
// the receiver base CallBack that remembers the tables it has slots in, and the queued call
// that carries one delivery to another thread.

#include "delegate/QueuedCalls.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "threading/Threads.h"

#include <boost/container/small_vector.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace hx::delegate {

class CallBack;

namespace comfort {

// Shared by every copy of one connection: the stored slot and the slots travelling in queued
// deliveries. Every call of the slot enters it, so that cutting the connection can wait until
// calls already running on other threads have returned; a call that starts later is skipped.
class ConnectionToken : public smart_ptr::Obj {
public:
    bool isLive() const { return mLive.load() != 0; }
    void cut() { mLive.store(0); }
    // Waits until no thread but the calling one is inside a call of this connection.
    void awaitCallsOfOtherThreads() const;

private:
    friend class CallScope;
    bool enter();
    void leave();

    std::atomic<int32_t> mLive{1};
    std::atomic<int32_t> mActiveCalls{0};
};

// One call of a slot: entered only while its connection is live.
class CallScope {
public:
    explicit CallScope(ConnectionToken* token);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    explicit operator bool() const { return mToken != nullptr; }

private:
    ConnectionToken* mToken;
};

// A read hold that takes nothing when the thread already holds the lock.
class ReadHold {
public:
    explicit ReadHold(const threading::ReaderWriterLockable& lock) : mLock(lock), mTook(lock.acquire_read()) {}
    ~ReadHold()
    {
        if (mTook)
            mLock.release_read();
    }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

private:
    const threading::ReaderWriterLockable& mLock;
    bool mTook;
};

// The write lock of a reader/writer lock for one scope.
class WriteHold {
public:
    explicit WriteHold(const threading::ReaderWriterLockable& lock) : mLock(lock) { mLock.acquire_write(); }
    ~WriteHold() { mLock.release_write(); }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

private:
    const threading::ReaderWriterLockable& mLock;
};

} // namespace comfort

// A slot: a plain function, or a member function with its receiver. Copies share the
// connection token.
class DelegateMemento {
public:
    using GenericFunction = void (*)();
    // A member function pointer as its two words: code pointer and this-adjustment.
    using MemberWords = std::array<uintptr_t, 2>;

    virtual ~DelegateMemento() = default;

    // Equal slots call the same thing; the target thread is no part of it.
    bool operator==(const DelegateMemento& other) const;
    bool isLive() const { return mToken && mToken->isLive(); }

    void* object() const { return mObject; }
    const MemberWords& memberWords() const { return mMember; }
    GenericFunction function() const { return mFunction; }
    GenericFunction invoker() const { return mInvoker; }
    comfort::ConnectionToken* token() const { return mToken.get(); }
    CallBack* receiver() const { return mReceiver; }
    smart_ptr::Obj* receiverObject() const { return mReceiverObj; }

protected:
    DelegateMemento() = default;

    void* mObject = nullptr;
    MemberWords mMember{};
    GenericFunction mFunction = nullptr;
    // Calls the slot; its real type belongs to the signature (detail::ClosurePtrBase).
    GenericFunction mInvoker = nullptr;
    SmartPtr<comfort::ConnectionToken> mToken;
    CallBack* mReceiver = nullptr;
    smart_ptr::Obj* mReceiverObj = nullptr;
};

namespace comfort {

// A slot with its target thread; ordered by receiver only.
class ComplexMemento : public DelegateMemento {
public:
    ComplexMemento() = default;
    ComplexMemento(const DelegateMemento& slot, const SmartPtr<threading::ThreadInfo>& target)
        : DelegateMemento(slot), mTarget(target)
    {
    }

    const SmartPtr<threading::ThreadInfo>& target() const { return mTarget; }
    // Whether an emission on the given thread posts this slot to its target thread.
    bool deliversElsewhere(pthread_t emitter) const;

    bool operator<(const ComplexMemento& other) const { return std::less<CallBack*>()(mReceiver, other.mReceiver); }

private:
    SmartPtr<threading::ThreadInfo> mTarget;
};

// The slot table shared by the bodies of one signal and by the receivers that have slots in it.
class SignalObserver : public smart_ptr::Obj, public threading::ReaderWriterLockable {
public:
    // False when an equal live slot is stored already.
    bool connect(const DelegateMemento& slot, const SmartPtr<threading::ThreadInfo>& target);
    bool connect(const DelegateMemento& slot) { return connect(slot, {}); }
    // Marks every slot of the receiver disconnected and waits for their calls on other threads.
    void disconnect(const CallBack* receiver);
    // Erases the stored slot of the plain function; its token stays as it is.
    void disconnect(const DelegateMemento& slot);
    // Erases every slot. Deliveries already queued still run; their slots are kept apart, out of
    // every emission, so that a receiver that goes first can still cut them.
    void disconnect_all();
    void disconnect_empties();
    // The last body is gone, so nothing can emit any more: drops every slot except those a
    // queued delivery still carries. Those stay until it has run, so that their receiver can
    // still cut them when it goes first.
    void releaseUnreachableSlots();

    unsigned GetNumberSlots() const;
    unsigned GetNumberConnectedSlots() const;
    bool hasConnectedSlots() const;
    // Whether both tables have live slots and the same ones (equal slots, whatever their
    // target threads).
    bool sameLiveSlots(const SignalObserver& other) const;
    // Whether a receiver may forget this table (for its purge): no slot is left, or no body is
    // left and no queued delivery carries one of its slots any more. Takes the table's lock
    // only when no body is left, so nobody can be connecting through it then.
    bool isDisused();

    int32_t addBody() { return mBodies.fetch_add(1) + 1; }
    int32_t removeBody() { return mBodies.fetch_sub(1) - 1; }

    // Visits every live slot in table order. The slots are copied under a read hold and called
    // outside it, so a slot may connect and disconnect anything, and a connection cut meanwhile
    // is skipped (its token says so). Dead slots met on the way are purged afterwards.
    template <class Visit> void forEachLiveSlot(Visit&& visit)
    {
        boost::container::small_vector<ComplexMemento, 4> live;
        bool sawDead = false;
        {
            ReadHold hold(*this);
            for (const ComplexMemento& slot : mSlots) {
                if (slot.isLive())
                    live.push_back(slot);
                else
                    sawDead = true;
            }
        }
        for (const ComplexMemento& slot : live) {
            visit(slot);
            sawDead = sawDead || !slot.isLive(); // cut while this emission ran
        }
        if (sawDead)
            disconnect_empties();
    }

private:
    // Copies of the live slots, taken under a read hold.
    std::vector<ComplexMemento> liveSlots() const;
    // Under the write lock: forgets cleared slots whose deliveries have run or were cut, and
    // counts what is stored.
    void settleStoredSlots();

    std::multiset<ComplexMemento> mSlots;
    // Slots erased by a clear while a queued delivery still carried them.
    std::vector<ComplexMemento> mClearedInFlight;
    std::atomic<size_t> mStoredSlots{0};
    std::atomic<int32_t> mBodies{0};
};

// The body of a signal: copies share the table, the last one releases its slots.
class DelegateMemenToProxy {
public:
    DelegateMemenToProxy();
    DelegateMemenToProxy(const DelegateMemenToProxy& other);
    DelegateMemenToProxy& operator=(const DelegateMemenToProxy& other);
    ~DelegateMemenToProxy();

    void disconnect_all() const { mObserver->disconnect_all(); }
    unsigned GetNumberSlots() const { return mObserver->GetNumberSlots(); }
    unsigned GetNumberConnectedSlots() const { return mObserver->GetNumberConnectedSlots(); }
    bool hasConnectedSlots() const { return mObserver->hasConnectedSlots(); }
    // Whether this signal calls just what the other one calls, while that is anything.
    bool callsTheSameAs(const DelegateMemenToProxy& other) const
    {
        return mObserver->sameLiveSlots(*other.mObserver);
    }

protected:
    void release();

    SmartPtr<SignalObserver> mObserver;
};

// One delivery of a slot to its target thread, with copies of the arguments. It pins the
// receiver object while it exists; it is unarmed, and does nothing, when that object was
// already being destroyed on another thread.
class CrossThreadCallBack : public Foo_w_ArgsBase {
public:
    using DeliverFunction = void (*)(const ComplexMemento& slot, smart_ptr::Obj* arguments);

    CrossThreadCallBack(smart_ptr::Obj* receiver, DeliverFunction deliver, const ComplexMemento& slot,
                        const SmartPtr<smart_ptr::Obj>& arguments, const SmartPtr<threading::ThreadInfo>& target,
                        const SmartPtr<threading::CountableEvent>& confirmation);

    void deliver() const override;
    bool isArmed() const { return mDeliver != nullptr; }

private:
    smart_ptr::HoldAlive mReceiverHold;
    DeliverFunction mDeliver = nullptr;
    ComplexMemento mSlot; // without target thread
    SmartPtr<smart_ptr::Obj> mArguments;
};

} // namespace comfort

// Base of every receiver of member slots. It records the tables it has slots in, so that
// disconnect_all cuts all its connections, deliveries already queued included.
class CallBack {
public:
    CallBack() = default;
    // A copy is a new receiver without connections.
    CallBack(const CallBack&) {}
    CallBack& operator=(const CallBack&) { return *this; }
    // Reports (error record) and cuts what the most derived class left connected.
    virtual ~CallBack();

    void connect(comfort::SignalObserver* table);
    void disconnect_all();
    // The number of registered tables that hold at least one live slot.
    unsigned hasConnectedSlots() const;

    size_t registeredTables() const;
    uint32_t purgeThreshold() const;

private:
    threading::ReaderWriterLockable mLock;
    std::set<SmartPtr<comfort::SignalObserver>> mTables;
    uint32_t mPurgeThreshold = 16;
};

} // namespace hx::delegate
