#pragma once
// Reports the use of a feature to the server: one call "legacy::trackFeatureUsage" with two
// texts and a count. The texts mean nothing to this client. Lives on the owner thread of the
// services; the callbacks run where the RPC service delivers the answer.

#include "rpc/RpcService.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace service {

class LegacyService : public Service {
public:
    static constexpr const char* cTypeName = "LegacyService";

    ~LegacyService() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    // Returns at once; reports once. An empty success callback is allowed.
    void trackServiceUsage(const std::string& first, const std::string& second, uint32_t count,
                           const boost::function<void()>& onSuccess, const RpcService::FailureCallback& onFailure);

private:
    SmartPtr<RpcService> mRpc;
};

} // namespace service
