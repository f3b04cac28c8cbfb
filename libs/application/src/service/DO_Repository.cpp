#include "service/DO_Repository.h"

#include "middleware/common/KeyValueService.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"

namespace application::service {

DO_Repository::DO_Repository(::service::ServiceRepository* services) : mServices(services) {}

DO_Repository::~DO_Repository()
{
    mServerObjects.reset();
}

DO_Repository* DO_Repository::createConnected_Repository(::service::ServiceRepository* services)
{
    auto* objects = new DO_Repository(services);
    objects->mServerObjects.reset(new ServerDO_Repository(objects, services));
    return objects;
}

void DO_Repository::incrementOnServer(const dm::Identity& identity, const std::string& key, int delta,
                                      const boost::function<void(int)>& success,
                                      const boost::function<void(hx::ErrorID)>& failure)
{
    SmartPtr<::service::KeyValueService> kv;
    if (mServices)
        kv = mServices->instance<::service::KeyValueService>();
    if (kv) {
        kv->increment(identity, key, delta, success, failure);
        return;
    }
    hx::threading::post2current(hx::delegate::makeFunctorBox([failure] {
        if (failure)
            failure(hx::sl_NotConnectedToServer);
    }));
}

} // namespace application::service
