#pragma once
// The RPC endpoint of one node, as far as it exists yet. Object registration, dispatch of
// received packages and name resolution come with the RPC server proper; until then this
// class is only what the serialization context needs of it.
//
// Reference counted; the serialization context holds servers on its stacks while they send
// or dispatch.

#include "smart_ptr/SmartPtr.h"

namespace sl {

class RPC_Server : public virtual hx::smart_ptr::Obj {
public:
    // The channel name of a server built without channel attributes.
    static constexpr const char* cChannelName = "RPC_Server";

    RPC_Server();
    ~RPC_Server() override;
};

} // namespace sl
