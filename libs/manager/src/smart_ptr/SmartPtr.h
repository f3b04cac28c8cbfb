#pragma once
// Reference-counted objects bound to an owner thread, and the intrusive pointer that holds them.
// When the last reference drops on another thread while the owner thread runs, the deletion
// is handed to the owner thread, so an object bound to a thread dies on that thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <type_traits>
#include <utility>

namespace hx::threading {
class ThreadInfo;
class ThreadObj;
} // namespace hx::threading

template <class T> class SmartPtr;

namespace hx {

// Life-cycle marks: values below 0x8000 record construction phases of derived classes, the
// bits of 0x3fff8000 destruction phases (any of them means "shut down").
using LifeCycleState = uint32_t;

// Tag that selects the constructors that build an empty object.
struct Empty {};

namespace smart_ptr {

constexpr LifeCycleState kConstructedMark = 0x2;
constexpr LifeCycleState kCopiedMark = 0x4;
constexpr LifeCycleState kShutDownMask = 0x3fff8000;
constexpr LifeCycleState kDestructorMark = 0x800000;
constexpr LifeCycleState kLastReleaseMark = 0x1000000;

class SmartPtrBase;
class HoldAlive;

class Obj {
public:
    Obj();
    explicit Obj(const SmartPtr<threading::ThreadInfo>& owner);
    explicit Obj(threading::ThreadObj* owner);
    Obj(const Obj& other);
    Obj& operator=(const Obj&) { return *this; } // identity and counts stay with the object
    virtual ~Obj();

    void moveToThread(const SmartPtr<threading::ThreadInfo>& owner);
    void addLifeCycleMark(LifeCycleState mark) const;
    bool isShutDown() const;
    // True without an owner call-queue thread, or on the owner thread.
    bool isCurrentThread() const;

    void __rc_inc();
    void __rc_pure_inc();
    bool __rc_dec();
    bool __rc_pure_dec();
    // Takes a counted reference only while another holder keeps the object alive; false once
    // its last reference has been dropped, when it is being destroyed or about to be. A
    // registry of plain pointers uses it to never hand out a dying object.
    bool tryRetain();
    void scanReferences() {}

    int32_t refCount() const { return mRefCount.load(); }
    // Non-zero once a SmartPtr has held the object, until its last release.
    int32_t smartRefs() const { return mSmartRefs.load(); }
    LifeCycleState lifeCycleState() const { return mLifeCycleState; }
    pthread_t ownerThreadId() const { return mOwnerThreadId; }
    threading::ThreadObj* ownerThread() const { return mOwnerThread; }
    pthread_t shutDownThreadId() const { return mShutDownThreadId.load(); }
    pthread_t creatorThreadId() const { return mCreatorThreadId; }
    int32_t serial() const { return mSerial; }

    static std::atomic<int32_t> gObjectEnumerator;

    // Increased by thread-bound method wrappers, once per call and per forwarded call.
    int32_t mCallCount = 0;

private:
    friend class SmartPtrBase;
    friend class HoldAlive;

    void setOwner(const SmartPtr<threading::ThreadInfo>& owner);
    void recordShutDownThread() const;

    // One locked instruction per counted copy: the SmartPtr mark is a flag, set only once.
    void addSmartRef()
    {
        mRefCount.fetch_add(1);
        if (mSmartRefs.load(std::memory_order_relaxed) == 0)
            mSmartRefs.store(1, std::memory_order_relaxed);
    }
    // True when this was the last reference.
    bool dropRef() { return mRefCount.fetch_sub(1) == 1; }

    std::atomic<int32_t> mRefCount{0};
    std::atomic<int32_t> mSmartRefs{0};
    // Set and read in one order for all threads: a pin of another thread that counted itself in
    // and then found no shut-down mark cannot have missed the mark that the deleting thread set
    // before it found no pin.
    mutable std::atomic<LifeCycleState> mLifeCycleState;
    pthread_t mOwnerThreadId = 0;
    threading::ThreadObj* mOwnerThread = nullptr;
    // Written before the shut-down mark: a pin of another thread that sees the mark sees which
    // thread may still pin the object.
    mutable std::atomic<pthread_t> mShutDownThreadId{0};
    pthread_t mCreatorThreadId;
    int32_t mSerial;
    // A deletion put off by a pin on a thread without call queue: the pin's drop deletes.
    std::atomic<bool> mDeletionDeferred{false};
    // Set by the last release: the deletion is done or on its way.
    std::atomic<bool> mLastReleased{false};

    // Deletes the object if its last release was put off; only one caller wins the mark.
    void deleteIfDeferred()
    {
        if (mDeletionDeferred.exchange(false))
            delete this;
    }
};

// Never holds a condition: always false.
bool evualateHoldCondition(unsigned int);

class SmartPtrBase {
public:
    enum fixed_flags : uintptr_t { counted = 0, uncounted = 1, released = 3 };

