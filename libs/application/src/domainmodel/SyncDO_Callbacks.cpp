#include "domainmodel/SyncDO_Callbacks.h"

#include "delegate/Signals.h"

namespace application::dm {

SyncDO_Callbacks::~SyncDO_Callbacks()
{
    disconnect_all();
}

SyncDO_Callbacks::Found SyncDO_Callbacks::bindSuccess(const Found& callback)
{
    return countedStep(callback);
}

SyncDO_Callbacks::FoundList SyncDO_Callbacks::bindDOsSuccessOnly(const FoundList& callback)
{
    return countedStep(callback);
}

template <class Answer>
boost::function<void(const Answer&)> SyncDO_Callbacks::countedStep(const boost::function<void(const Answer&)>& callback)
{
    countSuccess();
    hx::delegate::signal<void(const Answer&, const boost::function<void(const Answer&)>&)> slot;
    slot.connect(this, &SyncDO_Callbacks::onAnswer<Answer>);
    return hx::delegate::makeABind(slot, callback);
}

template <class Answer>
void SyncDO_Callbacks::onAnswer(const Answer& answer, const boost::function<void(const Answer&)>& callback)
{
    if (!callback.empty())
        callback(answer);
    answered(hx::ErrorID(0));
}

void SyncDO_Callbacks::onDO(const SmartPtr<DomainObject>& object, const Found& callback)
{
    onAnswer(object, callback);
}

void SyncDO_Callbacks::onDOs(const SmartPtr<ObjectList>& objects, const FoundList& callback)
{
    onAnswer(objects, callback);
}

} // namespace application::dm
