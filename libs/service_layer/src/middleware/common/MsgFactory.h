#pragma once
// Makes the messages of one endpoint: numbers its outgoing calls (from 0, wrapping after
// 4294967295) and signs them with the endpoint's home name; answers carry the sender and id
// of the call they answer. Used on the endpoint's thread.

#include "middleware/common/RpcMsg.h"
#include "middleware/common/RpcResponse.h"

#include <cstdint>
#include <string>

namespace service::middleware {

class MsgFactory {
public:
    SmartPtr<RpcMsg> createOutgoingRpcMsg(const Addr& target, const std::string& params);
    SmartPtr<RpcSuccessMsg> createRpcSuccessMsg(const std::string& sender, uint32_t id) const;
    SmartPtr<RpcErrorMsg> createRpcFailureMsg(const std::string& sender, uint32_t id, hx::ErrorID code) const;

    const std::string& home() const { return mHome; }
    void setHome(const std::string& home) { mHome = home; }
    uint32_t nextId() const { return mNextId; }

private:
    std::string mHome;
    uint32_t mNextId = 0;
};

} // namespace service::middleware
