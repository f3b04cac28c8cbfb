#pragma once
// What the user objects need of the support cases and of the local computer's current case,
// until the support-case, read-model and local-computer objects exist: a support case they
// attend and leave, its read model, the local computer's watcher of its current case, and a
// local singleton through which a user reaches them. Implemented by those subsystems (and by
// test doubles); every answer arrives later on the owner thread, never inside the call.

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Inquiry.h"
#include "domainmodel/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

namespace application::dm {

class User;

class InquiryRdModelProjection : public hx::smart_ptr::Obj {
public:
    virtual InquiryIdentity identity() const = 0;
    virtual SmartPtr<Inquiry> inquiry() const = 0;
    virtual bool isNew() const = 0;
    virtual bool isAssigned() const = 0;
    virtual bool isFinished() const = 0;
    virtual bool isErased() const = 0;
};

// Announces every change of the local computer's current case.
class LocalComputerInquiry : public hx::smart_ptr::Obj, public hx::delegate::Observable {
public:
    virtual bool hasCurrentInquiry() const = 0;
    // Empty without a current case.
    virtual SmartPtr<InquiryRdModelProjection> currentInquiry() const = 0;
    // The user object the local computer takes part with.
    virtual SmartPtr<User> myselfWithinInquiry() const = 0;
};

class SupportCaseAccess : public DomainObjectTraits<1> {
public:
    using Found = boost::function<void(const SmartPtr<InquiryRdModelProjection>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "SupportCaseAccess"; }
    std::string getType() const override { return type(); }

    // Empty when the local computer follows no case.
    virtual SmartPtr<LocalComputerInquiry> localComputerInquiry() const = 0;
    // The read model of the case with the identity, or the failure of the lookup.
    virtual void createInquiryRdModelProjection(const InquiryIdentity& identity, const Found& found,
                                                const Failure& failure) = 0;
};

} // namespace application::dm
