#pragma once
// Argument decoding of JSON-RPC traffic: a received "params" or "result" text becomes the
// typed arguments of a bound target (a signal, or a binder over a signal or a function).
//
// Two shapes:
// - answer decoders (DecodeArgsAndInvokeOnRpcSuccess) call the target with the decoded values;
// - call decoders (DecodeArgsAndInvokeOnRpc) call it with the decoded values followed by the
//   two continuations of the call: a success callback taking the result text and a failure
//   callback taking an hx::ErrorID.
// Only the target's unbound parameters are decoded, in declaration order, each read by its
// type's descriptor (RpcProperty) from the positional JSON message.
//
// A text that cannot be decoded is logged by its length (never its content: it may carry
// credentials) and dropped; a call decoder then answers the failure sl_DataContentError and
// never calls its target. An exception thrown by the
// target itself is logged and goes no further.
//
// Decoding runs synchronously on the thread that calls the slot functions. A decoder and its
// message are used by one thread at a time.

#include "ErrorID.h"
#include "Reflection.h"
#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"
#include "presentation/JsonMessage.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sl {

namespace argcoder {

template <class... T> struct TypeList {};
template <class... T> constexpr std::size_t listSize(TypeList<T...>) { return sizeof...(T); }

template <class List, std::size_t N, class = void> struct TakeFirst;
template <class... T> struct TakeFirst<TypeList<T...>, 0> {
    using type = TypeList<>;
};
template <class H, class... T, std::size_t N>
struct TakeFirst<TypeList<H, T...>, N, std::enable_if_t<(N > 0)>> {
    template <class... R> static TypeList<H, R...> prepend(TypeList<R...>);
    using type = decltype(prepend(typename TakeFirst<TypeList<T...>, N - 1>::type()));
};

// The parameters a target still takes when called.
template <class R, class... A> TypeList<A...> parametersOf(const hx::delegate::SignalImpl<R, A...>*);
template <class R, class... A> TypeList<A...> parametersOf(const boost::function<R(A...)>*);
template <class F, class... Bound> auto parametersOf(const hx::delegate::ABind<F, Bound...>*)
{
    using All = decltype(parametersOf(static_cast<const F*>(nullptr)));
    return typename TakeFirst<All, listSize(All()) - sizeof...(Bound)>::type();
}
template <class Target> using UnboundParameters = decltype(parametersOf(static_cast<const Target*>(nullptr)));

template <class T> using ValueOf = std::remove_cv_t<std::remove_reference_t<T>>;

// Reads one value of each type, in order, from the loaded message.
template <class... T> std::tuple<ValueOf<T>...> readValues(Message& message, TypeList<T...>)
{
    std::tuple<ValueOf<T>...> values;
    std::apply([&message](auto&... value) { (RpcProperty<std::decay_t<decltype(value)>>::deserialize(&value, message), ...); },
               values);
    return values;
}

template <class Target> bool callable(const Target&) { return true; }
template <class Sig> bool callable(const boost::function<Sig>& target) { return !target.empty(); }

} // namespace argcoder

class ArgDecoder : public hx::smart_ptr::Obj {
public:
    using SuccessCallback = boost::function<void(const std::string&)>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    ~ArgDecoder() override;

    // Both do nothing here; each decoder shape implements one.
    virtual void invoke(const std::string& text);
    virtual void invoke(const std::string& text, const SuccessCallback& onSuccess, const FailureCallback& onFailure);

    // Slot functions, connected without a thread to a receiver's signal.
    static void decodeAndInvokeOnRpcSuccess(const std::string& text, const SmartPtr<ArgDecoder>& decoder);
    static void decodeAndInvokeOnRpc(const std::string& text, const SuccessCallback& onSuccess,
                                     const FailureCallback& onFailure, const SmartPtr<ArgDecoder>& decoder);

protected:
    // The values of the given types read from the text; none, logged, when it cannot be read.
    template <class... T>
    static std::optional<std::tuple<argcoder::ValueOf<T>...>> decode(Message& message, const std::string& text,
                                                                      argcoder::TypeList<T...> types)
    {
        try {
            message.reset(text);
            return argcoder::readValues(message, types);
        } catch (const std::exception& error) {
            logUndecodable(text, error.what());
        } catch (...) {
            logUndecodable(text, "unknown exception");
        }
        return std::nullopt;
    }
    // The record of a text that could not be decoded: its length, not its bytes.
    static void logUndecodable(const std::string& text, const char* reason);
};


// Decodes a received successful answer and calls the target with the values.
template <class Target, class MessageType = JsonMessage> class DecodeArgsAndInvokeOnRpcSuccess : public ArgDecoder {
public:
    explicit DecodeArgsAndInvokeOnRpcSuccess(const Target& target) : mTarget(target), mMessage(new MessageType) {}

    void invoke(const std::string& text) override
    {
        auto values = decode(*mMessage, text, argcoder::UnboundParameters<Target>());
        if (values && argcoder::callable(mTarget))
            std::apply([this](auto&... value) { mTarget(value...); }, *values);
    }

private:
    Target mTarget;
    SmartPtr<MessageType> mMessage;
};

// Decodes a received call; its last two unbound parameters take the continuations.
template <class Target, class MessageType = JsonMessage> class DecodeArgsAndInvokeOnRpc : public ArgDecoder {
public:
    explicit DecodeArgsAndInvokeOnRpc(const Target& target) : mTarget(target), mMessage(new MessageType) {}

    void invoke(const std::string& text, const SuccessCallback& onSuccess, const FailureCallback& onFailure) override
    {
        using Unbound = argcoder::UnboundParameters<Target>;
        static_assert(argcoder::listSize(Unbound()) >= 2, "a call target takes the two continuations last");
        using Decoded = typename argcoder::TakeFirst<Unbound, argcoder::listSize(Unbound()) - 2>::type;
        auto values = decode(*mMessage, text, Decoded());
        if (!values) {
            // The caller learns that its arguments were refused instead of waiting for a time-out.
            if (onFailure)
                onFailure(hx::sl_DataContentError);
            return;
        }
        if (argcoder::callable(mTarget))
            std::apply([&](auto&... value) { mTarget(value..., onSuccess, onFailure); }, *values);
    }

private:
    Target mTarget;
    SmartPtr<MessageType> mMessage;
};

// A callable of one argument, the answer text, that decodes it and calls the target.
template <class Target> auto OnRpcSuccess(const Target& target)
{
    using Slot = hx::delegate::signal2<const std::string&, const SmartPtr<ArgDecoder>&>;
    Slot signal;
    signal.connect(&ArgDecoder::decodeAndInvokeOnRpcSuccess);
    SmartPtr<ArgDecoder> decoder(new DecodeArgsAndInvokeOnRpcSuccess<Target, JsonMessage>(target));
    return hx::delegate::ABind1<Slot, SmartPtr<ArgDecoder>>(signal, decoder);
}

} // namespace sl
