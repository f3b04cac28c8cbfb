#pragma once
// The local computer's watcher of the support case it currently takes part in, as far as the
// user objects need it: the current case's read model and the user object the computer takes
// part with. Announces every change of the current case. A local singleton of its type word,
// reached through the local repository; without an implementation registered there the user
// objects follow no case.

#include "domainmodel/DomainObject.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjection;
class User;

class LocalComputerInquiry : public DomainObjectTraits<1> {
public:
    static std::string type() { return "LocalComputerInquiry"; }
    std::string getType() const override { return type(); }

    virtual bool hasCurrentInquiry() const = 0;
    // Empty without a current case.
    virtual SmartPtr<InquiryRdModelProjection> currentInquiry() const = 0;
    // The user object the local computer takes part with.
    virtual SmartPtr<User> myselfWithinInquiry() const = 0;
};

} // namespace application::dm
