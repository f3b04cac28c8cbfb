#pragma once
// Makes the messages of one endpoint: numbers its outgoing calls (from 0, wrapping after
// 4294967295, the width the peer echoes) and signs them with the endpoint's home name; answers
// carry the sender and id of the call they answer. Used on the endpoint's thread.

#include "middleware/common/RpcMsg.h"
#include "middleware/common/RpcResponse.h"

#include <cstdint>
#include <functional>
#include <string>

namespace service::middleware {

class MsgFactory {
public:
    // Whether a number still names a call that waits for answers.
    using NumberInUse = std::function<bool(uint32_t)>;

    // Passes by the numbers in use: after the wrap a lasting call placed at the start of a
    // connection still waits under its number, and a new call under the same one would take
    // its answers.
    SmartPtr<RpcMsg> createOutgoingRpcMsg(const Addr& target, const std::string& params,
                                          const NumberInUse& inUse = {});
    SmartPtr<RpcSuccessMsg> createRpcSuccessMsg(const std::string& sender, uint32_t id) const;
    SmartPtr<RpcErrorMsg> createRpcFailureMsg(const std::string& sender, uint32_t id, hx::ErrorID code) const;

    const std::string& home() const { return mHome; }
    void setHome(const std::string& home) { mHome = home; }
    uint32_t nextId() const { return mNextId; }
    // Where the numbering goes on (tests drive it to its wrap).
    void setNextId(uint32_t id) { mNextId = id; }

private:
    std::string mHome;
    uint32_t mNextId = 0;
};

} // namespace service::middleware
