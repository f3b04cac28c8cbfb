#include "domainmodel/DO_Observer.h"

#include "domainmodel/DomainObject.h"
#include "service/DO_Repository.h"

#include <utility>

namespace application::dm {

DO_Observer::DO_Observer(const SmartPtr<DomainObject>& observed, const Callback& callback)
    : mCallback(callback), mSelf(this)
{
    // No target thread: the evaluation runs where the announcement is emitted.
    observed->getChangeEvent().connect(this, &DO_Observer::onObjChanged);
    if (service::DO_Repository* repository = observed->objectRepository())
        repository->shutdownEvent.connect(this, &DO_Observer::onRepositoryShutdown);
    observed->notifyChange();
}

DO_Observer::~DO_Observer()
{
    disconnect_all();
}

void DO_Observer::onObjChanged()
{
    bool done = true;
    mCallback(&done);
    if (!done)
        return;
    // The last holder may be this very reference: keep the object until the call is over.
    const SmartPtr<DO_Observer> keep = std::move(mSelf);
}

void DO_Observer::onRepositoryShutdown()
{
    disconnect_all();
    const SmartPtr<DO_Observer> keep = std::move(mSelf);
}

} // namespace application::dm
