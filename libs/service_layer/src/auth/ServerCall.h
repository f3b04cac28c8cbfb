#pragma once
// One call of the server's functions through the RPC service of a client service; without an
// RPC service the failure is posted to the calling thread as sl_NotConnectedToServer. And the
// answer handler of calls whose result is not read.

#include "delegate/QueuedCalls.h"
#include "rpc/RpcService.h"
#include "threading/Posting.h"

#include <boost/function.hpp>

#include <string>

namespace service {

inline void callServer(const SmartPtr<RpcService>& rpc, const std::string& method, const std::string& params,
                       const RpcService::SuccessCallback& onAnswer, const RpcService::FailureCallback& onFailure)
{
    if (rpc) {
        rpc->rpc2server(method, params, onAnswer, onFailure);
        return;
    }
    if (onFailure)
        hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure] { onFailure(hx::sl_NotConnectedToServer); }));
}

// Runs onSuccess (when set) for every answer, whatever its result holds.
inline RpcService::SuccessCallback ignoringResult(const boost::function<void()>& onSuccess)
{
    return [onSuccess](const std::string&) {
        if (onSuccess)
            onSuccess();
    };
}

} // namespace service
