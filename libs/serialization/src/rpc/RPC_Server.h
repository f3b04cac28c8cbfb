#pragma once
// The RPC endpoint of one node, as far as it exists yet: the channel hub that the node's
// channels join (behaviour 1, channel name "RPC_Server"). Object registration, dispatch of
// received packages and name resolution come with the RPC server proper; until then a package
// that reaches the server is dropped with one log record each.
//
// Reference counted; the serialization context holds servers on its stacks while they send
// or dispatch. Threads and lifetime of the hub: SourceSinkConnector.h.

#include "transport/SourceSinkConnector.h"

namespace sl {

class RPC_Server : public SourceSinkConnector {
public:
    // The channel name of a server built without channel attributes.
    static constexpr const char* cChannelName = "RPC_Server";

    // Behaviour 1, the name above, no work thread.
    RPC_Server();
    ~RPC_Server() override;

    unsigned getPendingBytes(PriorityLevel priority) const override;
    void logProfile(PriorityLevel priority) override;

protected:
    void onAddedConnector(int channelId) override;
    void onRemovedConnector(int channelId, const std::string& name) override;
    void onWriteEvent(PackagePtr& package) override;
};

} // namespace sl
