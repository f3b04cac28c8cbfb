#pragma once
// Creates the read model of one support case, live or archived, for the repository facade,
// which makes a new factory from the local repository's creator for every operation; the
// factory keeps itself alive until it has answered, later, on the facade's thread. Abstract:
// the support-case-list subsystem registers the implementation under
// "InquiryRdModelProjectionFactory".

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/TypedIdentities.h"

#include <boost/function.hpp>

namespace application::dm {
class Inquiry;
class InquiryArchived;
}

namespace application::service {

class InquiryRdModelProjectionFactory : public dm::DomainObjectTraits<1> {
public:
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "InquiryRdModelProjectionFactory"; }
    std::string getType() const override { return type(); }

    virtual void create(const dm::InquiryIdentity& inquiry, const Found& success, const Failure& failure) = 0;
    virtual void create(const SmartPtr<dm::Inquiry>& inquiry, const Found& success, const Failure& failure) = 0;
    virtual void create(const SmartPtr<dm::InquiryArchived>& archived, const Found& success,
                        const Failure& failure) = 0;
};

} // namespace application::service
