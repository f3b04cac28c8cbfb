#pragma once
// One entry of a call-queue thread's queue (ThreadObj): either a boxed call with its
// confirmation, or a small callable held in place, so that posting it needs no heap
// allocation and no reference counting. Built by the posting thread, run and destroyed on
// the queue's thread; move-only.

#include "smart_ptr/SmartPtr.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace hx::delegate {
class Foo_w_ArgsBase;
}

namespace hx::threading {

class QueuedCall {
public:
    using Call = SmartPtr<delegate::Foo_w_ArgsBase>;

    // Room for a SmartPtr, or a callable of up to three pointers.
    static constexpr size_t kInlineSize = sizeof(Call);

    // Whether a callable is held in place: small, and copyable byte by byte.
    template <class F>
    static constexpr bool fitsInPlace = sizeof(F) <= kInlineSize && alignof(F) <= alignof(void*) &&
                                        std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>;

    explicit QueuedCall(Call call);
    template <class F, class = std::enable_if_t<fitsInPlace<std::decay_t<F>>>> explicit QueuedCall(F&& callable)
    {
        using Callable = std::decay_t<F>;
        new (mStorage) Callable(std::forward<F>(callable));
        mRun = [](void* storage) { (*static_cast<Callable*>(storage))(); };
    }
    QueuedCall(QueuedCall&& other) noexcept : mRun(other.mRun)
    {
        std::memcpy(mStorage, other.mStorage, sizeof mStorage);
        other.mRun = nullptr;
    }
    QueuedCall(const QueuedCall&) = delete;
    QueuedCall& operator=(const QueuedCall&) = delete;
    QueuedCall& operator=(QueuedCall&&) = delete;
    ~QueuedCall()
    {
        if (isBoxed())
            boxed().~Call();
    }

    // Runs the call; a boxed call gives its confirmation back afterwards, also when it throws.
    void run() { mRun(mStorage); }
    // A call that never runs gives its confirmation back, so no poster waits for it for ever.
    void dropUnrun();
    // The entry as a boxed call (a callable held in place is boxed now).
    Call takeBoxed() &&;

private:
    static void runBoxed(void* storage);
    bool isBoxed() const { return mRun == &runBoxed; }
    Call& boxed() { return *std::launder(reinterpret_cast<Call*>(mStorage)); }

    // A SmartPtr moves by copying its fields: the bytes of either kind move as they are.
    alignas(void*) unsigned char mStorage[kInlineSize];
    // Runs what the storage holds; runBoxed for a boxed call, null once moved from.
    void (*mRun)(void*) = nullptr;
};

} // namespace hx::threading
