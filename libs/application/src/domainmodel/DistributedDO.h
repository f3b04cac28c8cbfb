#pragma once
// A distributed object with remote functions: the owning copy registers its member functions
// by name (entered into the RPC receiver table as "identity::name"), and any copy calls them by
// name. On the owning copy the call runs the member on a later turn of the calling thread; a
// foreign copy sends one JSON-RPC request to the owner's location, its params an array with
// one element per argument. Failures found by the call itself are queued on the calling
// thread, so no callback ever runs inside invoke. Lives on the thread that created it.
//
// A remote function returns nothing and takes its arguments by constant reference, then the
// result callback (the JSON text of the result values, "[]" for none) and the failure callback.
// The answer of invoke is its only one: when it cannot be decoded into onSuccess's values, the
// call fails with sl_DataContentError where the answer arrived. An answer of invokeSubscribe that
// cannot be decoded is dropped, as the call stays open; its onSuccess may refuse such answers
// itself (sl::refuseUndecodable).

#include "ErrorID.h"
#include "Reflection.h"
#include "domainmodel/DistributedDO_Base.h"
#include "delegate/Signals.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"
#include "presentation/RefuseUndecodable.h"
#include "threading/Posting.h"

#include <boost/function.hpp>

#include <cstddef>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace application::dm {

class DistributedDO : public DistributedDO_Base {
public:
    using ResultCallback = boost::function<void(const std::string&)>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    void onShutdownBegin() override;

    // The function's address: the object's address with the method set to the name.
    ::service::middleware::Addr fooAddr(const std::string& name) const;
    const std::set<std::string>& functionNames() const { return mFunctionNames; }

    // Queues onFailure(error) on the calling thread; an empty callback is skipped.
    static void postFailure(const FailureCallback& onFailure, hx::ErrorID error);

    // Calls the function registered under name with the arguments, then onSuccess (a signal,
    // a binder or a boost::function that takes the decoded result values) or onFailure:
    //   invoke(name, &Class::member, arg1, ..., argN, onSuccess, onFailure)
    template <class T, class... P, class... Rest> void invoke(const std::string& name, void (T::*member)(P...),
                                                               const Rest&... rest)
    {
        call<false>(name, member, std::forward_as_tuple(rest...));
    }
    // As invoke; a foreign copy's request has no time-out.
    template <class T, class... P, class... Rest>
    void invokeSubscribe(const std::string& name, void (T::*member)(P...), const Rest&... rest)
    {
        call<true>(name, member, std::forward_as_tuple(rest...));
    }

    // Queues member(args..., onResult, onFailure) on the calling thread; it does not run once
    // the object has ended its connections.
    template <class T, class... P, class... A>
    void postLocalInvoke(void (T::*member)(P...), const std::tuple<A...>& args, const ResultCallback& onResult,
                         const FailureCallback& onFailure)
    {
        hx::delegate::signal<void(P...)> target;
        target.connect(static_cast<T*>(this), member);
        hx::threading::post2current(hx::delegate::makeFunctorBox([target, args, onResult, onFailure] {
            std::apply([&](const auto&... values) { target(values..., onResult, onFailure); }, args);
        }));
    }

protected:
    // Adds the name; on the owning copy also enters the member into the RPC receiver table
    // (replacing an entry of the same name), behind the guard when one is given. Call after
    // the inherited onCreationDone.
    template <class T, class... P>
    void registerFunction(const std::string& name, void (T::*member)(P...),
                          const ::service::middleware::RpcReceiver::CallerGuard& guard = {})
    {
        static_assert(sizeof...(P) >= 2, "a remote function takes the result and failure callbacks last");
        mFunctionNames.insert(name);
        if (isForeignCopy() || !rpcService())
            return;
        hx::delegate::signal<void(P...)> receiver;
        receiver.connect(static_cast<T*>(this), member);
        rpcService()->rcv().registerReceiver(getIdentity() + "::" + name, receiver, guard);
    }

private:
    template <bool Lasting, class T, class... P, class... Rest>
    void call(const std::string& name, void (T::*member)(P...), const std::tuple<const Rest&...>& rest)
    {
        static_assert(sizeof...(P) == sizeof...(Rest), "the arguments, onSuccess and onFailure of the function");
        constexpr std::size_t argumentCount = sizeof...(Rest) - 2;
        const FailureCallback onFailure = std::get<argumentCount + 1>(rest);
        if (!mFunctionNames.count(name)) {
            postFailure(onFailure, hx::sl_UnknownMethod);
            return;
        }
        if (!isForeignCopy() || (stateWord() & cEntryPresent)) {
            const ResultCallback onResult = resultCallback<Lasting>(std::get<argumentCount>(rest), onFailure);
            auto args = arguments<P...>(rest, std::make_index_sequence<argumentCount>());
            if (!isForeignCopy())
                postLocalInvoke(member, args, onResult, onFailure);
            else
                std::apply([&](const auto&... values) { request(Lasting, name, onResult, onFailure, values...); },
                           args);
            return;
        }
        postFailure(onFailure, hx::sl_ObjectWasRemoved);
    }

    // The decoder of the answers to onSuccess; a one-shot call's caller waits for its one answer.
    template <bool Lasting, class Target>
    static ResultCallback resultCallback(const Target& onSuccess, const FailureCallback& onFailure)
    {
        if constexpr (Lasting)
            return sl::OnRpcSuccess(onSuccess);
        else
            return sl::OnRpcSuccess(sl::refuseUndecodable(onSuccess, onFailure));
    }

    // The leading arguments as values of the member's parameter types.
    template <class... P, class Rest, std::size_t... I> static auto arguments(const Rest& rest, std::index_sequence<I...>)
    {
        using Params = std::tuple<sl::argcoder::ValueOf<P>...>;
        return std::tuple<std::tuple_element_t<I, Params>...>(std::get<I>(rest)...);
    }

    template <class... A>
    void request(bool subscribe, const std::string& name, const ResultCallback& onResult,
                 const FailureCallback& onFailure, const A&... values)
    {
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        (sl::RpcProperty<A>::serialize(*message, const_cast<A*>(&values)), ...);
        send(subscribe, name, message->asCompactString(), onResult, onFailure);
    }
    void send(bool subscribe, const std::string& name, const std::string& params, const ResultCallback& onResult,
              const FailureCallback& onFailure);

    std::set<std::string> mFunctionNames;
};

} // namespace application::dm
