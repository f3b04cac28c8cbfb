#pragma once
// Creates and destroys support cases for the repository facade, which makes a new factory from
// the local repository's creator for every operation; the factory keeps itself alive until it
// has answered, later, on the facade's thread. Abstract: the support-case subsystem registers
// the implementation under "InquiryFactory".

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/TypedIdentities.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {
class Inquiries;
class Inquiry;
class InquiryArchived;
class LoggedOnUser;
class RemoteAccessConfigurationValue;
class Supporter;
}

namespace application::service {

class InquiryFactory : public dm::DomainObjectTraits<1> {
public:
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Done = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Configuration = SmartPtr<dm::RemoteAccessConfigurationValue>;

    static std::string type() { return "InquiryFactory"; }
    std::string getType() const override { return type(); }

    virtual void createAndAddBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter,
                                                    const Configuration& configuration, const Found& success,
                                                    const Failure& failure) = 0;
    virtual void createAndAddBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter,
                                                     const Configuration& configuration, const Found& success,
                                                     const Failure& failure) = 0;
    virtual void createAndAddBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                                  const Failure& failure) = 0;
    // The five texts are the support-case subsystem's to read.
    virtual void createByClient(const dm::CompanyAccountNameIdentity& company, const SmartPtr<dm::LoggedOnUser>& user,
                                const std::string& text1, const std::string& text2, const std::string& text3,
                                const std::string& text4, const std::string& text5, const Found& success,
                                const Failure& failure) = 0;
    // The archived case again in the list, under its old identity and number, filled from the
    // archived copy; answers the recreated case.
    virtual void createAndAddFromInquiryArchive(const SmartPtr<dm::InquiryArchived>& archived,
                                                const SmartPtr<dm::Inquiries>& inquiries, const Found& success,
                                                const Failure& failure) = 0;
    virtual void destroy(const SmartPtr<dm::Inquiry>& inquiry, const Done& done, const Failure& failure) = 0;
};

} // namespace application::service
