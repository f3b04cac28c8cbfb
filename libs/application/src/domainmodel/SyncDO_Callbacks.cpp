#include "domainmodel/SyncDO_Callbacks.h"

#include "delegate/Signals.h"

namespace application::dm {

SyncDO_Callbacks::~SyncDO_Callbacks()
{
    disconnect_all();
}

SyncDO_Callbacks::Found SyncDO_Callbacks::bindSuccess(const Found& callback)
{
    countSuccess();
    hx::delegate::signal<void(const SmartPtr<DomainObject>&, const Found&)> slot;
    slot.connect(this, &SyncDO_Callbacks::onDO);
    return hx::delegate::makeABind(slot, callback);
}

void SyncDO_Callbacks::onDO(const SmartPtr<DomainObject>& object, const Found& callback)
{
    if (!callback.empty())
        callback(object);
    answered(hx::ErrorID(0));
}

SyncDO_Callbacks::FoundList SyncDO_Callbacks::bindDOsSuccessOnly(const FoundList& callback)
{
    countSuccess();
    hx::delegate::signal<void(const SmartPtr<ObjectList>&, const FoundList&)> slot;
    slot.connect(this, &SyncDO_Callbacks::onDOs);
    return hx::delegate::makeABind(slot, callback);
}

void SyncDO_Callbacks::onDOs(const SmartPtr<ObjectList>& objects, const FoundList& callback)
{
    if (!callback.empty())
        callback(objects);
    answered(hx::ErrorID(0));
}

} // namespace application::dm
