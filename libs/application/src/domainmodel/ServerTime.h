#pragma once
// The server's current time as the domain objects stamp it: the RPC service's clock, or this
// computer's calendar clock while no RPC service is there.

#include "domainmodel/values/DateTime.h"

#include "smart_ptr/SmartPtr.h"

namespace service {
class RpcService;
class ServiceRepository;
} // namespace service

namespace application::dm {

DateTime serverTimeOf(const SmartPtr<::service::RpcService>& rpc);
DateTime serverTimeOf(::service::ServiceRepository* services);

} // namespace application::dm
