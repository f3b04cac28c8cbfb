#pragma once
// Typed multicast signals. A slot is a plain function or a member function of a receiver
// derived from CallBack, optionally bound to a target thread. Emitting calls every live slot:
// at once when it has no target thread or the target is the emitting thread, otherwise by
// posting a copy of the arguments to the target thread's call queue.

#include "delegate/CallBack.h"
#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"

#include <boost/function.hpp>

#include <cstring>
#include <tuple>
#include <type_traits>

namespace hx::delegate {
namespace detail {

// How a signal passes an argument on: references as they are, values by constant reference.
template <class A> using param_t = std::conditional_t<std::is_reference_v<A>, A, const A&>;

// Builds and calls the slots of one signature.
template <class R, class... A> class ClosurePtrBase : public comfort::ComplexMemento {
public:
    using Function = R (*)(A...);
    using Invoker = R (*)(const DelegateMemento&, param_t<A>...);

    explicit ClosurePtrBase(Function function)
    {
        mFunction = reinterpret_cast<GenericFunction>(function);
        mInvoker = reinterpret_cast<GenericFunction>(&callFunction);
        mToken = new comfort::ConnectionToken;
    }

    // A member function of X called on the receiver T (which derives from CallBack).
    template <class X, class T, class Member> static ClosurePtrBase fromMember(T* receiver, Member member)
    {
        static_assert(std::is_base_of_v<CallBack, T>, "a receiver derives from hx::delegate::CallBack");
        static_assert(sizeof(Member) == sizeof(MemberWords), "member function pointers are two words");
        ClosurePtrBase slot;
        X* object = receiver;
        slot.mObject = object;
        std::memcpy(slot.mMember.data(), &member, sizeof member);
        slot.mInvoker = reinterpret_cast<GenericFunction>(&callMember<X, Member>);
        slot.mReceiver = receiver;
        if constexpr (std::is_base_of_v<smart_ptr::Obj, T>)
            slot.mReceiverObj = receiver;
        slot.mToken = new comfort::ConnectionToken;
        return slot;
    }

    // Calls the slot without looking at its connection.
    static R invoke(const DelegateMemento& slot, param_t<A>... args)
    {
        return reinterpret_cast<Invoker>(slot.invoker())(slot, args...);
    }

private:
    ClosurePtrBase() = default;

    static R callFunction(const DelegateMemento& slot, param_t<A>... args)
    {
        return reinterpret_cast<Function>(slot.function())(args...);
    }

    template <class X, class Member> static R callMember(const DelegateMemento& slot, param_t<A>... args)
    {
        Member member;
        std::memcpy(&member, slot.memberWords().data(), sizeof member);
        return (static_cast<X*>(slot.object())->*member)(args...);
    }
};

} // namespace detail

// Everything a signal of one signature does; signal0 … signal7 and signal<R(A...)> name it.
template <class R, class... A> class SignalImpl : public comfort::DelegateMemenToProxy {
public:
    using Slot = detail::ClosurePtrBase<R, A...>;
    using Function = R (*)(A...);

    // Value copies of the arguments of one delivery to another thread.
    struct ArgTrans : smart_ptr::Obj {
        explicit ArgTrans(detail::param_t<A>... args) : values(args...) {}
        std::tuple<std::decay_t<A>...> values;
    };

    // False when an equal live slot is connected already (whatever its target thread).
    bool connect(Function function) { return mObserver->connect(Slot(function)); }
    bool connect(Function function, const SmartPtr<threading::ThreadInfo>& target)
    {
        return mObserver->connect(Slot(function), target);
    }
    template <class T, class X>
    bool connect(T* receiver, R (X::*member)(A...), const SmartPtr<threading::ThreadInfo>& target = {})
    {
        return mObserver->connect(Slot::template fromMember<X>(receiver, member), target);
    }
    template <class T, class X>
    bool connect(T* receiver, R (X::*member)(A...) const, const SmartPtr<threading::ThreadInfo>& target = {})
    {
        return mObserver->connect(Slot::template fromMember<X>(receiver, member), target);
    }
    void disconnect(Function function) { mObserver->disconnect(Slot(function)); }
    // Removes every slot of the receiver.
    void disconnect(const CallBack* receiver) { mObserver->disconnect(receiver); }

    void operator()(detail::param_t<A>... args) const { dispatch(args..., {}); }
    // Every delivery to another thread is counted on the event until it has run.
    void operator()(detail::param_t<A>... args, SmartPtr<threading::CountableEvent>& confirmation) const
    {
        dispatch(args..., confirmation);
    }

    // One delivery of a slot with copies of the arguments, for its target thread.
    static comfort::CrossThreadCallBack* bind(const comfort::ComplexMemento& slot, detail::param_t<A>... args,
                                              const SmartPtr<threading::ThreadInfo>& target,
                                              const SmartPtr<threading::CountableEvent>& confirmation)
    {
        SmartPtr<smart_ptr::Obj> arguments(new ArgTrans(args...));
        return new comfort::CrossThreadCallBack(slot.receiverObject(), &SignalImpl::deliver, slot, arguments, target,
                                                confirmation);
    }

    // Runs a delivery on the target thread: calls the slot unless it was disconnected.
    static void deliver(const comfort::ComplexMemento& slot, smart_ptr::Obj* arguments)
    {
        comfort::CallScope call(slot.token());
        if (!call)
            return;
        std::apply([&slot](auto&... values) { Slot::invoke(slot, values...); },
                   static_cast<ArgTrans*>(arguments)->values);
    }

private:
    // Not named emit: Qt's keyword macro of that name would empty it in files that include Qt
    // first.
    void dispatch(detail::param_t<A>... args, const SmartPtr<threading::CountableEvent>& confirmation) const
    {
        const pthread_t self = pthread_self();
        mObserver->forEachLiveSlot([&](const comfort::ComplexMemento& slot) {
            if (slot.deliversElsewhere(self)) {
                threading::post(SmartPtr<Foo_w_ArgsBase>(bind(slot, args..., slot.target(), confirmation)));
                return;
            }
            comfort::CallScope call(slot.token());
            if (call)
                Slot::invoke(slot, args...);
        });
    }
};

template <class R = void> class signal0 : public SignalImpl<R> {};
template <class A1, class R = void> class signal1 : public SignalImpl<R, A1> {};
template <class A1, class A2, class R = void> class signal2 : public SignalImpl<R, A1, A2> {};
template <class A1, class A2, class A3, class R = void> class signal3 : public SignalImpl<R, A1, A2, A3> {};
template <class A1, class A2, class A3, class A4, class R = void>
class signal4 : public SignalImpl<R, A1, A2, A3, A4> {};
template <class A1, class A2, class A3, class A4, class A5, class R = void>
class signal5 : public SignalImpl<R, A1, A2, A3, A4, A5> {};
template <class A1, class A2, class A3, class A4, class A5, class A6, class R = void>
class signal6 : public SignalImpl<R, A1, A2, A3, A4, A5, A6> {};
template <class A1, class A2, class A3, class A4, class A5, class A6, class A7, class R = void>
class signal7 : public SignalImpl<R, A1, A2, A3, A4, A5, A6, A7> {};

namespace detail {
template <class R, class... A> struct NumberedSignal;
template <class R> struct NumberedSignal<R> { using type = signal0<R>; };
template <class R, class A1> struct NumberedSignal<R, A1> { using type = signal1<A1, R>; };
template <class R, class A1, class A2> struct NumberedSignal<R, A1, A2> { using type = signal2<A1, A2, R>; };
template <class R, class A1, class A2, class A3> struct NumberedSignal<R, A1, A2, A3> {
    using type = signal3<A1, A2, A3, R>;
};
template <class R, class A1, class A2, class A3, class A4> struct NumberedSignal<R, A1, A2, A3, A4> {
    using type = signal4<A1, A2, A3, A4, R>;
};
template <class R, class A1, class A2, class A3, class A4, class A5> struct NumberedSignal<R, A1, A2, A3, A4, A5> {
    using type = signal5<A1, A2, A3, A4, A5, R>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6>
struct NumberedSignal<R, A1, A2, A3, A4, A5, A6> {
    using type = signal6<A1, A2, A3, A4, A5, A6, R>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
struct NumberedSignal<R, A1, A2, A3, A4, A5, A6, A7> {
    using type = signal7<A1, A2, A3, A4, A5, A6, A7, R>;
};
} // namespace detail

// The signal type components declare: signal<void(int, const std::string&)>.
template <class Sig> class signal;
template <class R, class... A> class signal<R(A...)> : public detail::NumberedSignal<R, A...>::type {};

// A new signal whose only slot is the function, delivered on the target thread.
template <class R, class... A> signal<R(A...)> _bind(R (*function)(A...), const SmartPtr<threading::ThreadInfo>& target)
{
    signal<R(A...)> result;
    result.connect(function, target);
    return result;
}

// A function that calls a member of the receiver while the receiver is connected: once it has
// cut its connections (CallBack::disconnect_all, which its destructor runs) the call does
// nothing, so a posted call never reaches a destroyed receiver.
template <class T, class X, class... A>
boost::function<void(A...)> guardedCall(T* receiver, void (X::*member)(A...))
{
    signal<void(A...)> call;
    call.connect(receiver, member);
    return call;
}

namespace detail {
// The signal a callback holds, itself or under a binder of one request number (as
// makeABind(guardedCall(...), request) makes it, so that only the latest request counts).
template <class R, class... A>
const comfort::DelegateMemenToProxy* heldSignal(const boost::function<R(A...)>& callback)
{
    if (const auto* own = callback.template target<signal<R(A...)>>())
        return own;
    using Numbered = ABind<boost::function<R(A..., unsigned)>, unsigned>;
    const auto* numbered = callback.template target<Numbered>();
    return numbered ? numbered->callable().template target<signal<R(A..., unsigned)>>() : nullptr;
}
} // namespace detail

// Whether two callbacks are known to call the same thing: both hold a signal (as guardedCall
// and the thread-bound calls make them, bare or bound to a request number) with the same live
// slots, that is the same members of the same living receivers, or the same functions; their
// request numbers do not count. A callback of another kind (a lambda, another binder) has no
// identity to compare and is the same as nothing.
template <class R, class... A> bool sameCallee(const boost::function<R(A...)>& a, const boost::function<R(A...)>& b)
{
    const auto* left = detail::heldSignal(a);
    const auto* right = detail::heldSignal(b);
    return left && right && left->callsTheSameAs(*right);
}

// A binder over a signal calls it only when the signal has a live slot.
template <template <class...> class S, class... T>
std::enable_if_t<std::is_base_of_v<comfort::DelegateMemenToProxy, S<T...>>, bool> hasTarget(const S<T...>& signal)
{
    return signal.hasConnectedSlots();
}

} // namespace hx::delegate
