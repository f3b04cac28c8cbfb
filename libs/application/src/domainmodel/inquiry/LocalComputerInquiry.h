#pragma once
// The one answer of this process to "in which support case is this computer a customer right
// now, and through which of its local users?" (the own case). A local singleton of its type
// word that the local computer creates and hands itself through set(); observers learn of
// every change of the answer through its change announcement. Owner thread only.

#include "domainmodel/DomainObject.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjection;
class LocalComputer;
class User;

class LocalComputerInquiry : public DomainObjectTraits<1> {
public:
    static std::string type() { return "LocalComputerInquiry"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // True while the read model of the own case is bound.
    virtual bool hasCurrentInquiry() const = 0;
    // The own case is bound, not finished and not erased.
    virtual bool withinActiveInquiry() const = 0;
    // Empty without an own case.
    virtual SmartPtr<InquiryRdModelProjection> currentInquiry() const = 0;
    // The local user who is the customer in the own case; empty without one.
    virtual SmartPtr<User> myselfWithinInquiry() const = 0;
    // The computer whose cases are watched; given once, before onCreationDone.
    virtual void set(const SmartPtr<LocalComputer>& computer) = 0;
};

} // namespace application::dm
