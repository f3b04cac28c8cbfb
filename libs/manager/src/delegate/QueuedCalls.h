#pragma once
// Queued calls: work that crosses threads, with its target thread and an optional
// confirmation event that counts it while it is queued; binders that fix trailing arguments.

#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "threading/Threads.h"

#include <boost/function.hpp>

#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::delegate {

class Foo_w_ArgsBase : public smart_ptr::Obj {
public:
    explicit Foo_w_ArgsBase(const SmartPtr<threading::ThreadInfo>& threadContext = {},
                            const SmartPtr<threading::CountableEvent>& confirmation = {})
        : mConfirmation(confirmation), mThreadContext(threadContext)
    {
    }

    void setThreadContext(const SmartPtr<threading::ThreadInfo>& threadContext) { mThreadContext = threadContext; }
    const SmartPtr<threading::ThreadInfo>& threadContext() const { return mThreadContext; }
    const SmartPtr<threading::CountableEvent>& confirmationEvent() const { return mConfirmation; }

    void tryIncrementConfirmation()
    {
        if (mConfirmation)
            mConfirmation->IncrementTicks();
    }
    void tryDecrementConfirmation()
    {
        if (mConfirmation)
            mConfirmation->DecrementTicks();
    }

    virtual void deliver() const = 0;

private:
    SmartPtr<threading::CountableEvent> mConfirmation;
    SmartPtr<threading::ThreadInfo> mThreadContext;
};

// A queued call that holds any callable. A bare empty boost::function raises
// "call to empty boost::function" when delivered.
template <class X> class FunctorBox : public Foo_w_ArgsBase {
public:
    explicit FunctorBox(const X& callable, const SmartPtr<threading::ThreadInfo>& threadContext = {},
                        const SmartPtr<threading::CountableEvent>& confirmation = {})
        : Foo_w_ArgsBase(threadContext, confirmation), mCallable(callable)
    {
    }

    void deliver() const override { mCallable(); }

private:
    X mCallable;
};

template <class X>
SmartPtr<Foo_w_ArgsBase> makeFunctorBox(const X& callable, const SmartPtr<threading::ThreadInfo>& threadContext = {},
                                        const SmartPtr<threading::CountableEvent>& confirmation = {})
{
    return SmartPtr<Foo_w_ArgsBase>(new FunctorBox<X>(callable, threadContext, confirmation));
}

// Whether a binder's callable has anything to call: an empty boost::function has not.
// Other callables (signals) add their own overload, found by argument-dependent lookup.
template <class F> bool hasTarget(const F&)
{
    return true;
}

template <class Sig> bool hasTarget(const boost::function<Sig>& f)
{
    return !f.empty();
}

// Fixes the trailing arguments of a callable: calling the binder with the leading ones calls
// the callable with those followed by the bound values. A callable with nothing to call is
// skipped quietly.
template <class F, class... Bound> class ABind {
public:
    explicit ABind(const F& callable, const Bound&... bound) : mCallable(callable), mBound(bound...) {}

    template <class... Leading> void operator()(Leading&&... leading) const
    {
        if (!hasTarget(mCallable))
            return;
        std::apply([&](const Bound&... bound) { mCallable(std::forward<Leading>(leading)..., bound...); }, mBound);
    }

    const F& callable() const { return mCallable; }

private:
    F mCallable;
    std::tuple<Bound...> mBound;
};

template <class F> using ABind0 = ABind<F>;
template <class F, class B1> using ABind1 = ABind<F, B1>;
template <class F, class B1, class B2> using ABind2 = ABind<F, B1, B2>;
template <class F, class B1, class B2, class B3> using ABind3 = ABind<F, B1, B2, B3>;
template <class F, class B1, class B2, class B3, class B4> using ABind4 = ABind<F, B1, B2, B3, B4>;
template <class F, class B1, class B2, class B3, class B4, class B5> using ABind5 = ABind<F, B1, B2, B3, B4, B5>;

// A binder over F with the values stored by value (without reference and const).
template <class F, class... Args> ABind<F, std::decay_t<Args>...> makeABind(const F& callable, Args&&... args)
{
    return ABind<F, std::decay_t<Args>...>(callable, std::forward<Args>(args)...);
}

// A ready queued call of f with all its arguments bound; no thread context, no event.
template <class Sig, class... Args> Foo_w_ArgsBase* bind_w_args(const boost::function<Sig>& f, Args&&... args)
{
    using Binder = ABind<boost::function<Sig>, std::decay_t<Args>...>;
    return new FunctorBox<Binder>(Binder(f, std::forward<Args>(args)...));
}

} // namespace hx::delegate
