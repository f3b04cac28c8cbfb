#include "middleware/common/RpcReceiver.h"

#include "log/FullLog.h"
#include "log/PrintableText.h"

namespace service::middleware {

void RpcReceiver::invoke(const std::string& name, const std::string& params, const SuccessCallback& onSuccess,
                         const FailureCallback& onFailure, const std::string& sender)
{
    auto found = mHandlers.find(name);
    if (found == mHandlers.end()) {
        onFailure(hx::sl_UnknownMethod);
        return;
    }
    if (found->second.guard && !found->second.guard(sender)) {
        // The sender is the name the peer gave itself.
        hx::FullLog(hx::LogWarning) << "refused call of " << name << " from '" << hx::printableText(sender) << "'";
        onFailure(hx::hx_AccessDenied);
        return;
    }
    found->second.handler(params, onSuccess, onFailure);
}

void RpcReceiver::registerHandler(const std::string& name, const Handler& handler, const CallerGuard& guard)
{
    mHandlers[name] = Entry{handler, guard};
}

} // namespace service::middleware