    static void del(Obj* object);

protected:
    SmartPtrBase() = default;

    void assign(const SmartPtrBase& other, void* typed);
    void assign(Obj* object, void* typed);
    void dec(fixed_flags flags, Obj* object);
    // The last reference of `old` has gone: deletes it, on its owner thread when it has one.
    static void releaseLast(Obj* old);
    void initCounted(Obj* object, void* typed);
    // Copy and destruction are inline: they are the hot path of every queued call.
    void copyFrom(const SmartPtrBase& other, void* typed)
    {
        mObj = other.mObj;
        mTyped = typed;
        if (other.holdsCount()) {
            mObj->addSmartRef();
            mFlags = counted;
        }
    }
    void releaseOnDestruction()
    {
        if (!holdsCount() || !mObj->dropRef())
            return;
        // Whatever the deletion reaches finds this pointer empty already.
        Obj* old = mObj;
        mObj = nullptr;
        mTyped = nullptr;
        setFlags(released);
        releaseLast(old);
    }
    void moveFrom(SmartPtrBase& other);
    bool holdsCount() const { return (mFlags & 3) == counted; }
    void setFlags(fixed_flags flags) { mFlags = (mFlags & ~uintptr_t(3)) | flags; }

    uintptr_t mFlags = uncounted;
    Obj* mObj = nullptr;
    void* mTyped = nullptr;
};

// Pins an object with a plain reference that is no SmartPtr ownership.
class HoldAlive {
public:
    HoldAlive() = default;
    explicit HoldAlive(Obj* object) { set(object); }
    HoldAlive(const HoldAlive& other) { set(other.mObj); }
    HoldAlive& operator=(const HoldAlive& other)
    {
        set(other.mObj);
        return *this;
    }
    ~HoldAlive() { clear(); }

    void set(Obj* object);
    // Pins only an object that somebody already holds: one still being made, which its maker
    // has not taken yet, is left alone like one already released.
    void setIfHeld(Obj* object);
    void clear();
    Obj* get() const { return mObj; }
    // True when dropping this pin would delete the object.
    bool mightRefFinish() const;

private:
    // Keeps the count just taken unless another thread is shutting the object down.
    void keepUnlessShutDown(Obj* object);

    Obj* mObj = nullptr;
};

// Makes a plain type reference-counted; the Obj part comes first.
template <class T> class CreatePtrType : public Obj, public T {
public:
    template <class... Args> explicit CreatePtrType(Args&&... args) : Obj(), T(std::forward<Args>(args)...) {}
};

} // namespace smart_ptr
} // namespace hx

template <class T> class SmartPtr : public hx::smart_ptr::SmartPtrBase {
    template <class U> friend class SmartPtr;

public:
    SmartPtr() = default;
    SmartPtr(std::nullptr_t) {}
    SmartPtr(T* object) { initCounted(object, object); }
    SmartPtr(const SmartPtr& other) { copyFrom(other, other.mTyped); }
    SmartPtr(SmartPtr&& other) noexcept { moveFrom(other); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SmartPtr(const SmartPtr<U>& other)
    {
        copyFrom(other, static_cast<T*>(other.get()));
    }
    ~SmartPtr() { releaseOnDestruction(); }

    // A SmartPtr that hands out the object without counting it (a stack or member object).
    static SmartPtr unowned(T* object)
    {
        SmartPtr p;
        p.mObj = object;
        p.mTyped = object;
        return p;
    }

    SmartPtr& operator=(const SmartPtr& other)
    {
        assign(other, other.mTyped);
        return *this;
    }
    SmartPtr& operator=(SmartPtr&& other) noexcept
    {
        if (this != &other) {
            dec(SmartPtrBase::uncounted, nullptr);
            moveFrom(other);
        }
        return *this;
    }
    SmartPtr& operator=(T* object)
    {
        assign(object, object);
        return *this;
    }
    void reset() { SmartPtr dropped(std::move(*this)); }

    T* get() const { return static_cast<T*>(mTyped); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return mTyped != nullptr; }
    bool operator!() const { return mTyped == nullptr; }
    bool isCounted() const { return holdsCount(); }
};

template <class T, class U> bool operator==(const SmartPtr<T>& a, const SmartPtr<U>& b) { return a.get() == b.get(); }
template <class T, class U> bool operator!=(const SmartPtr<T>& a, const SmartPtr<U>& b) { return a.get() != b.get(); }
template <class T, class U> bool operator<(const SmartPtr<T>& a, const SmartPtr<U>& b) { return a.get() < b.get(); }

template <class U, class T> SmartPtr<U> dynamic_pointer_cast(const SmartPtr<T>& p)
{
    return SmartPtr<U>(dynamic_cast<U*>(p.get()));
}
