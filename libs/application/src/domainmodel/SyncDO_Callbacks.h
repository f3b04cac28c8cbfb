#pragma once
// The joiner of asynchronous steps (SyncCallbacks) for steps that answer with a domain
// object: its success binder hands the object to the step's own callback, then counts the
// step as answered. Callable on any thread, like the base's binders.

#include "delegate/SyncCallbacks.h"
#include "domainmodel/DomainObject.h"

#include <boost/function.hpp>

namespace application::dm {

class SyncDO_Callbacks : public hx::delegate::SyncCallbacks {
public:
    using Found = boost::function<void(const SmartPtr<DomainObject>&)>;

    using SyncCallbacks::SyncCallbacks;
    ~SyncDO_Callbacks() override;

    using SyncCallbacks::bindSuccess;
    // One counted step whose success calls callback (which may be empty) with the object.
    Found bindSuccess(const Found& callback);

    void onDO(const SmartPtr<DomainObject>& object, const Found& callback);
};

} // namespace application::dm
