#pragma once
// The server's current time as the chat widgets read it: from the RPC service of the services
// that the access tools reach; the zero time while there is none.

#include "domainmodel/values/DateTime.h"

namespace application {
class DM_AccessTools;
}

namespace chat_display {

application::dm::DateTime currentServerTime(const application::DM_AccessTools& tools);

} // namespace chat_display
