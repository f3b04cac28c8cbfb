#pragma once
// One asynchronous job for a supporter, answered exactly once: a new support case (without a
// session, with a remote-access session, or for access to a Rareri-Doza), answered once the
// supporter's support-case list read model shows it; or a new session for an existing case,
// answered once the case shows the session as assigned. Made through the repository with the
// supporter and the support case (`createLocalSingleton`), and, where a job needs them, the list
// read model and the case's read model. Abstract: the creation service registers its
// implementation under the type word. Main thread only.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"

#include <boost/function.hpp>

namespace application::dm {

class Inquiry;
class InquiriesRdModelProjection;
class InquiryRdModelProjection;
class RemoteAccessConfigurationValue;
class Supporter;

class CreateAndAddInquiryBySupporterService : public DomainObjectTraits<1>,
                                              public hx::delegate::CallBack,
                                              public DO_Shortcuts {
public:
    using Success = boost::function<void(const SmartPtr<DomainObject>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Configuration = SmartPtr<RemoteAccessConfigurationValue>;

    static std::string type() { return "CreateAndAddInquiryBySupporterService"; }
    std::string getType() const override { return type(); }

    virtual void set(const SmartPtr<Supporter>& supporter) = 0;
    virtual void set(const SmartPtr<Inquiry>& inquiry) = 0;
    virtual void set(const SmartPtr<InquiriesRdModelProjection>& listModel) = 0;
    virtual void set(const SmartPtr<InquiryRdModelProjection>& caseModel) = 0;

    virtual void createAndAddInquiry(const Success& success, const Failure& failure) = 0;
    virtual void createAndAddInquiryWithRemoteAccess(const Configuration& configuration, const Success& success,
                                                     const Failure& failure) = 0;
    virtual void createAndAddInquiryForRH_Access(const Configuration& configuration, const Success& success,
                                                 const Failure& failure) = 0;
    virtual void createSessionForInquiry(const Configuration& configuration, const Success& success,
                                         const Failure& failure) = 0;
    // The case model's support case when a case model is set, else the support case given.
    virtual SmartPtr<Inquiry> inquiry() const = 0;
};

} // namespace application::dm
