#pragma once
// The method records of remotable classes: besides the name, role, signature and priority of
// a method they run it on an object, with arguments read from a received command (Invoke) or
// already decoded (rawInvoke). Built once per method with the class record and kept for the
// process; used by the thread that invokes, without a lock.

#include "presentation/ClassRecord.h"
#include "presentation/MethodInfo.h"

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sl {

class IExternizable;
class Message;

// The class whose member a member-function pointer names.
template <class Method> struct MethodClass;
template <class R, class X, class... A> struct MethodClass<R (X::*)(A...)> {
    using type = X;
};
template <class R, class X, class... A> struct MethodClass<R (X::*)(A...) const> {
    using type = const X;
};

class RpcCallBase : public MethodInfo {
public:
    using MethodInfo::MethodInfo;

    virtual void Invoke(IExternizable* object, Message& message) const = 0;
    virtual void rawInvoke(IExternizable* object, const ArgContainer& args) const = 0;
};

template <class Method> class RpcCall;

template <class R, class X, class... Args> class RpcCall<R (X::*)(Args...)> : public RpcCallBase {
public:
    using Pointer = R (X::*)(Args...);
    // A remotable argument is passed by pointer: a value would make a new object per call.
    static_assert(!(std::is_base_of_v<IExternizable, std::decay_t<Args>> || ...),
                  "remotable arguments are passed by pointer");

    using RpcCallBase::RpcCallBase;

    static const SignatureInfo* GetSignature() { return MethodSignature<Pointer>::get(); }

    void Invoke(IExternizable* object, Message& message) const override
    {
        std::tuple<std::decay_t<Args>...> values{};
        ArgContainer args = pointTo(values, std::index_sequence_for<Args...>());
        GetSignature()->DeserializeArgs(message, args);
        rawInvoke(object, args);
    }

    void rawInvoke(IExternizable* object, const ArgContainer& args) const override
    {
        call(object, args, std::index_sequence_for<Args...>());
    }

private:
    template <class Tuple, size_t... I> static ArgContainer pointTo(Tuple& values, std::index_sequence<I...>)
    {
        ArgContainer args;
        ((args.mArgs[I] = &std::get<I>(values)), ...);
        args.mCount = sizeof...(I);
        return args;
    }

    template <size_t... I> void call(IExternizable* object, const ArgContainer& args, std::index_sequence<I...>) const
    {
        Pointer method;
        std::memcpy(&method, GetAddress().data(), sizeof method);
        (static_cast<X*>(object)->*method)(*static_cast<std::decay_t<Args>*>(args.mArgs[I])...);
    }
};

// "Copy": the argument is read into the receiving object itself, which is then handed to
// the method.
class CopyRpcCall : public RpcCallBase {
public:
    using Pointer = void (IExternizable::*)(const IExternizable&);
    using RpcCallBase::RpcCallBase;

    void Invoke(IExternizable* object, Message& message) const override;
    void rawInvoke(IExternizable* object, const ArgContainer& args) const override;
};

// Whether the running call is a received one from another channel than the object's home: a
// copy's events and answers come from its home alone. A refused call is logged under the
// method's name and left with sl_InsufficientRights; calls made in this process (no caller
// channel) always pass.
bool refusedFromOtherThanHome(const IExternizable& object, const std::string& method);

// The record of a method that only the object's home may call over the network.
template <class Method> class HomeOnlyRpcCall : public RpcCall<Method> {
public:
    using RpcCall<Method>::RpcCall;

    void rawInvoke(IExternizable* object, const ArgContainer& args) const override
    {
        if (!refusedFromOtherThanHome(*object, this->GetName()))
            RpcCall<Method>::rawInvoke(object, args);
    }
};

} // namespace sl
