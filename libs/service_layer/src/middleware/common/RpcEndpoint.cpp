#include "middleware/common/RpcEndpoint.h"

namespace service::middleware {

void RpcEndpoint::onCreationDone()
{
    mCreationDone = true;
}

void RpcEndpoint::onShutdownBegin()
{
    mShutdownBegun = true;
}

} // namespace service::middleware
