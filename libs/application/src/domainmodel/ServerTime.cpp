#include "domainmodel/ServerTime.h"

#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

namespace application::dm {

DateTime serverTimeOf(const SmartPtr<::service::RpcService>& rpc)
{
    return rpc ? DateTime(rpc->currentServerTime()) : DateTime::Current();
}

DateTime serverTimeOf(::service::ServiceRepository* services)
{
    return serverTimeOf(services ? services->instance<::service::RpcService>() : SmartPtr<::service::RpcService>());
}

} // namespace application::dm
