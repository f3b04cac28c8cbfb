#include "auth/LegacyService.h"

#include "auth/ServerCall.h"
#include "middleware/common/JsonParams.h"

namespace service {

LegacyService::~LegacyService()
{
    mRpc.reset();
}

void LegacyService::onCreationDone()
{
    Service::onCreationDone();
    mRpc = instance<RpcService>();
}

void LegacyService::onShutdownBegin()
{
    Service::onShutdownBegin();
}

void LegacyService::trackServiceUsage(const std::string& first, const std::string& second, uint32_t count,
                                      const boost::function<void()>& onSuccess,
                                      const RpcService::FailureCallback& onFailure)
{
    callServer(mRpc, "legacy::trackFeatureUsage", middleware::jsonParams(first, second, count),
               ignoringResult(onSuccess), onFailure);
}

} // namespace service
