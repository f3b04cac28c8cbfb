#pragma once
// The table of named handlers for the calls that reach an endpoint. A handler name is the
// called address's identity "::" method, matched exactly; a call without handler is answered
// at once with sl_UnknownMethod. A handler may carry a caller guard that sees the sender's
// home name and may refuse the call (hx_AccessDenied). Used on its endpoint's thread;
// handlers answer through their reply callbacks, at once or later from any thread.

#include "ErrorID.h"
#include "policies/CallPolicy.h"
#include "presentation/ArgCoder.h"

#include <boost/function.hpp>

#include <map>
#include <string>

namespace service::middleware {

class RpcReceiver : public hx::SingleThreadPolicy {
public:
    using SuccessCallback = sl::ArgDecoder::SuccessCallback;
    using FailureCallback = sl::ArgDecoder::FailureCallback;
    using Handler = boost::function<void(const std::string& params, const SuccessCallback&, const FailureCallback&)>;
    // True when the caller (its home name) may call the handler.
    using CallerGuard = boost::function<bool(const std::string& sender)>;

    void invoke(const std::string& name, const std::string& params, const SuccessCallback& onSuccess,
                const FailureCallback& onFailure, const std::string& sender = std::string());

    // Registers, replacing any earlier handler of the name, a handler that decodes the params
    // as the signal's leading arguments and emits the signal with them and the two reply
    // callbacks (its last two arguments); with a guard, only for the callers it admits.
    template <class Signal>
    void registerReceiver(const std::string& name, const Signal& signal, const CallerGuard& guard = CallerGuard())
    {
        SmartPtr<sl::ArgDecoder> decoder(new sl::DecodeArgsAndInvokeOnRpc<Signal>(signal));
        registerHandler(
            name,
            [decoder](const std::string& params, const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
                sl::ArgDecoder::decodeAndInvokeOnRpc(params, onSuccess, onFailure, decoder);
            },
            guard);
    }
    void registerHandler(const std::string& name, const Handler& handler, const CallerGuard& guard = CallerGuard());
    bool hasHandler(const std::string& name) const { return mHandlers.count(name) != 0; }

private:
    struct Entry {
        Handler handler;
        CallerGuard guard;
    };
    std::map<std::string, Entry> mHandlers;
};

} // namespace service::middleware
