/*
 * The repository and its RPC service are looked up anew on each call, so a widget created early
 * gets the real time once both exist.
 */
#include "presentation/chat/ChatServerTime.h"

#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "startup/Applet/DM_AccessTools.h"

namespace chat_display {

application::dm::DateTime currentServerTime(const application::DM_AccessTools& tools)
{
    ::service::ServiceRepository* services = tools.services();
    const SmartPtr<::service::RpcService> rpc = services ? services->instance<::service::RpcService>() : nullptr;
    return rpc ? application::dm::DateTime(rpc->currentServerTime()) : application::dm::DateTime();
}

} // namespace chat_display
