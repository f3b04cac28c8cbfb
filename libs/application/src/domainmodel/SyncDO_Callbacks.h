#pragma once
// The joiner of asynchronous steps (SyncCallbacks) for steps that answer with a domain
// object: its success binder hands the object to the step's own callback, then counts the
// step as answered. Callable on any thread, like the base's binders.

#include "delegate/SyncCallbacks.h"
#include "domainmodel/DomainObject.h"

#include <boost/function.hpp>

#include <deque>

namespace application::dm {

class SyncDO_Callbacks : public hx::delegate::SyncCallbacks {
public:
    using Found = boost::function<void(const SmartPtr<DomainObject>&)>;
    using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<DomainObject>>>;
    using FoundList = boost::function<void(const SmartPtr<ObjectList>&)>;

    using SyncCallbacks::SyncCallbacks;
    ~SyncDO_Callbacks() override;

    using SyncCallbacks::bindSuccess;
    // One counted step whose success calls callback (which may be empty) with the object.
    Found bindSuccess(const Found& callback);

    // One counted step that cannot fail, for look-ups that answer with the objects they found
    // (an empty list rather than an error); callback (which may be empty) gets the list first.
    FoundList bindDOsSuccessOnly(const FoundList& callback);

    void onDO(const SmartPtr<DomainObject>& object, const Found& callback);
    void onDOs(const SmartPtr<ObjectList>& objects, const FoundList& callback);

private:
    // One counted success bound to this joiner that hands its answer to callback first.
    template <class Answer>
    boost::function<void(const Answer&)> countedStep(const boost::function<void(const Answer&)>& callback);
    template <class Answer> void onAnswer(const Answer& answer, const boost::function<void(const Answer&)>& callback);
};

} // namespace application::dm
