#include "rpc/RPC_Server.h"

namespace sl {

RPC_Server::RPC_Server() = default;
RPC_Server::~RPC_Server() = default;

} // namespace sl
