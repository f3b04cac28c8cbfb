#include "service/DO_Repository.h"

#include "middleware/common/KeyValueService.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"

namespace application::service {

DO_Repository::DO_Repository(::service::ServiceRepository* services)
    : mServices(services), mLocal(new LocalDO_Repository(this, services))
{
}

DO_Repository::~DO_Repository()
{
    mServerObjects.reset();
    mDistributed.reset();
    mLocal.reset();
}

DO_Repository* DO_Repository::createConnected_Repository(::service::ServiceRepository* services)
{
    DO_Repository* objects = new DO_Repository(services);
    objects->mDistributed.reset(new DistributedDO_Repository(objects, services));
    objects->mServerObjects.reset(new ServerDO_Repository(objects, services));
    return objects;
}

DO_Repository* DO_Repository::createIsolated_Repository(::service::ServiceRepository* services)
{
    return new DO_Repository(services);
}

SmartPtr<dm::DomainObject> DO_Repository::instanceOf(LocalDO_Repository& local, const std::string& typeWord)
{
    return local.instance(typeWord);
}

SmartPtr<dm::DomainObject> DO_Repository::createDistributedOf(DistributedDO_Repository* distributed,
                                                              const std::string& typeWord)
{
    return distributed ? distributed->create(typeWord) : SmartPtr<dm::DomainObject>();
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
