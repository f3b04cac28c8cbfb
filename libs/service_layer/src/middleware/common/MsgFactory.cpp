#include "middleware/common/MsgFactory.h"

namespace service::middleware {

SmartPtr<RpcMsg> MsgFactory::createOutgoingRpcMsg(const Addr& target, const std::string& params,
                                                  const NumberInUse& inUse)
{
    // Ends: far fewer calls wait than there are numbers.
    while (inUse && inUse(mNextId))
        ++mNextId;
    SmartPtr<RpcMsg> call(new RpcMsg);
    call->target = target;
    call->sender = mHome;
    call->params = params;
    call->id = mNextId++;
    return call;
}

SmartPtr<RpcSuccessMsg> MsgFactory::createRpcSuccessMsg(const std::string& sender, uint32_t id) const
{
    SmartPtr<RpcSuccessMsg> answer(new RpcSuccessMsg);
    answer->sender = sender;
    answer->id = id;
    return answer;
}

SmartPtr<RpcErrorMsg> MsgFactory::createRpcFailureMsg(const std::string& sender, uint32_t id, hx::ErrorID code) const
{
    SmartPtr<RpcErrorMsg> answer(new RpcErrorMsg);
    answer->sender = sender;
    answer->id = id;
    answer->value = code;
    return answer;
}

} // namespace service::middleware
