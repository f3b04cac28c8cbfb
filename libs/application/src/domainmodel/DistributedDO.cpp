#include "domainmodel/DistributedDO.h"

namespace application::dm {

void DistributedDO::onShutdownBegin()
{
    DistributedDO_Base::onShutdownBegin();
    // Receiver-table entries stay, but calls through them, and local calls still queued, no
    // longer reach the object.
    disconnect_all();
}

::service::middleware::Addr DistributedDO::fooAddr(const std::string& name) const
{
    ::service::middleware::Addr address(getAddr());
    address.setMethod(name);
    return address;
}

void DistributedDO::postFailure(const FailureCallback& onFailure, hx::ErrorID error)
{
    if (onFailure.empty())
        return;
    hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure, error] { onFailure(error); }));
}

void DistributedDO::send(bool subscribe, const std::string& name, const std::string& params,
                         const ResultCallback& onResult, const FailureCallback& onFailure)
{
    if (!rpcService()) {
        postFailure(onFailure, hx::sl_NotConnectedToServer);
        return;
    }
    if (subscribe)
        rpcService()->res2client(fooAddr(name), params, onResult, onFailure);
    else
        rpcService()->rpc2client(fooAddr(name), params, onResult, onFailure);
}

} // namespace application::dm
